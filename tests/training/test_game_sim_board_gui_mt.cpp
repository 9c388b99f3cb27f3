// A whole game over the real platform path: the process-wide platform object on the simulated board
// (stepped clock), its reader thread and sample store, the controller's scan loop on manual timers and the
// game window. The test shows the window, touches start, steps through the countdown to the go text, lets
// a small game run until it ends itself, and watches the measurement start again after the end.
#include "tests/support/BoardFixture.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"

#include "platform/CQelPlatform.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "training/CQelBBaseTrainerCtrl.h"
#include "data/CQelTraining.h"
#include "training/CountdownModel.h"
#include "training/PlatformTrainerLink.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TCountdownForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

using namespace testsupport;

namespace {

// The clock and the main-thread handover of the process-wide platform. They are never destroyed: the
// simulated bridge stays in the platform's environment after Shutdown and listens to the clock until the
// process ends.
struct BoardWorld {
    port::SteppedClock clock{1000};
    QueuedHandoff handoff;
};
BoardWorld& world()
{
    static BoardWorld* w = new BoardWorld;
    return *w;
}

struct Load {
    double force, x, y;
};

// A small game: every running step counts; it ends itself through EndGame once `lengthMs` of game time
// (measurement time since its first running step) have passed.
class SmallGame : public CQelBBaseTrainerCtrl {
public:
    SmallGame(const TrainerEnvironment& env, int lengthMs)
        : CQelBBaseTrainerCtrl(nullptr, nullptr, nullptr, nullptr, 0, env), m_lengthMs(lengthMs)
    {
    }

    struct Step {
        std::int32_t elapsed, x, y;
        bool running;
    };
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> crosses;
    int ends = 0;
    int restarts = 0;
    int played = 0;
    TrainerView* view = nullptr;
    // Called at the points of the end sequence ("end", "result", "restart").
    std::function<void(const char*)> note;

    void OnSample(std::int32_t elapsed, std::int32_t x, std::int32_t y, bool running) override
    {
        steps.push_back({elapsed, x, y, running});
        if (!running)
            return;
        if (played++ == 0)
            m_start = elapsed;
        if (elapsed - m_start >= m_lengthMs) {
            ++ends;
            mark("end");
            EndGame(GetTrainingType(), QString(), QString::number(m_lengthMs / 1000), QString(), QString());
        }
    }
    void Restart() override
    {
        ++restarts;
        mark("restart");
        SetRunning(false);
        SetContinuous(false);
        played = 0;
    }
    void ShowBalance(std::int32_t x, std::int32_t y) override
    {
        crosses.push_back({x, y});
        if (view)
            view->ShowBalance(x, y);
    }
    QString GetTrainingType() override { return QStringLiteral("Small test game"); }
    void ShowSettings() override {}
    void FillResult(CQelTraining* training) override
    {
        mark("result");
        training->SetResult(played);
    }
    TrainerView* GetForm() override { return view; }
    FinishedGame FinishedGameStatistics() override { return {FinishedGame::Kind::Chase, double(played), false, 0}; }

private:
    void mark(const char* what)
    {
        if (note)
            note(what);
    }
    int m_lengthMs;
    std::int32_t m_start = 0;
};

class SmallGameForm : public TBaseTrainerForm {
public:
    using TBaseTrainerForm::TBaseTrainerForm;
};

constexpr int kGameLengthMs = 3000;
const char* const kStartCommand = "Write 7F 04 FE";
const char* const kStopCommand = "Write 7F 05 FE";

class SimBoardGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrameGate::Shared() = FrameGate{};
        CountdownModel::SharedAccumulator() = 0;

        auto bridge = std::make_unique<port::SimBridge>(world().clock);
        sim = bridge.get();
        sim->withBoard([](port::SimBoard& b) { b.setMemory(boardMemory(4)); });
        CQelPlatform::Configure(std::move(bridge), &world().clock, &world().handoff);
        platform = CQelPlatform::GetInstance();
        ASSERT_NE(platform, nullptr);
        ASSERT_EQ(CQelPlatform::Simulator(), sim);
        link = std::make_unique<PlatformTrainerLink>();
        ASSERT_EQ(link->Platform(), platform);

        env.platform = link.get();
        env.dialogs = &dialogs;
        env.timers = &timers;
        env.clock = &world().clock;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo")};
        game = std::make_unique<SmallGame>(env, kGameLengthMs);
        form = std::make_unique<SmallGameForm>(nullptr, game.get(), 300, QStringLiteral("SmallGameForm"), timers);
        game->view = form.get();
    }

    void TearDown() override
    {
        form.reset();
        game.reset();
        link.reset();
        CQelPlatform::Shutdown();
        EXPECT_EQ(CQelPlatform::GetInstance(), nullptr);
    }

    template <class T>
    T* child(const char* name)
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    // True once the reader has stored every sample the board has sent in the running measurement.
    bool ReaderCaughtUp() { return testsupport::ReaderCaughtUp(platform->GetConnection()->Data(), *sim); }

    // Moves the board's clock and the window's timers on together, 10 ms at a time. After each step of the
    // board the reader gets to store what arrived (a bounded wait that returns as soon as it has, running
    // calls it hands to the main thread meanwhile) before the timers fire.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            world().clock.advance(10);
            ASSERT_TRUE(eventually([&] {
                world().handoff.drain();
                return ReaderCaughtUp();
            })) << "the reader did not store the board's samples";
            timers.advance(10);
        }
    }

    // Runs until pred holds, at most limitMs; false when it never did.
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

    std::uint32_t LatestElapsed()
    {
        std::uint32_t ms = 0;
        RawSampleSet raw{};
        return link->GetLastMeasurement(ms, raw) ? ms : UINT32_MAX;
    }

    void Stand(const Load& load) { sim->setLoad(load.force, load.x, load.y); }

    void Script();

    port::SimBridge* sim = nullptr;
    CQelPlatform* platform = nullptr;
    std::unique_ptr<PlatformTrainerLink> link;
    ManualTimerFactory timers;
    RecordingDialogs dialogs;
    RecordingMessageSink messages;
    TrainerEnvironment env;
    std::unique_ptr<SmallGame> game;
    std::unique_ptr<SmallGameForm> form;
    bool scripted = false;
};

// Positions are whole millimetres truncated from the centre of pressure of rounded raw values.
void ExpectAt(const char* what, int x, int y, const Load& load)
{
    EXPECT_NEAR(x, load.x, 2.0) << what;
    EXPECT_NEAR(y, load.y, 2.0) << what;
}

void SimBoardGame::Script()
{
    // The show sequence started the measurement on the board; the cross follows the person standing there.
    ASSERT_TRUE(game->IsScanning());
    const Load before{700.0, 40.0, -25.0};
    Stand(before);
    Run(300);
    ASSERT_FALSE(game->crosses.empty());
    ExpectAt("cross before the game", game->crosses.back().first, game->crosses.back().second, before);
    EXPECT_NEAR(child<QWidget>("RightShape")->width(), 40, 2);
    EXPECT_NEAR(child<QWidget>("DownShape")->height(), 25, 2);
    EXPECT_EQ(child<QWidget>("LeftShape")->width(), 0);
    ASSERT_FALSE(game->steps.empty());
    EXPECT_FALSE(game->steps.back().running);

    // Start: the countdown runs 5, 4, 3, 2, 1 and the go text; the game waits for it.
    child<TouchImage>("StartImage")->touch();
    ASSERT_TRUE(form->IsCountingDown());
    QLabel* go = form->CountdownForm()->GoLabel();
    std::vector<QString> shown;
    const QString goText = QStringLiteral("BaseTrainerForm/_Go");
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!form->CountdownForm()->isHidden() && (shown.empty() || shown.back() != go->text()))
                shown.push_back(go->text());
            EXPECT_FALSE(game->IsRunning()) << "running during the countdown";
            return go->text() == goText;
        },
        7000));
    EXPECT_EQ(shown, (std::vector<QString>{"5", "4", "3", "2", "1", goText}));
    EXPECT_FALSE(game->IsRunning());
    const int startsBeforeGo = Commands(kStartCommand);
    ASSERT_TRUE(RunUntil([&] { return game->IsRunning(); }, 1000));
    EXPECT_TRUE(form->CountdownForm()->isHidden());
    EXPECT_FALSE(form->IsCountingDown());
    EXPECT_EQ(Commands(kStartCommand), startsBeforeGo + 1); // the game's own measurement
    const std::size_t gameFrom = game->steps.size();

    // Half-way through, the person leans elsewhere.
    ASSERT_TRUE(RunUntil([&] { return game->played > 0 && LatestElapsed() >= std::uint32_t(kGameLengthMs / 2); }, 3000));
    const std::uint32_t changedAfter = LatestElapsed();
    const Load leaning{650.0, -60.0, 80.0};
    Stand(leaning);

    // The end: stop, the result, the window's reset, the measurement started again, in this order, once.
    int stopsAtEnd = -1, startsAtEnd = -1;
    std::vector<std::string> sequence;
    game->note = [&](const char* what) {
        sequence.push_back(what);
        if (std::string(what) == "end") {
            stopsAtEnd = Commands(kStopCommand);
            startsAtEnd = Commands(kStartCommand);
        } else {
            EXPECT_EQ(Commands(kStopCommand), stopsAtEnd + 1) << what << ": the measurement stopped before";
            EXPECT_EQ(Commands(kStartCommand), startsAtEnd) << what << ": not started again yet";
            EXPECT_FALSE(game->IsScanning()) << what;
        }
    };
    ASSERT_TRUE(RunUntil([&] { return game->ends > 0; }, kGameLengthMs));
    EXPECT_EQ(sequence, (std::vector<std::string>{"end", "result", "restart"}));
    EXPECT_EQ(Commands(kStartCommand), startsAtEnd + 1);
    EXPECT_TRUE(game->IsScanning());
    EXPECT_FALSE(game->IsRunning());
    EXPECT_FALSE(game->IsContinuous());
    ASSERT_EQ(dialogs.trainingResults.size(), 1u);
    EXPECT_EQ(child<QLabel>("timePanel")->text(), "00:05");

    // The game's steps: at most 25 in any second of game time, each at the position the board reports.
    std::map<int, int> perSecond;
    int played = 0;
    for (std::size_t i = gameFrom; i < game->steps.size(); ++i) {
        const SmallGame::Step& s = game->steps[i];
        if (!s.running)
            continue;
        ++played;
        ++perSecond[s.elapsed / 1000];
        ExpectAt(s.elapsed <= static_cast<std::int32_t>(changedAfter) ? "step before leaning" : "step after leaning",
                 s.x, s.y, s.elapsed <= static_cast<std::int32_t>(changedAfter) ? before : leaning);
    }
    EXPECT_EQ(dialogs.trainingResults.front(), QString::number(played));
    ASSERT_EQ(perSecond.size(), std::size_t(kGameLengthMs / 1000 + 1));
    for (const auto& [second, n] : perSecond) {
        EXPECT_LE(n, 25) << "second " << second;
        if (second < kGameLengthMs / 1000) {
            EXPECT_GE(n, 20) << "second " << second; // the game kept pace with the scan loop
        }
    }

    // After the end the measurement runs again from its start: samples keep coming, the cross and the
    // (idle) game follow the load, and the game does not end again.
    const std::size_t stepsAtEnd = game->steps.size();
    const std::size_t crossesAtEnd = game->crosses.size();
    const Load after{720.0, 15.0, 35.0};
    Stand(after);
    Run(1000);
    const std::uint32_t elapsed = LatestElapsed();
    EXPECT_GE(elapsed, 900u);
    EXPECT_LT(elapsed, 1100u); // a new measurement, not the game's one going on
    ASSERT_GT(game->steps.size(), stepsAtEnd + 20);
    ASSERT_GT(game->crosses.size(), crossesAtEnd + 10);
    EXPECT_FALSE(game->steps.back().running);
    ExpectAt("step after the end", game->steps.back().x, game->steps.back().y, after);
    ExpectAt("cross after the end", game->crosses.back().first, game->crosses.back().second, after);
    EXPECT_EQ(game->ends, 1);
    EXPECT_EQ(game->restarts, 1);
    EXPECT_EQ(dialogs.trainingResults.size(), 1u);
    EXPECT_TRUE(messages.messages.empty()) << (messages.messages.empty() ? "" : messages.messages.front().text.toStdString());
    scripted = true;
}

} // namespace

TEST_F(SimBoardGame, RunsFromStartThroughTheCountdownToItsEndAndMeasuresOn)
{
    // Building the game brought the platform up: the parameter block is the board's.
    ASSERT_TRUE(platform->GetParams()->Loaded());
    EXPECT_EQ(link->SensorCount(), 4);

    CQelTraining training;
    QTimer::singleShot(0, form.get(), [&] {
        Script();
        // Close whatever happened, so that the window's loop ends.
        child<TouchImage>("CloseImage")->touch();
    });
    EXPECT_FALSE(game->Prepare(&training)); // a free game is never "completed"
    EXPECT_TRUE(scripted);
    EXPECT_GT(training.GetResult(), 50.0);
}
