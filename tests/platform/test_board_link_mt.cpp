// The board link's commands, answer checks and bridge set-up against the simulated board, with its
// faults switched on where a case needs them.
#include "tests/support/BoardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace board;
using port::SimBridge;
using testsupport::LinkFixture;
using Fault = SimBridge::AnswerFault;

namespace {

// The link fixture gives link, sim, clock and configure; every TEST_F here starts with Connect
// having succeeded, or stops at once.
class BoardLink : public ::testing::Test, public LinkFixture {
protected:
    void SetUp() override { ASSERT_TRUE(link.Connect()); }
};

// Tells whether one exact trace entry occurs anywhere in the trace.
bool contains(const std::vector<std::string>& trace, const std::string& entry)
{
    return std::find(trace.begin(), trace.end(), entry) != trace.end();
}

} // namespace

// Each case queues one fault for the next answer and sends the zero command. It then checks the
// result, the stored status, the raw answer text and its display text. A Short answer gives
// RESP_CounterTimeOut, apart from RESP_TimeOut for a Drop. The Late cases sit on either side of
// the 4000 ms time-out (3500 and 4500).
TEST_F(BoardLink, AnswerFaultsGiveTheirStatus)
{
    struct Case {
        const char* name;
        Fault fault;
        std::int32_t status;
        const char* text; // the answer text, or nullptr for "not empty"
    } cases[] = {
        {"clean", {Fault::None}, RESP_ReadOK, "7F 0A FE "},
        {"wrong first byte", {Fault::CorruptStart}, RESP_BadFrame, "7E 0A FE "},
        {"second byte 0x80 or above", {Fault::CorruptType}, RESP_BadFrame, "7F 8A FE "},
        {"one byte too many", {Fault::ExtraByte}, RESP_BadFrame, "7F 0A FE 00 "},
        {"no answer", {Fault::Drop}, RESP_TimeOut, ""},
        {"too few bytes", {Fault::Short}, RESP_CounterTimeOut, ""},
        {"late but within the time-out", {Fault::Late, 3500}, RESP_ReadOK, "7F 0A FE "},
        {"late past the time-out", {Fault::Late, 4500}, RESP_TimeOut, ""},
        {"split in two", {Fault::Split, 30}, RESP_ReadOK, "7F 0A FE "},
        {"scripted bytes", {Fault::Replace, 0, {0x7F, 0x0A, 0xFE}}, RESP_ReadOK, "7F 0A FE "},
    };
    for (const auto& c : cases) {
        sim.queueAnswerFault(c.fault);
        const bool ok = link.Zero(); // 3-byte answer, 4000 ms time-out
        EXPECT_EQ(ok, c.status == RESP_ReadOK) << c.name;
        EXPECT_EQ(link.GetLastStatus(), c.status) << c.name;
        EXPECT_EQ(link.GetLastReplyText(), c.text) << c.name;
        EXPECT_EQ(link.GetLastStatusText(), statusText(c.status)) << c.name;
        // Between cases the faults are cleared and the simulation is run on. The board's input is
        // emptied and the clock passes the time-out, so no byte from one case reaches the next.
        sim.clearFaults();
        sim.pump();
        sim.withBoard([](port::SimBoard& b) { b.clearInput(); });
        clock.advance(5000); // let anything late arrive before the next case purges it
    }
}

// The device-information command has a 2000 ms time-out on the link's clock, half of the zero
// command's. The window of under 100 ms past it shows the wait does not overrun.
TEST_F(BoardLink, NoAnswerTimesOutAfterTheCommandsTimeOut)
{
    sim.queueAnswerFault({Fault::Drop});
    const auto before = clock.nowMs();
    EXPECT_FALSE(link.ReadDeviceInfo());
    EXPECT_EQ(link.GetLastStatus(), RESP_TimeOut);
    EXPECT_GE(clock.nowMs() - before, 2000);
    EXPECT_LT(clock.nowMs() - before, 2100);
    EXPECT_EQ(link.GetLastReplyText(), "");
}

// A failing queue poll is stored as the driver code plus 4: FT_IO_ERROR (4) becomes 8 and
// FT_OTHER_ERROR (18) becomes 22. The display text gives a RESP name where the sum equals one (5,
// 6, 7), and "FT_Status error: " with the driver code otherwise.
TEST_F(BoardLink, DriverStatusFailuresShownByTheDisplayRule)
{
    struct Case {
        port::FtStatus driver;
        std::int32_t stored;
        const char* shown;
    } cases[] = {
        {port::FT_INVALID_HANDLE, 5, "RESP_CounterTimeOut"},
        {port::FT_DEVICE_NOT_FOUND, 6, "RESP_WaitFailed"},
        {port::FT_DEVICE_NOT_OPENED, 7, "RESP_WaitAbandoned"},
        {port::FT_IO_ERROR, 8, "FT_Status error: 4"},
        {port::FT_OTHER_ERROR, 22, "FT_Status error: 18"},
    };
    for (const auto& c : cases) {
        sim.failCall(SimBridge::Call::GetStatus, c.driver);
        EXPECT_FALSE(link.ReadDeviceInfo());
        EXPECT_EQ(link.GetLastStatus(), c.stored);
        EXPECT_EQ(statusText(link.GetLastStatus()), c.shown);
    }
}

TEST_F(BoardLink, WriteAndReadFailures)
{
    // A write that sends only 2 bytes of the 3-byte frame counts as a failed write.
    sim.limitNextWrite(2);
    EXPECT_FALSE(link.ReadDeviceInfo());
    EXPECT_EQ(link.GetLastStatus(), RESP_WriteFail);

    sim.failCall(SimBridge::Call::Write, port::FT_IO_ERROR);
    EXPECT_FALSE(link.Zero());
    EXPECT_EQ(link.GetLastStatus(), RESP_WriteFail);

    // A failed read after the answer has come is reported as RESP_FatalError, with no answer text.
    sim.failCall(SimBridge::Call::Read, port::FT_IO_ERROR);
    EXPECT_FALSE(link.ReadDeviceInfo());
    EXPECT_EQ(link.GetLastStatus(), RESP_FatalError);
    EXPECT_EQ(link.GetLastReplyText(), "");

    // The unread answer is still queued: 0x01 purges nothing, so it spoils the next device-information
    // answer; a command that purges the receive queue goes through.
    EXPECT_FALSE(link.ReadDeviceInfo());
    EXPECT_EQ(link.GetLastStatus(), RESP_BadFrame);
    EXPECT_TRUE(link.Zero());
}

// Unplugged, the command fails at its write. Connect also fails until replug, after which it opens
// the bridge anew.
TEST_F(BoardLink, UnpluggedBridgeReportsTheIoError)
{
    sim.unplug();
    EXPECT_FALSE(link.Zero());
    EXPECT_EQ(link.GetLastStatus(), RESP_WriteFail);

    EXPECT_FALSE(link.Connect());
    sim.replug();
    ASSERT_TRUE(link.Connect());
    // Gone between the command and its answer: the queue poll fails with FT_IO_ERROR.
    sim.failCall(SimBridge::Call::GetStatus, port::FT_IO_ERROR);
    EXPECT_FALSE(link.Zero());
    EXPECT_EQ(link.GetLastStatusText(), "FT_Status error: 4");
}

// The kind byte 0xC3 gives boardKind 1, and the two version words are stored as the texts checked
// below. The frame 7F 01 FE is the command byte between the start and end bytes.
TEST_F(BoardLink, DeviceInformationIsStored)
{
    sim.withBoard([](port::SimBoard& b) {
        b.setKindByte(0xC3);
        b.setVersions(0x2105, 0x1011);
    });
    ASSERT_TRUE(link.ReadDeviceInfo());
    EXPECT_EQ(link.Data().device.version1, "2.10f");
    EXPECT_EQ(link.Data().device.version2, "1.01b");
    EXPECT_EQ(link.Data().device.boardKind, 1);
    EXPECT_TRUE(contains(sim.trace(), "Write 7F 01 FE"));

    sim.withBoard([](port::SimBoard& b) { b.setKindByte(0x40); }); // unknown kind: stays as it was
    ASSERT_TRUE(link.ReadDeviceInfo());
    EXPECT_EQ(link.Data().device.boardKind, 1);
}

// Each configuration purges the receive queue (Purge 1) and then writes one frame. The two frames
// differ only in the mask byte (0x70 or 0xF0) and the byte before FE. Data() is locked while its
// fields are read.
TEST_F(BoardLink, ConfigurationSetsTheSampleGeometry)
{
    for (std::uint8_t mask : {std::uint8_t(7), std::uint8_t(15)}) {
        sim.clearTrace();
        ASSERT_TRUE(configure(mask, 5));
        const auto trace = sim.trace();
        EXPECT_EQ(trace[0], "Purge 1");
        EXPECT_EQ(trace[1], mask == 7 ? "Write 7F 03 70 32 80 00 C2 FE" : "Write 7F 03 F0 32 80 00 42 FE");
        auto& d = link.Data();
        std::lock_guard<Mutex> lock(d);
        EXPECT_EQ(d.channelsPerSample, mask == 7 ? 3 : 4);
        EXPECT_EQ(d.activeChannels[0], 0u);
        EXPECT_EQ(d.activeChannels[2], 2u);
        EXPECT_EQ(d.sampleRate, 50u);
        EXPECT_EQ(d.samplesPerFrame, 5);
    }
    // The channel list and rate stay set when the answer then fails.
    sim.queueAnswerFault({Fault::Drop});
    std::uint16_t rate = 100;
    EXPECT_FALSE(link.SendConfig(rate, 0x0A, 1, 8));
    auto& d = link.Data();
    std::lock_guard<Mutex> lock(d);
    EXPECT_EQ(d.channelsPerSample, 2);
    EXPECT_EQ(d.activeChannels[0], 1u);
    EXPECT_EQ(d.activeChannels[1], 3u);
    EXPECT_EQ(d.sampleRate, 50u);
}

// Each channel is read with an answer of its own, so the three queued faults apply to channels 0,
// 1 and 2 in turn. After the drop at channel 2, channels 0 and 1 hold the new records and channels
// 2 and 3 keep those of the first read.
TEST_F(BoardLink, ChannelStatusFailingAtChannelTwoKeepsTheLaterRecords)
{
    sim.withBoard([](port::SimBoard& b) {
        for (int ch = 0; ch < 4; ++ch)
            b.setChannelStatus(ch, {std::uint8_t(ch), 0x100u + ch, 0x200u + ch});
    });
    ASSERT_TRUE(link.ReadChannelStatus());
    sim.withBoard([](port::SimBoard& b) {
        for (int ch = 0; ch < 4; ++ch)
            b.setChannelStatus(ch, {0x0A, 0xABCDEFu, 0x123456u});
    });
    sim.queueAnswerFault({Fault::None});
    sim.queueAnswerFault({Fault::None});
    sim.queueAnswerFault({Fault::Drop});
    EXPECT_FALSE(link.ReadChannelStatus());
    EXPECT_EQ(link.GetLastStatus(), RESP_TimeOut);
    for (int ch = 0; ch < 4; ++ch) {
        const auto c = link.GetChannelStatus(ch);
        ASSERT_TRUE(c);
        if (ch < 2)
            EXPECT_EQ(*c, (ChannelStatus{0x0A, 0xABCDEFu, 0x123456u})) << ch;
        else
            EXPECT_EQ(*c, (ChannelStatus{std::uint8_t(ch), 0x100u + ch, 0x200u + ch})) << ch;
    }
    // Indexes outside 0 to 3 give an empty result.
    EXPECT_FALSE(link.GetChannelStatus(-1));
    EXPECT_FALSE(link.GetChannelStatus(4));
}

// Reading 5 bytes after a 3-byte write shows the bytes past it unchanged. A 9-byte read and a
// 0-byte write are both refused.
TEST_F(BoardLink, ParameterBlocksRoundTrip)
{
    std::uint8_t block[8] = {};
    ASSERT_TRUE(link.ReadBlock(40, 8, block));
    EXPECT_EQ(block[0], port::SimBoard::patternByte(40));
    EXPECT_EQ(block[1], 4); // sensor count at 41
    const std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(link.WriteBlock(120, 3, data));
    ASSERT_TRUE(link.ReadBlock(120, 5, block));
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_EQ(block[2], 0xCC);
    EXPECT_EQ(block[3], testsupport::boardMemory(4)[123]); // sensor 3's zero offset, low byte
    EXPECT_FALSE(link.ReadBlock(0, 9, block));
    EXPECT_FALSE(link.WriteBlock(0, 0, data));
}

// With no finished callback and no answer, the stop gives up after 1000 to 1100 ms of the link's
// clock. It leaves the status of the configuration in place.
TEST_F(BoardLink, StopWithoutAnswerFailsAfterOneSecond)
{
    link.SetFinishedCallback(nullptr);
    sim.queueAnswerFault({Fault::None}); // config
    ASSERT_TRUE(configure(15));
    const std::int32_t status = link.GetLastStatus();
    sim.queueAnswerFault({Fault::Drop});
    const auto before = clock.nowMs();
    EXPECT_FALSE(link.StopStreaming());
    EXPECT_GE(clock.nowMs() - before, 1000);
    EXPECT_LT(clock.nowMs() - before, 1100);
    EXPECT_EQ(link.GetLastStatus(), status);
}

// After 200 ms of streaming, the stop purges both queues (Purge 3), writes 7F 05 FE, drains and
// ends with Purge 1. Afterwards the receive queue is empty and the read gate is closed.
TEST_F(BoardLink, StopDrainsTheStreamAndTheAcknowledgement)
{
    ASSERT_TRUE(configure(15, 2));
    ASSERT_TRUE(link.StartMeasurement(0));
    clock.advance(200); // frames pile up
    sim.clearTrace();
    EXPECT_TRUE(link.StopStreaming());
    const auto trace = sim.trace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "Purge 3");
    EXPECT_EQ(trace[1], "Write 7F 05 FE");
    EXPECT_EQ(trace.back(), "Purge 1");
    std::uint32_t rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(sim.GetStatus(link.Data().device.handle, &rx, &tx, &ev), port::FT_OK);
    EXPECT_EQ(rx, 0u);
    EXPECT_FALSE(link.Data().readGate.IsOpen());
}

// The exact driver calls Connect makes on a fresh fixture: open, reset, 921600 baud, 8N1 with no
// flow control, time-outs of 3000 and 300, purge, modem status and the event notification. The
// last one is the change that the reader thread started after it relies on.
TEST(BoardLinkSetUp, OpenDeviceCallSequence)
{
    LinkFixture f;
    ASSERT_TRUE(f.link.Connect());
    const std::vector<std::string> expected = {
        "Open 0", "ResetDevice", "SetBaudRate 921600", "SetDataCharacteristics 8 0 0", "SetFlowControl 0x0 0 0",
        "SetChars 0 0 0 0", "SetEventNotification 0 none", "SetDtr", "SetRts", "SetTimeouts 3000 300",
        "Purge 3", "GetModemStatus", "SetEventNotification 1 event"};
    EXPECT_EQ(f.sim.trace(), expected);
    const _TFtDevice& d = f.link.Data().device;
    // cts and dsr are taken from the GetModemStatus answer.
    EXPECT_EQ(d.cts, 1);
    EXPECT_EQ(d.dsr, 1);
    EXPECT_TRUE(f.link.HasReader());
}

// A failed SetBaudRate leads to ResetPort and a second ResetDevice, then the set-up is tried again
// and Connect succeeds. When SetChars fails twice, the second try also fails: the handle is closed
// and zeroed and no reader is started.
TEST(BoardLinkSetUp, ConfigurationRetriedAfterAPortReset)
{
    LinkFixture f;
    f.sim.failCall(SimBridge::Call::SetBaudRate, port::FT_IO_ERROR);
    ASSERT_TRUE(f.link.Connect());
    const auto trace = f.sim.trace();
    const std::vector<std::string> head(trace.begin(), trace.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"Open 0", "ResetDevice", "SetBaudRate 921600", "ResetPort", "ResetDevice"}));

    LinkFixture g;
    g.sim.failCall(SimBridge::Call::SetChars, port::FT_IO_ERROR, 2);
    EXPECT_FALSE(g.link.Connect());
    EXPECT_EQ(g.sim.trace().back(), "Close");
    EXPECT_EQ(g.sim.openHandles(), 0);
    EXPECT_FALSE(g.link.HasReader());
    EXPECT_EQ(g.link.Data().device.handle, 0u);
}

TEST(BoardLinkSetUp, FailuresOfEachOpeningStep)
{
    struct Case {
        SimBridge::Call call;
        int handlesLeft;
    } cases[] = {{SimBridge::Call::Open, 0}, {SimBridge::Call::GetModemStatus, 0},
                 {SimBridge::Call::SetEventNotification, 1}};
    for (const auto& c : cases) {
        LinkFixture f;
        // SetEventNotification is also made (unchecked) while configuring: fail only the last one.
        f.sim.failCall(c.call, port::FT_OTHER_ERROR, 1, c.call == SimBridge::Call::SetEventNotification ? 1 : 0);
        EXPECT_FALSE(f.link.Connect()) << simCallName(c.call);
        EXPECT_FALSE(f.link.HasReader());
        // A failure at Open or GetModemStatus leaves no handle open, while a failure of the final
        // notification still leaves one.
        EXPECT_EQ(f.sim.openHandles(), c.handlesLeft) << simCallName(c.call);
    }
}

// Maps device records to driver calls. Baud index 0 gives 300, while 10, 14 and -1 give 115200.
// Flow 1, 2 and 3 give the FTDI codes 0x100, 0x200 and 0x400, the last with the XON/XOFF
// characters 17 and 19. Flow 7 gives none. Stop code 1 gives two stop bits, and 0 and 2 give one.
TEST(BoardLinkSetUp, PortSettingsFromTheDeviceRecord)
{
    LinkFixture f;
    port::FtHandle h = 0;
    ASSERT_EQ(f.sim.Open(0, &h), port::FT_OK);
    struct Case {
        int baudIndex, flow, stop;
        const char* baud;
        const char* flowCall;
        const char* data;
    } cases[] = {
        {14, 3, 1, "SetBaudRate 115200", "SetFlowControl 0x400 17 19", "SetDataCharacteristics 8 2 0"},
        {-1, 1, 0, "SetBaudRate 115200", "SetFlowControl 0x100 0 0", "SetDataCharacteristics 8 0 0"},
        {0, 2, 0, "SetBaudRate 300", "SetFlowControl 0x200 0 0", "SetDataCharacteristics 8 0 0"},
        {10, 7, 2, "SetBaudRate 115200", "SetFlowControl 0x0 0 0", "SetDataCharacteristics 8 0 0"},
    };
    for (const auto& c : cases) {
        _TFtDevice d;
        d.baudIndex = c.baudIndex;
        d.dataBitsCode = 1;
        d.stopBitsCode = c.stop;
        d.flowControl = c.flow;
        d.xonChar = 0x11;
        d.xoffChar = 0x13;
        d.dtrOn = 0;
        d.rtsOn = 1;
        f.sim.clearTrace();
        ASSERT_TRUE(f.link.ConfigurePort(h, d));
        const auto t = f.sim.trace();
        EXPECT_EQ(t[1], c.baud);
        EXPECT_EQ(t[2], c.data);
        EXPECT_EQ(t[3], c.flowCall);
        // dtrOn 0 clears DTR and rtsOn 1 sets RTS, in that order after the flow call.
        EXPECT_EQ(t[6], "ClrDtr");
        EXPECT_EQ(t[7], "SetRts");
    }
}

// A second Connect first ends the old reader, then closes the old handle and opens a new one, so
// one handle and one reader remain. Streaming three 20 ms steps then brings three frames through
// that reader.
TEST(BoardLinkSetUp, ConnectTwiceLeavesOneReader)
{
    LinkFixture f;
    ASSERT_TRUE(f.link.Connect());
    QDConnectionThread* first = f.link.Reader();
    ASSERT_TRUE(first);
    f.sim.clearTrace();
    ASSERT_TRUE(f.link.Connect());
    EXPECT_TRUE(f.link.HasReader());
    EXPECT_EQ(f.sim.openHandles(), 1);
    const auto t = f.sim.trace();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], "Close"); // the old handle, after the old reader ended
    EXPECT_EQ(t[1], "Open 0");

    // The one reader streams.
    testsupport::FrameCounter frames;
    ASSERT_TRUE(f.configure(15));
    ASSERT_TRUE(f.link.SetFrameCallback(frames.callback()));
    ASSERT_TRUE(f.link.StartMeasurement(0));
    for (int i = 1; i <= 3; ++i) {
        f.clock.advance(20);
        ASSERT_TRUE(frames.waitFor(i));
    }
    EXPECT_EQ(f.link.Data().WriteIndex(), 2);
}

// With nothing open, CyclePort fails without pausing. With a device open, it pauses for 5000 ms of
// the link's clock and leaves the old handle stale, so commands fail at their write until Connect
// is called again.
TEST(BoardLinkSetUp, CyclePortWithAndWithoutADevice)
{
    LinkFixture f;
    const auto t0 = f.clock.nowMs();
    EXPECT_FALSE(f.link.CyclePort()); // nothing open: no pause
    EXPECT_EQ(f.clock.nowMs(), t0);

    ASSERT_TRUE(f.link.Connect());
    const auto t1 = f.clock.nowMs();
    EXPECT_TRUE(f.link.CyclePort());
    EXPECT_EQ(f.clock.nowMs() - t1, 5000);
    EXPECT_FALSE(f.link.ReadDeviceInfo()); // the handle is stale
    EXPECT_EQ(f.link.GetLastStatus(), RESP_WriteFail);
    ASSERT_TRUE(f.link.Connect());
    EXPECT_TRUE(f.link.ReadDeviceInfo());
}

// Reading the EEPROM needs an open device; the texts are then copied into the device record's
// fixed fields.
TEST(BoardLinkSetUp, EepromTextsAreCopiedWithBounds)
{
    LinkFixture f;
    EXPECT_FALSE(f.link.ReadEeprom());
    ASSERT_TRUE(f.link.Connect());
    ASSERT_TRUE(f.link.ReadEeprom());
    const _TFtDevice& d = f.link.Data().device;
    EXPECT_STREQ(d.manufacturer, "FTDI");
    EXPECT_STREQ(d.manufacturerId, "FT");
    EXPECT_STREQ(d.description, "Kelvo force platform (simulated)");
    EXPECT_STREQ(d.serialNumber, "FTSIM0001");
}

// Each case records the purges made before the command's first write. 0x01, 0x08 and 0x09 purge
// nothing, the stop purges both queues, and the others purge the receive queue only.
TEST_F(BoardLink, EachCommandPurgesItsQueuesBeforeWriting)
{
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* command;
        std::function<bool()> run;
        std::vector<std::string> purges; // driver purges before the command's first write
    } cases[] = {
        {"0x01 device information", [&] { return link.ReadDeviceInfo(); }, {}},
        {"0x03 sampling configuration", [&] { return configure(15); }, {"Purge 1"}},
        {"0x04 start streaming", [&] { return link.StartStreaming(); }, {"Purge 1"}},
        {"0x05 stop streaming", [&] { return link.StopStreaming(); }, {"Purge 3"}},
        {"0x07 channel status", [&] { return link.ReadChannelStatus(); }, {"Purge 1"}},
        {"0x08 write block", [&] { return link.WriteBlock(16, 8, block); }, {}},
        {"0x09 read block", [&] { return link.ReadBlock(16, 8, block); }, {}},
        {"0x0A zero", [&] { return link.Zero(); }, {"Purge 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        sim.clearTrace();
        ASSERT_TRUE(c.run());
        const auto trace = sim.trace();
        const auto firstWrite = std::find_if(trace.begin(), trace.end(),
                                             [](const std::string& t) { return t.rfind("Write", 0) == 0; });
        ASSERT_NE(firstWrite, trace.end());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), firstWrite), c.purges);
        std::vector<std::string> later;
        for (auto it = firstWrite; it != trace.end(); ++it)
            if (it->rfind("Purge", 0) == 0)
                later.push_back(*it);
        // Only the stop purges again, once its drain is done; 0x07 purges once for its four channels.
        EXPECT_EQ(later, std::string(c.command).rfind("0x05", 0) == 0 ? std::vector<std::string>{"Purge 1"}
                                                                       : std::vector<std::string>{});
    }
}

// The drain after the stop frame polls the queue and reads what is there, until the
// acknowledgement 7F 05 FE is seen or the poll finds nothing. It then purges the receive queue.
// The 2103 bytes of the third case are read as 2050 and 53, so one read takes at most 2050 bytes.
TEST_F(BoardLink, StopDrainTable)
{
    const std::vector<std::uint8_t> ack = {0x7F, 0x05, 0xFE};
    auto withAck = [&](std::size_t streamBytes) {
        std::vector<std::uint8_t> b(streamBytes, 0x11);
        b.insert(b.end(), ack.begin(), ack.end());
        return b;
    };
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool ok;
        std::vector<std::string> drain; // queue polls and reads after the stop frame
    } cases[] = {
        {"the acknowledgement alone ends the drain at once", [&] { sim.queueAnswerFault({Fault::Replace, 0, ack}); },
         true, {"GetStatus", "Read 3", "Purge 1"}},
        {"stream bytes before the acknowledgement", [&] { sim.queueAnswerFault({Fault::Replace, 0, withAck(21)}); },
         true, {"GetStatus", "Read 24", "GetStatus", "Purge 1"}},
        {"more than the receive buffer", [&] { sim.queueAnswerFault({Fault::Replace, 0, withAck(2100)}); },
         true, {"GetStatus", "Read 2050", "GetStatus", "Read 53", "GetStatus", "Purge 1"}},
        {"an empty queue after the first character", [&] { sim.queueAnswerFault({Fault::Split, 100}); },
         true, {"GetStatus", "Read 1", "GetStatus", "Purge 1"}},
        {"the queue poll fails", [&] { sim.failCall(SimBridge::Call::GetStatus, port::FT_IO_ERROR); }, false,
         {"GetStatus"}},
        {"the read fails", [&] { sim.failCall(SimBridge::Call::Read, port::FT_IO_ERROR); }, false,
         {"GetStatus", "Read 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero command before each stop sets the status and answer text that the stop must leave
        // untouched.
        ASSERT_TRUE(link.Zero());
        const std::int32_t status = link.GetLastStatus();
        const std::string text = link.GetLastReplyText();
        c.fault();
        // setTraceAll adds the queue polls and reads to the trace, only for the stop.
        sim.setTraceAll(true);
        sim.clearTrace();
        EXPECT_EQ(link.StopStreaming(), c.ok);
        sim.setTraceAll(false);
        const auto trace = sim.trace();
        const auto stop = std::find(trace.begin(), trace.end(), "Write 7F 05 FE");
        ASSERT_NE(stop, trace.end());
        std::vector<std::string> drain;
        // Only the polls, reads and purges after the stop frame are kept for the comparison.
        for (auto it = stop + 1; it != trace.end(); ++it)
            if (it->rfind("GetStatus", 0) == 0 || it->rfind("Read", 0) == 0 || it->rfind("Purge", 0) == 0)
                drain.push_back(*it);
        EXPECT_EQ(drain, c.drain);
        EXPECT_EQ(link.GetLastStatus(), status); // a stop changes neither, whatever its result
        EXPECT_EQ(link.GetLastReplyText(), text);
        sim.clearFaults();
        clock.advance(500);
    }
}

// The reader thread is left hanging in a driver read. A ticker thread moves the link's clock on 1
// ms at a time, so the command's 5000 ms wait can run out; done is atomic because both threads use
// it. The command fails with RESP_WaitFailed before it writes anything.
TEST_F(BoardLink, CommandGivesUpAfterFiveSecondsOnAReaderStuckInTheDriver)
{
    ASSERT_TRUE(configure(15));
    ASSERT_TRUE(link.StartMeasurement(0));
    sim.hangReads(true);
    clock.advance(20); // the read under way gets its frame; the next one hangs
    ASSERT_TRUE(testsupport::eventually([&] { return sim.hungReads() == 1; }));
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            clock.advance(1);
            std::this_thread::yield();
        }
    });
    sim.clearTrace();
    const std::int64_t before = clock.nowMs();
    const bool ok = link.Zero();
    const std::int64_t waited = clock.nowMs() - before;
    done = true;
    ticker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(link.GetLastStatus(), RESP_WaitFailed);
    EXPECT_GE(waited, 5000);
    EXPECT_LT(waited, 10000) << "the limit runs on the link's clock";
    EXPECT_FALSE(contains(sim.trace(), "Write 7F 0A FE")); // nothing was sent

    // The board still streams, and where the ticker stopped the clock decides whether a data frame lands in
    // the same millisecond as the acknowledgement (which the command then reads as a bad answer): silence
    // the stream so that only the reader's way out of the driver is tested.
    sim.stallStream(true);
    // Once reads no longer hang, the reader leaves the driver and the next zero command goes
    // through.
    sim.hangReads(false); // the reader leaves the driver and parks at the closed gate
    EXPECT_TRUE(link.Zero()) << "status " << link.GetLastStatus() << ", answer " << link.GetLastReplyText();
}
