// The zero measurement on a scripted platform: the mean of each sensor as its zero offset, when the board's
// memory is written and when not, what every failure leaves behind (result, cursor, OK picture, platform
// calls), the time-out and a late end after it, and the report of sensors that are not connected.
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/ZeroFakes.h"

#include "training/ZeroMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace testsupport;
using Cursor = TrainerDialogs::Cursor;

namespace {

// Offsets the tests expect to survive any run that writes nothing.
// OneSampleOrNoneKeepsTheOldOffsets compares both the program's and the board's zeros against them
// without setting either, so a fresh fake platform is expected to start from these values.
const std::array<std::uint16_t, 4> kOldZeros{1000, 1000, 1000, 1000};

// Platform and dialogs share one CallLog, so a single expectation checks the order of calls across
// both fakes, including the cursor changes.
class ZeroMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }

    // The old measurement is destroyed before the new one is built. Its teardown calls on the
    // shared fake (a stop, as the destruction test shows) therefore come before the new
    // constructor's calls, not after them.
    void Make()
    {
        measurement.reset();
        // Every collaborator is a fixture member. Tests that replace one (view =
        // RecordingZeroView(), platform = FakeZeroPlatform(&log)) call Make afterwards, so each
        // case gets a new measurement that starts from the reset state.
        measurement = std::make_unique<ZeroMeasurement>(view, nullptr, ZeroEnvironment(platform, dialogs, timers, messages));
    }
    // Counts exact matches only, so a failed call logged with a ":fail" suffix, such as
    // "platform.Zero:fail", is not counted under its plain name.
    int Count(const char* what) const { return int(std::count(log.begin(), log.end(), std::string(what))); }
    std::array<std::uint16_t, 4> ProgramZeros() const
    {
        // Reads all four sensor slots whatever sensorCount says, so a slot beyond a 3-sensor block
        // shows whether it was left untouched.
        std::array<std::uint16_t, 4> z{};
        for (int s = 0; s < 4; ++s)
            z[std::size_t(s)] = platform.sensors[std::size_t(s)].Zero;
        return z;
    }
    // Touch OK, then let the board send `samples` samples (sensor s reads 2000 + 10 s + index % 7) and end.
    void MeasureWith(int samples)
    {
        // The order matters: the click starts the measurement, the samples must be in place before
        // the 2000 ms of timer ticks, and ReachEnd comes last to trigger the offset calculation.
        measurement->OkImageClick();
        ASSERT_TRUE(measurement->IsMeasuring());
        // Sensor 1 at index 9 reads 2000 + 10 + 9 % 7 = 2012. Each sensor's mean is therefore 2000
        // + 10 s plus the mean of i % 7 over the counted samples.
        platform.Measured(samples, [](int s, int i) { return std::uint16_t(2000 + 10 * s + i % 7); });
        timers.advance(2000);
        platform.ReachEnd();
    }

    CallLog log;
    FakeZeroPlatform platform{&log};
    RecordingDialogs dialogs{&log};
    RecordingZeroView view;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    std::unique_ptr<ZeroMeasurement> measurement;
};

// Each ring's offset is the integer mean of its first writeIndex samples. {1, 2, 9} with write
// index 2 gives (1 + 2) / 2 = 1. {65535, 65534, 0} gives 131069 / 2 = 65534, so the sum must not
// wrap at 16 bits. If any one ring is too short, the whole result is empty.
TEST(ZeroOffsets, MeanOfTheSamplesBeforeTheWriteIndex)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint16_t>> rings;
        std::int32_t writeIndex;
        std::optional<std::vector<std::uint16_t>> expected;
    };
    std::vector<std::uint16_t> hundredAndOne(140, 0);
    for (int i = 0; i <= 100; ++i)
        hundredAndOne[std::size_t(i)] = std::uint16_t(i < 100 ? 1000 + i % 2 : 60000); // sample 100 is not counted
    const std::vector<Case> cases = {
        {"write index 100 averages samples 0 to 99", {hundredAndOne, hundredAndOne}, 100, std::vector<std::uint16_t>{1000, 1000}},
        {"the remainder is dropped", {{1, 2, 9}, {65535, 65534, 0}}, 2, std::vector<std::uint16_t>{1, 65534}},
        {"two samples average the first only", {{7, 9000}}, 1, std::vector<std::uint16_t>{7}},
        {"one sample (write index 0) gives nothing", {{7, 9000}}, 0, std::nullopt},
        {"no sample (write index -1) gives nothing", {{7, 9000}}, -1, std::nullopt},
        {"a ring shorter than the write index gives nothing", {{7, 8, 9}, {7}}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeroMeasurement::ZeroOffsets(c.rings, c.writeIndex), c.expected);
    }
}

// Sensors are numbered from 1 and their digits are joined without separators. 0x0A, 0x0F and 0xFA
// each contain both 0x02 and 0x08, so they are named. 0x08 or 0x02 alone is not. No named sensor,
// including an empty list, gives an empty string.
TEST(ZeroNotConnected, NamesTheSensorsWithBothBits)
{
    struct Case {
        std::vector<std::uint8_t> statuses;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{0x0A, 0x08, 0x00, 0x00}, QStringLiteral("Sensors: 1\nnot connected")},
        {{0x0F, 0x02, 0xFA, 0x0A}, QStringLiteral("Sensors: 134\nnot connected")},
        {{0x08, 0x02, 0x00}, QString()},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(ZeroMeasurement::NotConnectedText(c.statuses), c.expected);
    }
}

// The click leaves the fake measuring, so destroying the object mid-measurement shows its
// teardown: exactly one stop, the finished flag cleared, and no board write.
TEST_F(ZeroMeasurementTest, ConstructionAndDestructionLeaveNoCallbackBehind)
{
    EXPECT_TRUE(platform.frameCallbackCleared);
    EXPECT_TRUE(platform.firstFrameCallbackCleared);
    measurement->OkImageClick();
    ASSERT_TRUE(platform.finished);
    measurement.reset();
    EXPECT_FALSE(platform.finished);
    EXPECT_EQ(platform.stops, 1);
    EXPECT_EQ(platform.writes, 0); // the stop did not end the measurement with offsets
}

TEST_F(ZeroMeasurementTest, TakesTheMeanOfEverySensorAndWritesTheBoard)
{
    measurement->OkImageClick();
    // Status is read after configuring and before zeroing, and the measurement starts last, with a
    // requested duration of 2000 ms.
    EXPECT_EQ(log, (CallLog{"platform.ConfigureSampling", "platform.ReadChannelStatus", "platform.Zero",
                            "platform.StartMeasurement"}));
    EXPECT_EQ(platform.durationMs, 2000u);
    EXPECT_FALSE(view.okEnabled);
    EXPECT_TRUE(measurement->TimerActive());
    EXPECT_EQ(dialogs.cursors, std::vector<Cursor>{Cursor::Busy});

    // Result 1 closes the window after a successful board write. The timer and the busy cursor are
    // both undone.
    platform.Measured(101, [](int s, int i) { return std::uint16_t(2000 + 10 * s + i % 7); });
    timers.advance(2000);
    EXPECT_EQ(view.progress.back(), 2000);
    platform.ReachEnd();

    // 101 samples, the last left out: 100 samples of i % 7 sum to 295 (14 weeks of 21, then 0 and 1): mean 2.
    EXPECT_EQ(ProgramZeros(), (std::array<std::uint16_t, 4>{2002, 2012, 2022, 2032}));
    EXPECT_EQ(platform.boardZeros, ProgramZeros());
    EXPECT_EQ(platform.writes, 1);
    EXPECT_EQ(view.closes, std::vector<int>{1});
    EXPECT_FALSE(platform.finished);
    EXPECT_FALSE(measurement->TimerActive());
    EXPECT_EQ(dialogs.cursors.back(), Cursor::Default);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ZeroMeasurementTest, ASensorAtTheCentreKeepsTheOffsetsInTheProgramOnly)
{
    // Both block sizes run in one test. Slot 3's Zero is reset to 1000 on each pass, so the
    // 3-sensor pass can show that the fourth ring is ignored.
    for (int count : {3, 4}) {
        SCOPED_TRACE(count);
        platform.sensorCount = count;
        // Putting the last sensor at 0, 0 is what suppresses the board write; PosX is put back to
        // 200 at the end of the pass.
        platform.sensors[std::size_t(count - 1)].PosX = 0;
        platform.sensors[std::size_t(count - 1)].PosY = 0;
        platform.sensors[3].Zero = 1000;
        platform.boardZeros = kOldZeros;
        // The view is not replaced in this loop, so earlier closes are cleared by hand.
        view.closes.clear();
        Make();
        MeasureWith(50);
        EXPECT_EQ(platform.writes, 0);
        EXPECT_EQ(platform.boardZeros, kOldZeros);
        EXPECT_EQ(platform.sensors[0].Zero, 2003); // 49 samples of i % 7: 147 / 49
        EXPECT_EQ(platform.sensors[3].Zero, count == 4 ? 2033 : 1000); // a fourth ring of a 3-sensor block is not used
        EXPECT_EQ(view.closes, std::vector<int>{1});
        platform.sensors[std::size_t(count - 1)].PosX = 200;
    }
}

TEST_F(ZeroMeasurementTest, OneSampleOrNoneKeepsTheOldOffsets)
{
    // One sample yields write index 0 and none yields -1, and both give no offsets. The window
    // stays open with the no-samples label and OK re-enabled.
    for (int samples : {1, 0}) {
        SCOPED_TRACE(samples);
        view = RecordingZeroView();
        Make();
        MeasureWith(samples);
        EXPECT_EQ(ProgramZeros(), kOldZeros);
        EXPECT_EQ(platform.boardZeros, kOldZeros);
        EXPECT_EQ(platform.writes, 0);
        EXPECT_TRUE(view.closes.empty());
        EXPECT_EQ(view.label, "ZeroMeasurementForm/_No_Samples");
        EXPECT_TRUE(view.progressHidden);
        EXPECT_TRUE(view.okEnabled);
        EXPECT_FALSE(measurement->TimerActive());
        EXPECT_EQ(dialogs.cursors.back(), Cursor::Default);
        // The log is cleared here so that the check below covers only the second click. That click
        // closes with result 2 and touches neither the platform nor the dialogs.
        log.clear();
        measurement->OkImageClick();
        EXPECT_EQ(view.closes, std::vector<int>{2});
        EXPECT_TRUE(log.empty()); // closes without another measurement
    }
}

TEST_F(ZeroMeasurementTest, AFailedWriteIsRetriedOnceThenReported)
{
    struct Case {
        const char* name;
        std::deque<bool> writes;
        int result;
        int attempts;
    };
    const std::vector<Case> cases = {
        {"first write fails, the retry succeeds", {false, true}, 1, 2},
        {"both writes fail", {false, false}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // writeResults are used one per write attempt: one failure followed by a success closes
        // with 1, and two failures close with 2 and send one message.
        platform.writeResults = c.writes;
        platform.writes = 0;
        // The failure message is built from lastStatus and lastReply, so both are reset for each
        // case.
        platform.lastStatus = 4;
        platform.lastReply = QString();
        messages.messages.clear();
        view = RecordingZeroView();
        Make();
        MeasureWith(20);
        EXPECT_EQ(platform.writes, c.attempts);
        EXPECT_EQ(view.closes, std::vector<int>{c.result});
        if (c.result == 2)
            EXPECT_EQ(messages.texts(), std::vector<QString>{"ZeroMeasurementForm/_Write_Failed\r\nLast status: RESP_WriteFail\r\n"});
        else
            EXPECT_TRUE(messages.messages.empty());
    }
}

// Progress advances every 100 ms and stops at 2500. The time-out fires on the 60th tick, at 6000
// ms, and only once: 5000 ms more bring no second message because the timer has stopped.
TEST_F(ZeroMeasurementTest, NoEndWithinSixSecondsTimesOutOnceAndLetsOkClose)
{
    measurement->OkImageClick();
    timers.advance(5900);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(view.progress.back(), 2500); // full after 2.5 s
    EXPECT_EQ(std::count(view.progress.begin(), view.progress.end(), 2500), 1);
    timers.advance(100); // the 60th tick
    EXPECT_EQ(messages.texts(), std::vector<QString>{"No response from zero measument!\r\nLast status: RESP_TimeOut\r\n7F 0A "});
    timers.advance(5000);
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(measurement->TimerActive());
    EXPECT_FALSE(platform.finished);
    EXPECT_EQ(Count("platform.StopMeasurement"), 1);
    EXPECT_TRUE(view.okEnabled);
    EXPECT_EQ(dialogs.cursors.back(), Cursor::Default);

    // The board ends the measurement after all: nothing is written, nothing changes.
    platform.Measured(101, [](int, int) { return std::uint16_t(3000); });
    platform.ReachEnd();
    // The handler is also called directly, so the ignored late end is shown whether or not the
    // fake still delivers it after the stop.
    measurement->OnZeroMeasured();
    EXPECT_EQ(ProgramZeros(), kOldZeros);
    EXPECT_EQ(platform.writes, 0);
    EXPECT_TRUE(view.closes.empty());

    log.clear();
    measurement->OkImageClick();
    EXPECT_EQ(view.closes, std::vector<int>{2});
    EXPECT_TRUE(log.empty());
}

TEST_F(ZeroMeasurementTest, OkIsOffWhileTheMeasurementRuns)
{
    measurement->OkImageClick();
    EXPECT_FALSE(view.okEnabled);
    const CallLog before = log;
    // A second click while measuring logs no call and does not close, so a running measurement
    // cannot be restarted or abandoned through OK.
    measurement->OkImageClick();
    EXPECT_EQ(log, before);
    EXPECT_TRUE(view.closes.empty());
}

// Each failure script and what must follow it: the steps after a decided result 2 do not run.
TEST_F(ZeroMeasurementTest, AFailedStepEndsAtOnce)
{
    // After a failed step the platform is brought up once and the step is retried, without a
    // second status read. If the bring-up itself fails, the result stays undecided and IsFailed is
    // set; if the retried step fails, the window closes with 2.
    struct Case {
        const char* name;
        std::function<void(FakeZeroPlatform&)> script;
        CallLog calls;
        std::vector<int> closes;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"configuration and bring-up fail",
         [](FakeZeroPlatform& p) { p.configOk = p.bringUpOk = false; },
         {"platform.ConfigureSampling:fail", "platform.BringUp:fail"}, {}, true},
        {"zeroing and the bring-up fail",
         [](FakeZeroPlatform& p) { p.zeroOk = false; },
         {"platform.ConfigureSampling", "platform.ReadChannelStatus", "platform.Zero:fail", "platform.BringUp",
          "platform.ConfigureSampling", "platform.Zero:fail"},
         {2}, false},
        {"the start and the bring-up's start fail",
         [](FakeZeroPlatform& p) { p.startOk = false; },
         {"platform.ConfigureSampling", "platform.ReadChannelStatus", "platform.Zero", "platform.StartMeasurement:fail",
          "platform.BringUp", "platform.ConfigureSampling", "platform.Zero", "platform.StartMeasurement:fail"},
         {2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake is created for each case. The script runs after Make, so construction sees
        // the default fake, and its calls are then cleared from the log.
        platform = FakeZeroPlatform(&log);
        view = RecordingZeroView();
        dialogs.cursors.clear();
        Make();
        c.script(platform);
        log.clear();
        measurement->OkImageClick();
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(view.closes, c.closes);
        EXPECT_EQ(measurement->IsFailed(), c.failed);
        EXPECT_FALSE(measurement->TimerActive());
        EXPECT_FALSE(measurement->IsMeasuring());
        EXPECT_FALSE(platform.finished);
        ASSERT_FALSE(dialogs.cursors.empty());
        EXPECT_EQ(dialogs.cursors.back(), Cursor::Default);
        EXPECT_TRUE(messages.messages.empty());
    }
}

// Once the platform has failed, OK only closes with 2, even after the platform would come back. No
// second bring-up is attempted.
TEST_F(ZeroMeasurementTest, APlatformThatCannotBeBroughtUpShowsItAndOkCloses)
{
    platform.configOk = false;
    platform.bringUpOk = false;
    measurement->OkImageClick();
    EXPECT_EQ(view.label, "ErrorFrm/_Platform_Failed");
    EXPECT_TRUE(view.progressHidden);
    EXPECT_TRUE(view.closes.empty());
    platform.bringUpOk = true; // the platform is back: the window still only closes
    log.clear();
    measurement->OkImageClick();
    EXPECT_EQ(view.closes, std::vector<int>{2});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(platform.bringUps.size() == 1);
}

TEST_F(ZeroMeasurementTest, ARecoveredStepMeasuresAfterTheBringUp)
{
    // Only the first configuration fails. The bring-up then configures and zeroes again, and the
    // measurement runs, with the cursor set to Busy, restored, then set to Busy again.
    platform.configFailures = 1; // the link answers again after the reconnect
    measurement->OkImageClick();
    ASSERT_EQ(platform.bringUps.size(), 1u);
    EXPECT_TRUE(platform.bringUps[0].configure && platform.bringUps[0].zero);
    EXPECT_TRUE(measurement->IsMeasuring());
    EXPECT_FALSE(measurement->IsFailed());
    EXPECT_EQ(dialogs.cursors, (std::vector<Cursor>{Cursor::Busy, Cursor::Restore, Cursor::Busy}));
}

TEST_F(ZeroMeasurementTest, ReportsSensorsThatAreNotConnectedAndMeasuresAnyway)
{
    // Only three sensors count, so the fourth 0x0A is not reported; 0x0E has both bits and names
    // sensor 3.
    platform.channelStatus = {0x0A, 0x08, 0x0E, 0x0A};
    platform.sensorCount = 3;
    measurement->OkImageClick();
    EXPECT_EQ(messages.texts(), std::vector<QString>{"Sensors: 13\nnot connected"});
    EXPECT_TRUE(measurement->IsMeasuring());

    messages.messages.clear();
    // When the status read fails, no not-connected message is shown.
    platform.channelStatusOk = false;
    view = RecordingZeroView();
    Make();
    measurement->OkImageClick();
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
