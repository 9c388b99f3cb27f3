// The zero measurement over the real platform path: a platform object on the simulated board (stepped
// clock), its reader thread and sample store, the 100 ms timer on manual timers and a recording window.
// The offsets are the mean of what the board sent and reach its parameter memory; a sensor at (0, 0), a
// stalled stream and a failing write leave the board's memory as it was.
#include "tests/support/BoardFixture.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/ZeroFakes.h"

#include "platform/CQelPlatform.h"
#include "port/LittleEndian.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "training/ZeroMeasurement.h"
#include "training/ZeroPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace testsupport;

namespace {

// What the board sends: every sensor its own wandering value around its own zero.
std::array<std::uint16_t, 4> Sent(std::uint64_t i)
{
    return {std::uint16_t(1500 + (i * 7) % 13), std::uint16_t(1600 + (i * 3) % 11), std::uint16_t(1700 + i % 5),
            std::uint16_t(1800 + (i * 11) % 17)};
}

std::uint16_t ZeroIn(const std::uint8_t* memory, int sensor)
{
    return port::le16(memory + PlatformParams::kSensorsAt + PlatformParams::kSensorSize * sensor + 12);
}

class ZeroSimBoard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(boardMemory(4))); }

    void Start(const port::SimBoard::Memory& memory)
    {
        original = memory;
        sim.withBoard([&](port::SimBoard& b) {
            b.setMemory(memory);
            b.setSampleSource(Sent);
        });
        platform = std::make_unique<CQelPlatform>(sim, clock, handoff);
        ASSERT_TRUE(platform->Start(BringUp::ShellStartUp())); // the program read the block at start-up
        link = std::make_unique<PlatformZeroLink>(platform.get());
        zero = std::make_unique<ZeroMeasurement>(view, nullptr, ZeroEnvironment(*link, dialogs, timers, messages));
    }

    void TearDown() override
    {
        sim.clearFaults();
        zero.reset();
        link.reset();
        platform.reset();
    }

    port::SimBoard::Memory BoardMemory()
    {
        port::SimBoard::Memory m{};
        sim.withBoard([&](port::SimBoard& b) { m = b.memory(); });
        return m;
    }
    int Writes(const char* prefix) const
    {
        const auto trace = sim.trace();
        return int(std::count_if(trace.begin(), trace.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
    }
    bool ReaderCaughtUp() { return testsupport::ReaderCaughtUp(platform->GetConnection()->Data(), sim); }

    // Board clock and window timer on together, 10 ms at a time; the reader stores what arrived first.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            if (stalled) {
                handoff.drain();
            } else {
                ASSERT_TRUE(eventually([&] {
                    handoff.drain();
                    return ReaderCaughtUp();
                })) << "the reader did not store the board's samples";
                handoff.drain();
            }
            timers.advance(10);
        }
    }
    template <class Pred>
    bool RunUntil(Pred pred, int limitMs)
    {
        return runUntil([&](int ms) { Run(ms); }, pred, limitMs);
    }
    // Runs until the reader has ended the measurement, then waits until its end has reached the window.
    bool RunToTheEnd(int limitMs)
    {
        return RunUntil([&] { return !platform->GetConnection()->Data().readGate.IsOpen(); }, limitMs) &&
               eventually([&] {
                   handoff.drain();
                   return !view.closes.empty();
               });
    }

    // The offsets in the program's copy and on the board are the mean of what the board sent; nothing
    // else on the board changed.
    void ExpectTheMeanWrittenAndNothingElse()
    {
        const std::int32_t end = platform->GetConnection()->Data().WriteIndex();
        EXPECT_EQ(end, 100); // 2 s at 50 a second; the sample at the write index is not averaged
        const auto board = BoardMemory();
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            std::uint64_t sum = 0;
            for (std::int32_t i = 0; i < end; ++i)
                sum += Sent(std::uint64_t(i))[std::size_t(s)];
            const auto mean = std::uint16_t(sum / std::uint64_t(end));
            EXPECT_EQ(platform->GetParams()->Sensor(s).Zero, mean);
            EXPECT_EQ(ZeroIn(board.data(), s), mean);
        }
        // Only the offsets changed on the board; reading the memory back gives the program's block.
        for (int a = 0; a < port::SimBoard::kMemorySize; ++a) {
            const int inSensor = a - PlatformParams::kSensorsAt;
            const bool zeroByte = inSensor >= 0 && inSensor % PlatformParams::kSensorSize >= 12;
            if (!zeroByte) {
                EXPECT_EQ(board[std::size_t(a)], original[std::size_t(a)]) << "byte " << a;
            }
        }
        std::array<std::uint8_t, 128> back{};
        ASSERT_TRUE(platform->GetConnection()->ReadParameters(back.data()));
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + 125, platform->GetParams()->Bytes()));
    }

    port::SteppedClock clock{1000};
    QueuedHandoff handoff;
    port::SimBridge sim{clock};
    port::SimBoard::Memory original{};
    std::unique_ptr<CQelPlatform> platform;
    std::unique_ptr<PlatformZeroLink> link;
    RecordingDialogs dialogs;
    RecordingZeroView view;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    std::unique_ptr<ZeroMeasurement> zero;
    bool stalled = false;
};

TEST_F(ZeroSimBoard, TheMeanOfWhatTheBoardSentBecomesItsZero)
{
    zero->OkImageClick();
    ASSERT_TRUE(RunToTheEnd(4000));
    EXPECT_EQ(view.closes, std::vector<int>{1});
    ExpectTheMeanWrittenAndNothingElse();
    EXPECT_TRUE(messages.messages.empty());
}

// The board does not take the zeroing command (pulled and put back): the window brings the link up again,
// which reads the board's parameter memory anew, so the offsets go into the block of the board now
// attached and the write is not refused as incomplete.
TEST_F(ZeroSimBoard, AfterTheLinkIsBroughtUpAgainTheOffsetsAreStillWritten)
{
    sim.failCall(port::SimBridge::Call::Write, port::FT_IO_ERROR, 1);
    zero->OkImageClick();
    ASSERT_TRUE(RunToTheEnd(4000));
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
    EXPECT_EQ(view.closes, std::vector<int>{1});
    ExpectTheMeanWrittenAndNothingElse();
}


// A board whose third sensor sits at (0, 0).
class ZeroSimBoardCentreSensor : public ZeroSimBoard {
protected:
    void SetUp() override
    {
        sensors[2].x = sensors[2].y = 0;
        ASSERT_NO_FATAL_FAILURE(Start(port::SimBoard::makeMemory(sensors)));
    }
    std::vector<port::SimSensor> sensors = sensorsOf(4);
};

TEST_F(ZeroSimBoardCentreSensor, IsNotWrittenToTheBoard)
{
    zero->OkImageClick();
    ASSERT_TRUE(RunToTheEnd(4000));
    EXPECT_EQ(view.closes, std::vector<int>{1});
    EXPECT_EQ(Writes("Write 7F 08"), 0);
    EXPECT_EQ(BoardMemory(), original);
    EXPECT_NE(platform->GetParams()->Sensor(0).Zero, sensors[0].zero); // taken into the program's copy
}

TEST_F(ZeroSimBoard, AStalledStreamTimesOutAndChangesNothing)
{
    zero->OkImageClick();
    Run(200);
    sim.stallStream(true);
    stalled = true;
    Run(5700);
    EXPECT_TRUE(messages.messages.empty());
    Run(100);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("No response from zero measument!\r\nLast status: "));
    EXPECT_FALSE(zero->IsMeasuring());

    // The stream comes back late: the measurement was stopped, nothing is written.
    sim.stallStream(false);
    stalled = false;
    Run(3000);
    EXPECT_EQ(Writes("Write 7F 08"), 0);
    EXPECT_EQ(BoardMemory(), original);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(platform->GetParams()->Sensor(s).Zero, sensorsOf(4)[std::size_t(s)].zero);
    EXPECT_TRUE(view.closes.empty());
    zero->OkImageClick();
    EXPECT_EQ(view.closes, std::vector<int>{2});
}

// Four bytes of a frame are lost on the line: the reads after it start inside a frame, where the byte taken
// for the frame type is the high byte of sensor 1 (6, the data type). Offsets averaged from such reads
// would belong to the neighbouring sensors: the stream ends instead, and the board keeps its offsets.
TEST_F(ZeroSimBoard, BytesLostOnTheLineNeverReachTheBoardsOffsets)
{
    zero->OkImageClick();
    ASSERT_TRUE(RunUntil([&] { return platform->GetConnection()->Data().WriteIndex() >= 20; }, 2000));
    sim.dropStreamBytes(4);
    stalled = true; // the reader no longer keeps up with what the board sends
    Run(6000);
    EXPECT_EQ(Writes("Write 7F 08"), 0);
    EXPECT_EQ(BoardMemory(), original);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("No response from zero measument!"));
    EXPECT_TRUE(view.closes.empty());
}

TEST_F(ZeroSimBoard, AWriteThatFailsTwiceAnswersTwo)
{
    zero->OkImageClick();
    ASSERT_TRUE(RunUntil([&] { return platform->GetConnection()->Data().WriteIndex() >= 95; }, 3000));
    sim.failCall(port::SimBridge::Call::Write, port::FT_IO_ERROR, -1);
    ASSERT_TRUE(RunToTheEnd(2000));
    EXPECT_EQ(view.closes, std::vector<int>{2});
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("ZeroMeasurementForm/_Write_Failed\r\nLast status: RESP_WriteFail\r\n"))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(BoardMemory(), original);
}

} // namespace
