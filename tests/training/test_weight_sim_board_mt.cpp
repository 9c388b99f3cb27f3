// The weight measurement over the real platform path: the process-wide platform object on the simulated
// board (stepped clock), its reader thread and sample store, the controller's 10 ms scan timer on manual
// timers and a recording window. A person stands on the board, steps off and on, the stream stalls, the
// platform goes away.
#include "tests/support/BoardFixture.h"
#include "tests/support/SimBoardWorld.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/WeightFakes.h"

#include "platform/CQelPlatform.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "services/CQelSettings.h"
#include "training/CQelBWeightCtrl.h"
#include "training/PlatformTrainerLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace testsupport;

namespace {

const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new PlatformShutdown);

constexpr double kPersonN = 72.6 * 9.8; // 711.48 N: the scan loop sees 711
const char* const kStopCommand = "Write 7F 05 FE";

class WeightSimBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQelSettings::GetInstance().SetUnits(true);
        sim = simBoardWorld().sim;
        sim->clearFaults();
        sim->setLoad(0.0, 0.0, 0.0);
        platform = CQelPlatform::GetInstance();
        ASSERT_NE(platform, nullptr);
        link = std::make_unique<PlatformTrainerLink>();

        env.trainer.platform = link.get();
        env.trainer.dialogs = &dialogs;
        env.trainer.timers = &timers;
        env.trainer.clock = &simBoardWorld().clock;
        env.trainer.messages = &messages;
        env.windows = &windows;
        ctrl = std::make_unique<CQelBWeightCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
        view = windows.view;
    }

    void TearDown() override
    {
        ctrl.reset();
        link.reset();
        sim->clearFaults();
    }

    bool ReaderCaughtUp() { return testsupport::ReaderCaughtUp(platform->GetConnection()->Data(), *sim); }

    // Board clock and scan timer on together, 10 ms at a time; the reader stores what arrived first.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            simBoardWorld().clock.advance(10);
            if (stalled) {
                simBoardWorld().handoff.drain(); // nothing arrives to be waited for
                timers.advance(10);
                ++elapsedMs;
                continue;
            }
            ASSERT_TRUE(eventually([&] {
                simBoardWorld().handoff.drain();
                return ReaderCaughtUp();
            })) << "the reader did not store the board's samples";
            timers.advance(10);
            ++elapsedMs;
        }
    }
    template <class Pred>
    bool RunUntil(Pred pred, int limitMs)
    {
        return runUntil([&](int ms) { Run(ms); }, pred, limitMs);
    }
    int Commands(const char* command) const
    {
        const auto trace = sim->trace();
        return static_cast<int>(std::count(trace.begin(), trace.end(), std::string(command)));
    }
    // Runs `script` inside the window's modal loop of Prepare.
    bool PrepareAndRun(std::function<void()> script)
    {
        view->onRunModal = std::move(script);
        return ctrl->Prepare();
    }

    port::SimBridge* sim = nullptr;
    CQelPlatform* platform = nullptr;
    std::unique_ptr<PlatformTrainerLink> link;
    ManualTimerFactory timers;
    RecordingDialogs dialogs;
    RecordingMessageSink messages;
    RecordingWeightWindows windows;
    WeightEnvironment env;
    std::unique_ptr<CQelBWeightCtrl> ctrl;
    RecordingWeightView* view = nullptr;
    int elapsedMs = 0; // ticks of 10 ms run
    bool stalled = false;
};

TEST_F(WeightSimBoard, APersonStandingStillGetsWeightAndBmi)
{
    ASSERT_TRUE(platform->GetParams()->Loaded());
    bool ran = false;
    EXPECT_TRUE(PrepareAndRun([&] {
        sim->setLoad(kPersonN, 20.0, -10.0);
        ASSERT_TRUE(ctrl->StartMeasurement());
        const int stopsBefore = Commands(kStopCommand);
        Run(3000);
        EXPECT_EQ(view->weight, "73");
        EXPECT_TRUE(view->results.empty());
        ASSERT_TRUE(RunUntil([&] { return !view->results.empty(); }, 5000));
        // About 310 fresh samples of 20 ms: the first window, the zero of the start leaving it, 290 more.
        EXPECT_GE(elapsedMs * 10, 6000);
        EXPECT_LE(elapsedMs * 10, 6700);
        EXPECT_EQ(view->results[0].weight, "73");
        EXPECT_EQ(view->results[0].bmi, "23.7 Normal");
        EXPECT_EQ(Commands(kStopCommand), stopsBefore + 1);
        EXPECT_FALSE(ctrl->IsScanning());
        ASSERT_EQ(ctrl->Chart().person().points().size(), 1u);
        EXPECT_NEAR(ctrl->Chart().person().points()[0].y(), 711 / 9.8, 1e-9);
        ran = true;
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(view->modalRuns, 1);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(WeightSimBoard, SteppingOffAndOnStartsTheWaitAgain)
{
    PrepareAndRun([&] {
        sim->setLoad(kPersonN, 0.0, 0.0);
        ASSERT_TRUE(ctrl->StartMeasurement());
        Run(4000);
        sim->setLoad(0.0, 0.0, 0.0);
        Run(1000);
        EXPECT_EQ(view->weight, "0"); // the empty platform
        EXPECT_EQ(view->progress.back(), 10);
        sim->setLoad(kPersonN, 0.0, 0.0);
        elapsedMs = 0;
        ASSERT_TRUE(RunUntil([&] { return !view->results.empty(); }, 8000));
        EXPECT_GE(elapsedMs * 10, 5800); // the whole wait again, from the moment back on
        EXPECT_EQ(view->results[0].weight, "73");
    });
    EXPECT_EQ(view->results.size(), 1u);
}

TEST_F(WeightSimBoard, AStalledStreamGivesNoResult)
{
    PrepareAndRun([&] {
        sim->setLoad(kPersonN, 0.0, 0.0);
        ASSERT_TRUE(ctrl->StartMeasurement());
        Run(1000);
        sim->stallStream(true);
        stalled = true;
        Run(20000);
        EXPECT_TRUE(view->results.empty());
        EXPECT_EQ(view->weight, "73"); // the last sample stays on screen
        sim->stallStream(false);
        stalled = false;
    });
    EXPECT_TRUE(view->results.empty());
}

TEST_F(WeightSimBoard, APlatformThatFailsEveryCommandShowsPlatformFailed)
{
    sim->failCall(port::SimBridge::Call::Write, port::FT_IO_ERROR, -1);
    bool ran = false;
    EXPECT_FALSE(PrepareAndRun([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(dialogs.errorWindows, std::vector<QString>{"ErrorFrm/_Platform_Failed"});
}

} // namespace
