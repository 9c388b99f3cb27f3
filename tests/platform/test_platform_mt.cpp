// The platform object: the parameter block decoded byte by byte, the sixteen-block transfers, the
// sampling configuration for 3 and 4 sensors, and the bring-up of each caller with its pauses.
#include "platform/CQelPlatform.h"
#include "port/SimBridge.h"
#include "tests/support/BoardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using port::SimBridge;
using testsupport::boardMemory;
using testsupport::sensorsOf;
using Fault = SimBridge::AnswerFault;

namespace {

// Fixture that joins a stepped clock, a simulated bridge and a platform, and records clock jumps
// as pauses. The members are declared in the order clock, last, sim, direct, platform, and C++
// initialises them in that order, so sim(clock) and platform(sim, clock, direct) receive objects
// that are already constructed.
struct PlatformFixture {
    // The board memory is installed before any connection is made, so every read the platform does
    // sees the records for the chosen sensor count, which is 4 unless the caller asks for another.
    explicit PlatformFixture(int sensors = 4) : sim(clock), platform(sim, clock, direct)
    {
        sim.withBoard([&](port::SimBoard& b) { b.setMemory(boardMemory(sensors)); });
        // Pauses show in the trace as "pause <ms>" where the clock jumps by 100 ms or more at once.
        listener = clock.addListener([this](std::int64_t now) {
            // A pause is stored with the trace length at that moment, so steps() can place it
            // before the first trace entry that came after it. For example, a jump from 1000 to
            // 1500 while the trace holds 3 entries gives {3, 500}, which is printed as "pause 500"
            // ahead of entry 3.
            if (now - last >= 100)
                pauses.push_back({sim.trace().size(), now - last});
            // last moves on every tick, so small steps never add up to a pause: two 60 ms steps
            // record nothing.
            last = now;
        });
    }
    // The listener captures this, so it is removed before the members are destroyed and can no
    // longer be called on a fixture that is partly gone.
    ~PlatformFixture() { clock.removeListener(listener); }

    // The driver calls that matter to a bring-up, with the pauses in between.
    std::vector<std::string> steps()
    {
        const auto trace = sim.trace();
        std::vector<std::string> out;
        std::size_t p = 0;
        // The loop runs up to and including trace.size() so that pauses recorded after the last
        // trace entry are still printed; the break below stops it before the trace is indexed out
        // of range.
        for (std::size_t i = 0; i <= trace.size(); ++i) {
            // This is a while loop because several pauses can share the same trace index.
            while (p < pauses.size() && pauses[p].first == i)
                out.push_back("pause " + std::to_string(pauses[p++].second));
            if (i == trace.size())
                break;
            const std::string& t = trace[i];
            // Adjacent parameter-block reads (7F 09) collapse into one "read parameters" step, so
            // sixteen block writes become a single step. A pause between blocks breaks the run,
            // and a second "read parameters" then follows the pause.
            if (t.rfind("Write 7F 09", 0) == 0) {
                if (out.empty() || out.back() != "read parameters")
                    out.push_back("read parameters");
            } else if (t.rfind("Write", 0) == 0 || t == "Open 0" || t == "EE_Read" || t == "CyclePort") {
                out.push_back(t);
            }
        }
        return out;
    }

    // The clock starts at 1000 ms and last starts at the same value, so the first tick is measured
    // from the start of the test.
    port::SteppedClock clock{1000};
    std::int64_t last = 1000;
    SimBridge sim;
    DirectHandoff direct;
    CQelPlatform platform;
    int listener = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> pauses;
};

} // namespace

// Before any read, the parameter block is all zero, so it reports no sensors, no channels and not
// loaded.
TEST(PlatformParams, ZeroBeforeAnyRead)
{
    PlatformFixture f;
    const PlatformParams* p = f.platform.GetParams();
    EXPECT_TRUE(std::all_of(p->Bytes(), p->Bytes() + PlatformParams::kSize, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(p->SensorCount(), 0);
    EXPECT_FALSE(p->Loaded());
    EXPECT_EQ(p->ChannelMask(), 0);
}

TEST(PlatformParams, DecodedByteByByte)
{
    for (int count : {3, 4}) {
        PlatformFixture f(count);
        // ShellStartUp connects and reads the parameters, and that is all this test needs to fill
        // the block.
        ASSERT_TRUE(f.platform.Start(BringUp::ShellStartUp()));
        const PlatformParams& p = *f.platform.GetParams();
        EXPECT_EQ(p.SensorCount(), count);
        EXPECT_TRUE(p.Loaded());
        const auto expected = sensorsOf(count);
        for (int i = 0; i < count; ++i) {
            const SensorParams s = p.Sensor(i);
            EXPECT_EQ(s.PosX, expected[i].x);
            EXPECT_EQ(s.PosY, expected[i].y);
            EXPECT_FLOAT_EQ(s.Gain, expected[i].gain);
            EXPECT_EQ(s.Zero, expected[i].zero);
            // A raw value 100 counts above the zero offset must give exactly 100 times the gain,
            // and one count below the offset must give a negative force.
            EXPECT_DOUBLE_EQ(s.Force(static_cast<std::uint16_t>(expected[i].zero + 100)), 100 * double(expected[i].gain));
            EXPECT_LT(s.Force(static_cast<std::uint16_t>(expected[i].zero - 1)), 0.0);
        }
        const auto memory = boardMemory(count);
        // Every byte of the board image is carried through unchanged, not only the sensor records.
        EXPECT_TRUE(std::equal(memory.begin(), memory.end(), p.Bytes())); // other bytes carried unchanged
        // The last block asks for 5 bytes at address 0x78 (120), so the read ends at byte 125 and
        // bytes 125 to 127 keep the zeros they started with.
        EXPECT_EQ(p.Bytes()[125] | p.Bytes()[126] | p.Bytes()[127], 0);
    }
}

// This test needs no connection: a record written with SetSensor must read back with its extreme
// values intact.
TEST(PlatformParams, SensorRecordsRoundTrip)
{
    PlatformParams p;
    SensorParams s;
    s.PosX = -32768;
    s.PosY = 32767;
    s.Gain = -1.5e-3f;
    s.Reserved[0] = 0x5A;
    s.Zero = 65535;
    p.SetSensor(3, s);
    const SensorParams back = p.Sensor(3);
    EXPECT_EQ(back.PosX, -32768);
    EXPECT_EQ(back.PosY, 32767);
    EXPECT_FLOAT_EQ(back.Gain, -1.5e-3f);
    EXPECT_EQ(back.Reserved[0], 0x5A);
    EXPECT_EQ(back.Zero, 65535);
    // Sensor 3's record starts at byte 111, which is 83 + 2 × 14 with 14-byte records, so PosX
    // -32768 is stored low byte first as 00 80.
    EXPECT_EQ(p.Bytes()[111], 0x00); // little-endian -32768
    EXPECT_EQ(p.Bytes()[112], 0x80);
    p.SetSensorCount(3);
    EXPECT_EQ(p.ChannelMask(), 7);
    // Setting a count alone is not enough for Loaded, which also looks at the sensor records.
    EXPECT_FALSE(p.Loaded()); // sensor 0 still at (0, 0)
}

TEST(ParameterMemory, SixteenBlocks)
{
    PlatformFixture f;
    ASSERT_TRUE(f.platform.GetConnection()->Connect());
    f.sim.clearTrace();
    // The block is read straight into the platform's own parameter bytes.
    ASSERT_TRUE(f.platform.GetConnection()->ReadParameters(f.platform.GetParams()->Bytes()));
    std::vector<std::string> writes;
    for (const auto& t : f.sim.trace())
        if (t.rfind("Write", 0) == 0)
            writes.push_back(t);
    // The read takes sixteen 8-byte blocks at addresses 0x00 to 0x78, and the last one asks for
    // only 5 bytes. In each frame shown, the byte before FE equals the XOR of address and length,
    // for example 00^08=08, 08^08=00 and 78^05=7D.
    ASSERT_EQ(writes.size(), 16u);
    EXPECT_EQ(writes[0], "Write 7F 09 00 08 08 FE");
    EXPECT_EQ(writes[1], "Write 7F 09 08 08 00 FE");
    EXPECT_EQ(writes[14], "Write 7F 09 70 08 78 FE");
    EXPECT_EQ(writes[15], "Write 7F 09 78 05 7D FE");

    // Written back the same way, after a change of the zero offsets.
    SensorParams s = f.platform.GetParams()->Sensor(1);
    // Only sensor 1's zero offset changes; every other byte goes back as it was read.
    s.Zero = 1234;
    f.platform.GetParams()->SetSensor(1, s);
    f.sim.clearTrace();
    ASSERT_TRUE(f.platform.WriteParams());
    writes.clear();
    for (const auto& t : f.sim.trace())
        if (t.rfind("Write", 0) == 0)
            writes.push_back(t);
    ASSERT_EQ(writes.size(), 16u);
    // Only the header is compared, because a write frame carries the block's data after the
    // length.
    EXPECT_EQ(writes[15].substr(0, 17), "Write 7F 08 78 05");
    f.sim.withBoard([](port::SimBoard& b) {
        // Sensor 1's record starts at byte 83, and its zero offset is the little-endian pair at
        // offsets 12 and 13: 1234 becomes D2 then 04.
        EXPECT_EQ(b.memory()[83 + 12], 1234 & 0xFF);
        EXPECT_EQ(b.memory()[83 + 13], 1234 >> 8);
    });
}

TEST(ParameterMemory, ReadFailingAtAddress64KeepsTheRestAndIsNeverWrittenBack)
{
    PlatformFixture f;
    QDConnectionCtrl& link = *f.platform.GetConnection();
    ASSERT_TRUE(link.Connect());
    std::uint8_t* bytes = f.platform.GetParams()->Bytes();
    std::fill(bytes, bytes + 128, 0xEE);
    // Eight clean answers come first, so the ninth block is the one that fails: 8 × 8 = 64.
    for (int i = 0; i < 8; ++i)
        f.sim.queueAnswerFault({Fault::None});
    f.sim.queueAnswerFault({Fault::Drop}); // the block at 64
    EXPECT_FALSE(link.ReadParameters(bytes));
    EXPECT_EQ(link.GetLastStatus(), board::RESP_TimeOut);
    const auto memory = boardMemory(4);
    // Blocks are copied into the caller's buffer as they arrive, so the first 64 bytes are new
    // while bytes 64 to 127 keep the 0xEE fill.
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 64, bytes));
    EXPECT_TRUE(std::all_of(bytes + 64, bytes + 128, [](std::uint8_t b) { return b == 0xEE; }));

    // The half-new block must not overwrite the board's calibration.
    f.sim.clearTrace();
    // After an incomplete read, WriteParams sends no 7F 08 frame at all and the board memory stays
    // as it was.
    EXPECT_FALSE(f.platform.WriteParams());
    EXPECT_FALSE(link.ParametersComplete());
    for (const auto& t : f.sim.trace())
        EXPECT_EQ(t.rfind("Write 7F 08", 0), std::string::npos) << t;
    f.sim.withBoard([&](port::SimBoard& b) { EXPECT_EQ(b.memory(), memory); });

    // A write that fails half-way reports the failing block's status.
    ASSERT_TRUE(link.ReadParameters(bytes));
    for (int i = 0; i < 3; ++i)
        f.sim.queueAnswerFault({Fault::None});
    f.sim.queueAnswerFault({Fault::CorruptStart});
    EXPECT_FALSE(f.platform.WriteParams());
    EXPECT_EQ(link.GetLastStatus(), board::RESP_BadFrame);
}

TEST(ParameterMemory, RefusedWriteSaysWhy)
{
    PlatformFixture f;
    QDConnectionCtrl& link = *f.platform.GetConnection();
    ASSERT_TRUE(link.Connect());
    f.sim.queueAnswerFault({Fault::Drop}); // the first block
    EXPECT_FALSE(link.ReadParameters(f.platform.GetParams()->Bytes()));
    ASSERT_TRUE(link.ReadDeviceInfo()); // a later command went well
    ASSERT_EQ(link.GetLastStatus(), board::RESP_ReadOK);
    // The refusal overwrites the ReadOK status of the device-info command that just succeeded, so
    // the status gives the reason for the refusal and not the outcome of the last exchange.
    EXPECT_FALSE(f.platform.WriteParams());
    EXPECT_EQ(link.GetLastStatus(), board::RESP_ParametersIncomplete);
    EXPECT_EQ(link.GetLastStatusText(), "RESP_ParametersIncomplete");
}

TEST(ParameterMemory, ANewConnectionNeedsANewRead)
{
    // Another board may be attached after a reconnection or a port cycle: its memory was never read.
    struct Case {
        const char* name;
        std::function<bool(QDConnectionCtrl&)> change;
    } cases[] = {
        {"connect again", [](QDConnectionCtrl& l) { return l.Connect(); }},
        {"cycle the port", [](QDConnectionCtrl& l) { return l.CyclePort(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        QDConnectionCtrl& link = *f.platform.GetConnection();
        ASSERT_TRUE(link.Connect());
        ASSERT_TRUE(link.ReadParameters(f.platform.GetParams()->Bytes()));
        ASSERT_TRUE(link.ParametersComplete());
        // Both a new Connect and a port cycle must clear the completeness of the earlier read.
        ASSERT_TRUE(c.change(link));
        EXPECT_FALSE(link.ParametersComplete());
        // The link is connected again so that the refusal below is caused by the missing read and
        // not by a closed link.
        ASSERT_TRUE(link.Connect());
        f.sim.clearTrace();
        EXPECT_FALSE(f.platform.WriteParams());
        EXPECT_EQ(link.GetLastStatus(), board::RESP_ParametersIncomplete);
        for (const auto& t : f.sim.trace())
            EXPECT_EQ(t.rfind("Write 7F 08", 0), std::string::npos) << t;
        // One fresh read is enough to allow writing again.
        ASSERT_TRUE(link.ReadParameters(f.platform.GetParams()->Bytes()));
        EXPECT_TRUE(f.platform.WriteParams());
    }
}

TEST(Sampling, ConfigurationForThreeAndFourSensorsOnly)
{
    struct Case {
        int count;
        bool ok;
        const char* frame;
    } cases[] = {{3, true, "Write 7F 03 70 32 80 00 C2 FE"}, {4, true, "Write 7F 03 F0 32 80 00 42 FE"},
                 {5, false, nullptr}, {0, false, nullptr}};
    for (const auto& c : cases) {
        PlatformFixture f;
        ASSERT_TRUE(f.platform.GetConnection()->Connect());
        // Only the count is set here; no parameters are read, so the count alone decides whether
        // configuration is accepted.
        f.platform.GetParams()->SetSensorCount(static_cast<std::uint8_t>(c.count));
        f.sim.clearTrace();
        EXPECT_EQ(f.platform.ConfigureSampling(), c.ok) << c.count;
        const auto trace = f.sim.trace();
        if (c.frame)
            EXPECT_NE(std::find(trace.begin(), trace.end(), c.frame), trace.end());
        else
            EXPECT_TRUE(trace.empty()) << "nothing is sent for " << c.count << " sensors";
    }
}

TEST(BringUpSequence, EachCallersTrace)
{
    const std::string config = "Write 7F 03 F0 32 80 00 42 FE";
    const std::vector<std::string> opening = {"Open 0"};
    // Every expected sequence opens the bridge first.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = opening;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct Case {
        const char* caller;
        BringUp steps;
        std::vector<std::string> expected;
    };
    int starts = 0;
    // Counts calls so the test can check that the start callback runs exactly once when a BringUp
    // has one and never when it does not.
    auto start = [&] { ++starts; return true; };
    // As these cases show, Screen's first flag adds the sampling configuration and its second adds
    // the 7F 0A frame after it. ZeroMeasurement waits one 1000 ms pause before reading instead of
    // two 500 ms pauses. The shell start-up only opens the bridge and reads.
    Case cases[] = {
        {"game, configure and start", BringUp::Screen(true, false, start, nullptr),
         with({"EE_Read", "Write 7F 01 FE", "pause 500", "read parameters", "pause 500", config})},
        {"weight, configure, zero", BringUp::Screen(true, true, nullptr, nullptr),
         with({"EE_Read", "Write 7F 01 FE", "pause 500", "read parameters", "pause 500", config, "Write 7F 0A FE"})},
        {"game, connect only", BringUp::Screen(false, false, nullptr, nullptr),
         with({"EE_Read", "Write 7F 01 FE", "pause 500", "read parameters", "pause 500"})},
        {"zero measurement", BringUp::ZeroMeasurement(true, true, nullptr),
         with({"EE_Read", "Write 7F 01 FE", "pause 1000", "read parameters", config, "Write 7F 0A FE"})},
        {"shell start-up", BringUp::ShellStartUp(), with({"read parameters"})},
    };
    for (auto& c : cases) {
        PlatformFixture f;
        starts = 0;
        EXPECT_TRUE(f.platform.Start(c.steps)) << c.caller;
        EXPECT_EQ(f.steps(), c.expected) << c.caller;
        EXPECT_EQ(starts, c.steps.start ? 1 : 0);
    }
}

// A board that still streams after its bridge was unplugged and plugged back mid-measurement mixes its data
// frames into every answer: each caller's bring-up stops the stream, purges and runs once more, and the
// next bring-up is the plain sequence again.
TEST(BringUpSequence, ABoardStillStreamingAfterAReplugIsStoppedAndTheBringUpRunsOnceMore)
{
    const std::string stop = "Write 7F 05 FE";
    struct Case {
        const char* caller;
        BringUp steps;
    } cases[] = {
        {"game", BringUp::Screen(true, false, nullptr, nullptr)},
        {"weight, configure and zero", BringUp::Screen(true, true, nullptr, nullptr)},
        {"zero measurement", BringUp::ZeroMeasurement(true, true, nullptr)},
        {"shell start-up", BringUp::ShellStartUp()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        // A fresh fixture provides the plain sequence to compare against.
        std::vector<std::string> plain;
        {
            PlatformFixture f;
            ASSERT_TRUE(f.platform.Start(c.steps));
            plain = f.steps();
        }
        PlatformFixture f;
        QDConnectionCtrl& link = *f.platform.GetConnection();
        // The start callback starts a measurement, so the board is streaming when the bridge is
        // unplugged.
        ASSERT_TRUE(f.platform.Start(BringUp::Screen(true, false, [&] { return link.StartMeasurement(0); }, nullptr)));
        // At the 20 ms frame interval, 300 ms lets about 15 frames stream.
        f.clock.advance(300); // streaming
        f.sim.unplug();
        f.clock.advance(100);
        f.sim.replug(); // the board streams on
        // Answers take longer than a frame interval (20 ms): every answer meets a data frame while it streams.
        f.sim.setAnswerDelayMs(25);

        f.sim.clearTrace();
        // These two advances were recorded as pauses, since both are at least 100 ms, so they are
        // cleared along with the trace.
        f.pauses.clear();
        EXPECT_TRUE(f.platform.Start(c.steps));
        EXPECT_TRUE(link.ParametersComplete());
        EXPECT_EQ(link.GetLastStatus(), board::RESP_ReadOK);
        f.sim.withBoard([](port::SimBoard& b) { EXPECT_FALSE(b.streaming()); });
        const auto steps = f.steps();
        const auto stopAt = std::find(steps.begin(), steps.end(), stop);
        ASSERT_NE(stopAt, steps.end());
        EXPECT_EQ(std::count(steps.begin(), steps.end(), stop), 1);
        // Everything after the single stop must match the plain sequence exactly, so the recovery
        // adds nothing beyond the stop and one repeated run.
        EXPECT_EQ(std::vector<std::string>(stopAt + 1, steps.end()), plain) << "the second run is the plain sequence";

        f.sim.clearTrace();
        f.pauses.clear();
        // A third bring-up is plain again, so the recovery leaves no state behind.
        EXPECT_TRUE(f.platform.Start(c.steps));
        EXPECT_EQ(f.steps(), plain);
    }
}

// The stop and the second run happen once: answers that stay mixed with data frames fail the bring-up.
TEST(BringUpSequence, AnswersStillMixedAfterTheStopFailTheBringUp)
{
    PlatformFixture f;
    // The device information's answer (9 bytes) comes after a data frame, in both runs; the stop's answer
    // between them is the board's own.
    const Fault mixed{Fault::Replace, 0, {0x7F, 0x06, 0x01, 0x03, 0xE9, 0x03, 0xEA, 0x03, 0xEB, 0x00, 0xFE,
                                         0x7F, 0x01, 0x80, 0x10, 0x10, 0x21, 0x03, 0x00, 0xFE}};
    // The answers are queued in the order the bring-up meets them: a mixed answer in the first
    // run, a clean answer to the stop, and a mixed answer in the second run.
    f.sim.queueAnswerFault(mixed);
    f.sim.queueAnswerFault({Fault::None});
    f.sim.queueAnswerFault(mixed);
    EXPECT_FALSE(f.platform.Start(BringUp::Screen(false, false, nullptr, nullptr)));
    EXPECT_EQ(f.platform.GetConnection()->GetLastStatus(), board::RESP_BadFrame);
    const auto steps = f.steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("Write 7F 05 FE")), 1);
    // The 7F 01 frame appears twice, once in each run, and there is no third attempt.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("Write 7F 01 FE")), 2);
}

TEST(BringUpSequence, CallbacksAreInstalled)
{
    PlatformFixture f;
    int finished = 0, first = 0;
    ASSERT_TRUE(f.platform.Start(BringUp::Screen(
        true, false, [&] { return f.platform.GetConnection()->StartMeasurement(1000); },
        [&](QDConnectionData*) { ++finished; }, [&] { ++first; })));
    // Stopping the measurement is what calls the finished callback, once.
    f.platform.GetConnection()->StopMeasurement();
    EXPECT_EQ(finished, 1);
}

TEST(BringUpSequence, ConnectRetriedAfterAPortCycle)
{
    PlatformFixture f;
    // The first connection opens the bridge but cannot set up notification: the port is cycled (5 s)
    // and the second connection succeeds.
    f.sim.failCall(SimBridge::Call::SetEventNotification, port::FT_IO_ERROR, 1, 1);
    const auto before = f.clock.nowMs();
    ASSERT_TRUE(f.platform.Start(BringUp::ShellStartUp()));
    // The stepped clock shows at least the 5000 ms that the port cycle waits.
    EXPECT_GE(f.clock.nowMs() - before, 5000);
    const auto s = f.steps();
    EXPECT_EQ(s[0], "Open 0");
    EXPECT_EQ(s[1], "CyclePort");
    // The cycle's wait appears as a single pause right after CyclePort, and before the second
    // open.
    EXPECT_EQ(s[2], "pause 5000");
    EXPECT_EQ(s[3], "Open 0");
}

TEST(BringUpSequence, FailuresEndTheBringUp)
{
    {
        PlatformFixture f; // nothing to open and nothing to cycle
        // An unplugged bridge gives nothing to open, so the bring-up fails at once.
        f.sim.unplug();
        EXPECT_FALSE(f.platform.Start(BringUp::ShellStartUp()));
    }
    {
        PlatformFixture f; // the shell's answer does not depend on reading the parameters
        // Every write fails, so the parameter read fails, yet the shell start-up still reports
        // success.
        f.sim.failCall(SimBridge::Call::Write, port::FT_IO_ERROR, -1, 0);
        EXPECT_TRUE(f.platform.Start(BringUp::ShellStartUp()));
        EXPECT_FALSE(f.platform.GetConnection()->ParametersComplete());
        // A Screen bring-up does depend on the parameters and fails on the same bridge.
        EXPECT_FALSE(f.platform.Start(BringUp::Screen(false, false, nullptr, nullptr)));
    }
    {
        PlatformFixture f(4); // five sensors cannot be configured
        f.sim.withBoard([](port::SimBoard& b) {
            auto m = b.memory();
            // Byte 41 holds the sensor count; setting it to 5 makes the sampling configuration
            // refuse.
            m[41] = 5;
            b.setMemory(m);
        });
        int starts = 0;
        // The callback would return true and raise starts to 1, so starts staying at 0 proves the
        // failure comes before the start step.
        EXPECT_FALSE(f.platform.Start(BringUp::Screen(true, false, [&] { return ++starts > 0; }, nullptr)));
        EXPECT_EQ(starts, 0);
    }
}

TEST(BringUpSequence, ShellStartUpAnswersOnTheConnectionAlone)
{
    using Call = SimBridge::Call;
    struct Case {
        const char* name;
        std::function<void(SimBridge&)> faults;
        bool answer;
        std::vector<std::string> steps;
    } cases[] = {
        {"first connect", [](SimBridge&) {}, true, {"Open 0", "read parameters"}},
        {"a failed parameter read does not count", [](SimBridge& s) { s.failCall(Call::Write, port::FT_IO_ERROR, -1); },
         true, {"Open 0", "read parameters"}},
        {"second connect after the port cycle",
         [](SimBridge& s) { s.failCall(Call::SetEventNotification, port::FT_IO_ERROR, 1, 1); }, true,
         {"Open 0", "CyclePort", "pause 5000", "Open 0", "read parameters"}},
        {"the port cycle fails",
         [](SimBridge& s) {
             s.failCall(Call::SetEventNotification, port::FT_IO_ERROR, 1, 1);
             s.failCall(Call::CyclePort, port::FT_IO_ERROR);
         },
         false, {"Open 0", "CyclePort"}},
        {"the second connect fails too",
         // the notification of both connections fails (the set-up between them does not look at its result)
         [](SimBridge& s) { s.failCall(Call::SetEventNotification, port::FT_IO_ERROR, 3, 1); }, false,
         {"Open 0", "CyclePort", "pause 5000", "Open 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        c.faults(f.sim);
        // The answer depends on connecting alone: the parameter read failing in the second case
        // does not change it.
        EXPECT_EQ(f.platform.Start(BringUp::ShellStartUp()), c.answer);
        EXPECT_EQ(f.steps(), c.steps);
    }
}

TEST(ProcessWidePlatform, ConfiguredBeforeFirstUse)
{
    // This test uses the system clock because no stepped clock is shared with a fixture here.
    auto sim = std::make_unique<SimBridge>(port::systemClock());
    SimBridge* raw = sim.get();
    CQelPlatform::Configure(std::move(sim));
    CQelPlatform* p = CQelPlatform::GetInstance();
    ASSERT_TRUE(p);
    EXPECT_EQ(CQelPlatform::GetInstance(), p);
    // Simulator hands back the same bridge object that Configure received.
    EXPECT_EQ(CQelPlatform::Simulator(), raw);
    EXPECT_EQ(p->GetParams()->SensorCount(), 0);
    EXPECT_FALSE(p->GetConnection()->HasReader());
    // Shutdown clears the process-wide instance, as the next test checks, so later tests do not
    // find it.
    CQelPlatform::Shutdown();
}

TEST(ProcessWidePlatform, ConfiguredAgainAfterShutdown)
{
    // Two rounds show that Configure works again after Shutdown, each time with the new simulator.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto sim = std::make_unique<SimBridge>(port::systemClock());
        SimBridge* raw = sim.get();
        CQelPlatform::Configure(std::move(sim));
        CQelPlatform* p = CQelPlatform::GetInstance();
        ASSERT_TRUE(p);
        EXPECT_EQ(CQelPlatform::Simulator(), raw);
        CQelPlatform::Shutdown();
        EXPECT_EQ(CQelPlatform::GetInstance(), nullptr); // gone for good until configured again
    }
}
