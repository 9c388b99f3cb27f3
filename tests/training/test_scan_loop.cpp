// Centre of pressure, the rate gate and the five guarded stages of the scan loop.
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace testsupport;

namespace {

struct CopCase {
    const char* name;
    RawSampleSet raw;
    int count;
    float x, y, total;
};

// Four sensors at (+-200, +-150) mm, gain 0.5 N per count, zero 1000.
const SensorLayout kFour{{{200, 150, 0.5f, 1000}, {-200, 150, 0.5f, 1000}, {-200, -150, 0.5f, 1000}, {200, -150, 0.5f, 1000}}};
// Three sensors on a triangle, gain 0.25, zero 500; a fourth entry that a count of 3 must ignore.
const SensorLayout kThree{{{0, 200, 0.25f, 500}, {-173, -100, 0.25f, 500}, {173, -100, 0.25f, 500}, {300, 300, 9.0f, 0}}};

} // namespace

TEST(CentreOfPressure, FourSensors)
{
    const CopCase cases[] = {
        {"equal forces", {1100, 1100, 1100, 1100}, 4, 0.0f, 0.0f, 200.0f},
        {"all on (200,150)", {1100, 1000, 1000, 1000}, 4, 200.0f, 150.0f, 50.0f},
        {"exactly 10 N", {1020, 1000, 1000, 1000}, 4, 0.0f, 0.0f, 10.0f},
        {"10.5 N", {1021, 1000, 1000, 1000}, 4, 200.0f, 150.0f, 10.5f},
        {"negative total", {900, 1000, 1000, 1000}, 4, 0.0f, 0.0f, -50.0f},
        // forces 100, -10, 50, 50: x = 22000 / 190, y = -1500 / 190
        {"one sensor below its zero", {1200, 980, 1100, 1100}, 4, 22000.0f / 190.0f, -1500.0f / 190.0f, 190.0f},
        {"nobody on the platform", {1000, 1000, 1000, 1000}, 4, 0.0f, 0.0f, 0.0f},
        {"count above four uses four", {1100, 1000, 1000, 1000}, 7, 200.0f, 150.0f, 50.0f},
        {"count 0 uses none", {1100, 1100, 1100, 1100}, 0, 0.0f, 0.0f, 0.0f},
        {"negative count uses none", {1100, 1100, 1100, 1100}, -3, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        float x = -1, y = -1, total = -1;
        CQelBBaseTrainerCtrl::CalculateCoordinates(c.raw, static_cast<std::int8_t>(c.count), kFour, x, y, total);
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
        EXPECT_FLOAT_EQ(total, c.total) << c.name;
    }
    // 9.9 N (99 counts at 0.1 N) is below the threshold.
    SensorLayout fine = kFour;
    fine[0].Gain = 0.1f;
    float x, y, total;
    CQelBBaseTrainerCtrl::CalculateCoordinates({1099, 1000, 1000, 1000}, 4, fine, x, y, total);
    EXPECT_NEAR(total, 9.9f, 1e-5);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST(CentreOfPressure, ThreeSensorsIgnoreTheFourth)
{
    const CopCase cases[] = {
        {"all on the front sensor", {900, 500, 500, 60000}, 3, 0.0f, 200.0f, 100.0f},
        {"equal forces", {900, 900, 900, 60000}, 3, 0.0f, 0.0f, 300.0f},
        // forces 100, 100, 0: x = -17300 / 200, y = 10000 / 200
        {"front and left", {900, 900, 500, 0}, 3, -86.5f, 50.0f, 200.0f},
        {"exactly 10 N", {540, 500, 500, 60000}, 3, 0.0f, 0.0f, 10.0f},
        {"negative force on one sensor", {900, 460, 500, 60000}, 3, 1730.0f / 90.0f, 21000.0f / 90.0f, 90.0f},
    };
    for (const auto& c : cases) {
        float x = -1, y = -1, total = -1;
        CQelBBaseTrainerCtrl::CalculateCoordinates(c.raw, 3, kThree, x, y, total);
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
        EXPECT_FLOAT_EQ(total, c.total) << c.name;
    }
}

TEST(CentreOfPressure, TruncationTowardZeroAndRange)
{
    EXPECT_EQ(TruncateToInt(-12.7), -12);
    EXPECT_EQ(TruncateToInt(12.7), 12);
    EXPECT_EQ(TruncateToInt(-0.9), 0);
    EXPECT_EQ(TruncateToInt(2147483647.9), 2147483647);
    EXPECT_EQ(TruncateToInt(-2147483648.9), -2147483647 - 1);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0, 1e20})
        EXPECT_THROW(TruncateToInt(bad), ScanError) << bad;
}

TEST(FrameGate, LimitTwentyFiveWithTicksEveryThirtyMs)
{
    // Ticks every 30 ms; samples at 50 a second, so T is the tick time rounded down to 20 ms.
    FrameGate gate;
    int frames = 0;
    std::vector<std::uint32_t> stepped;
    for (int k = 0; k <= 8; ++k) {
        const std::uint32_t t = static_cast<std::uint32_t>(30 * k / 20 * 20);
        if (gate.NewSecond(t))
            frames = 0;
        if (gate.StepDue(t, 25, frames)) {
            ++frames;
            stepped.push_back(t);
        }
    }
    // T: 0 20 60 80 120 140 180 200 240; the k-th step no earlier than 40 k ms into the second.
    EXPECT_EQ(stepped, (std::vector<std::uint32_t>{0, 60, 80, 120, 180, 200, 240}));
}

TEST(FrameGate, NoSecondHoldsMoreStepsThanTheLimitAllows)
{
    struct Case {
        int limit;
        int maxPerSecond;
    };
    for (const Case c : {Case{25, 25}, Case{30, 31}, Case{999, 34}}) {
        FrameGate gate;
        int frames = 0;
        std::map<std::uint32_t, int> perSecond;
        int ticks = 0, steps = 0;
        for (int t = 0; t < 10000; t += 30, ++ticks) {
            const std::uint32_t sample = static_cast<std::uint32_t>(t / 20 * 20);
            if (gate.NewSecond(sample))
                frames = 0;
            if (gate.StepDue(sample, c.limit, frames)) {
                ++frames;
                ++steps;
                ++perSecond[sample / 1000];
            }
        }
        for (const auto& [second, count] : perSecond)
            EXPECT_LE(count, c.maxPerSecond) << "limit " << c.limit << " second " << second;
        if (c.limit == 999)
            EXPECT_EQ(steps, ticks) << "unlimited steps on every tick";
        else
            EXPECT_GE(steps, ticks * 3 / 4) << "limit " << c.limit;
    }
}

TEST(FrameGate, StalledClockAndRestartedMeasurement)
{
    FrameGate gate;
    int frames = 0;
    // No new sample: T stays at 2500 ms; steps go on until 40 ms x steps passes the 500 ms into the second.
    int steps = 0;
    for (int tick = 0; tick < 50; ++tick) {
        if (gate.NewSecond(2500))
            frames = 0;
        if (gate.StepDue(2500, 25, frames)) {
            ++frames;
            ++steps;
        }
    }
    EXPECT_EQ(steps, 13);
    // Restart: T back to 0 is a huge modular difference: the counter resets and a step comes at once.
    EXPECT_TRUE(gate.NewSecond(0));
    frames = 0;
    EXPECT_TRUE(gate.StepDue(0, 25, frames));
    EXPECT_EQ(gate.rateSecond, 0u);
    EXPECT_EQ(gate.stepSecond, 0u);
}

// ---- the scan loop on a controller ----

class ScanLoop : public ::testing::Test {
public:
    void SetUp() override
    {
        game.reset();
        platform = FakeTrainerPlatform();
        view = RecordingView();
        messages.messages.clear();
        FrameGate::Shared() = FrameGate{};
        env.platform = &platform;
        env.dialogs = &dialogs;
        env.timers = &timers;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo"), QStringLiteral("-fps")};
        game = std::make_unique<TestGameCtrl>(nullptr, 0, env);
        game->view = &view;
        view.controller = game.get();
        ASSERT_TRUE(game->StartMeasurement());
        platform.hasSample = true;
        platform.raw = {1100, 1000, 1000, 1000}; // (200, 150)
    }
    void Tick(std::uint32_t elapsed)
    {
        platform.elapsed = elapsed;
        timers.advance(30);
    }

    FakeTrainerPlatform platform;
    RecordingDialogs dialogs;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    TrainerEnvironment env;
    RecordingView view;
    std::unique_ptr<TestGameCtrl> game;
};

TEST_F(ScanLoop, CrossOnEverySecondTickAfterTheFirstTwo)
{
    for (int k = 0; k < 9; ++k)
        Tick(20 * k);
    // Ticks 3, 5, 7 and 9.
    EXPECT_EQ(game->crosses.size(), 4u);
    EXPECT_EQ(game->crosses.front(), (std::pair<int, int>{200, 150}));
    EXPECT_EQ(view.balances.size(), 4u);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ScanLoop, NoSampleYetSkipsEverything)
{
    platform.hasSample = false;
    for (int k = 0; k < 5; ++k)
        Tick(0);
    EXPECT_TRUE(game->steps.empty());
    EXPECT_TRUE(game->crosses.empty());
    EXPECT_TRUE(view.fps.empty());
    EXPECT_TRUE(game->IsScanning());
}

TEST_F(ScanLoop, FrameRateShownEverySecondAndStepsCarryTheTruncatedPosition)
{
    // Position (-12.7, 12.7): sensor forces chosen so that x and y come out at those values.
    platform.sensors = {{{-127, 127, 1.0f, 0}, {0, 0, 0.0f, 0}, {0, 0, 0.0f, 0}, {0, 0, 0.0f, 0}}};
    platform.sensorCount = 1;
    platform.raw = {20, 0, 0, 0};
    // (20 x -127) / 20 = -127: use a tenth of the position through two sensors instead.
    platform.sensors = {{{-127, 127, 1.0f, 0}, {0, 0, 1.0f, 0}, {0, 0, 0.0f, 0}, {0, 0, 0.0f, 0}}};
    platform.sensorCount = 2;
    platform.raw = {100, 900, 0, 0}; // x = -12700 / 1000, y = 12700 / 1000
    for (std::uint32_t t = 0; t <= 1020; t += 20)
        Tick(t);
    ASSERT_FALSE(game->steps.empty());
    EXPECT_EQ(game->steps.front().x, -12);
    EXPECT_EQ(game->steps.front().y, 12);
    ASSERT_EQ(view.fps.size(), 1u);
    EXPECT_EQ(view.fps[0], QStringLiteral("FPS:25"));
}

TEST_F(ScanLoop, EachStageFailureStopsTheTimerWithItsText)
{
    struct Case {
        const char* name;
        std::function<void(ScanLoop&)> arrange;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"sample", [](ScanLoop& f) { f.platform.throwOnGet = true; },
         {QStringLiteral("Error while GetSaveLastMeasurement()\r\nAccess violation\r\nLast status: RESP_TimeOut\r\n7F 03 ")}},
        {"position", [](ScanLoop& f) { f.platform.sensors[0].Gain = std::numeric_limits<float>::infinity(); },
         {QStringLiteral("Error while calculating coordinates!\r\nInvalid floating point operation")}},
        {"rate display", [](ScanLoop& f) { f.view.onShowFrameRate = [] { throw std::runtime_error("label gone"); }; },
         {QStringLiteral("Error handling frames OnScanTimer!\r\nlabel gone")}},
        {"game step", [](ScanLoop& f) { f.game->onSampleHook = [] { throw std::runtime_error("game broke"); }; },
         {QStringLiteral("Error while showing measurement!\r\ngame broke")}},
        {"position out of the integer range",
         [](ScanLoop& f) {
             // +6e8 N at x 200, -6e8 N at x -200, 11 N at x 0: x = 2.4e11 / 11 has no 32-bit integer part.
             f.platform.sensorCount = 3;
             f.platform.sensors = {{{200, 0, 10000.0f, 0}, {-200, 0, 10000.0f, 60000}, {0, 0, 1.0f, 0}, {}}};
             f.platform.raw = {60000, 0, 11, 0};
         },
         // the cross of the same tick cannot take the position either
         {QStringLiteral("Error while showing measurement!\r\nInvalid floating point operation"),
          QStringLiteral("Error while drawing axis!\r\nInvalid floating point operation")}},
        {"cross", [](ScanLoop& f) { f.game->onBalanceHook = [] { throw std::runtime_error("no canvas"); }; },
         {QStringLiteral("Error while drawing axis!\r\nno canvas")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A second of measurement time has passed (so the rate stage runs) and two ticks were made
        // (so the cross stage runs): the failure comes on the third tick.
        Tick(0);
        Tick(20);
        ASSERT_TRUE(messages.messages.empty());
        c.arrange(*this);
        Tick(1000);
        EXPECT_EQ(messages.texts(), c.texts);
        EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Kelvo"));
        EXPECT_FALSE(game->IsScanning());
        // No further tick comes until a measurement starts again.
        const auto stepsBefore = game->steps.size();
        timers.advance(300);
        EXPECT_EQ(game->steps.size(), stepsBefore);
        messages.messages.clear();
    }
}

TEST_F(ScanLoop, RestartedMeasurementStepsAtOnce)
{
    // A clock that stalls at 2500 ms: the steps run out.
    for (int k = 0; k < 40; ++k)
        Tick(2500);
    const auto stalled = game->steps.size();
    EXPECT_EQ(stalled, 13u);
    Tick(2500);
    EXPECT_EQ(game->steps.size(), stalled);
    // The measurement restarts: T falls back to 0 and the next tick steps.
    ASSERT_TRUE(game->StartMeasurement());
    platform.hasSample = true;
    Tick(0);
    EXPECT_EQ(game->steps.size(), stalled + 1);
    EXPECT_EQ(game->steps.back().elapsed, 0);
}
