// Measurements: ring sizes, the reader thread over the simulated board, the end at the target with the
// finished callback on the main thread, silent stops, callbacks, teardown mid-read, and a stress run.
#include "tests/support/BoardFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace board;
using port::SimBridge;
using testsupport::eventually;
using testsupport::FrameCounter;
using testsupport::LinkFixture;

namespace {

// Raw value of channel ch for sample k: 1000 ch + k (wrapping in 16 bits).
std::array<std::uint16_t, 4> indexedSamples(std::uint64_t k)
{
    return {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(1000 + k), static_cast<std::uint16_t>(2000 + k),
            static_cast<std::uint16_t>(3000 + k)};
}

struct Measurement : LinkFixture {
    explicit Measurement(MainThreadHandoff* handoff = nullptr) : LinkFixture(4, handoff)
    {
        sim.withBoard([](port::SimBoard& b) { b.setSampleSource(indexedSamples); });
        EXPECT_TRUE(link.Connect());
    }
    // Steps the clock frame by frame until the reader has decoded frames frames in all.
    void stepFrames(FrameCounter& counter, int frames)
    {
        const int target = counter.frames() + frames;
        for (int i = counter.frames(); i < target; ++i) {
            clock.advance(20);
            ASSERT_TRUE(counter.waitFor(i + 1));
        }
    }
};

} // namespace

TEST(Measurements, RingSizesFollowTheDuration)
{
    Measurement m;
    ASSERT_TRUE(m.configure(15));
    struct Case {
        std::uint32_t duration, ring;
    } cases[] = {{0, 50000}, {120000, 6040}, {2000, 140}, {1000, 90}, {1500, 90}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m.link.StartMeasurement(c.duration));
        EXPECT_EQ(m.link.Data().RingSize(), c.ring) << c.duration;
        EXPECT_TRUE(m.link.StopStreaming());
    }
    m.link.ResizeBuffers(3);
    EXPECT_EQ(m.link.Data().RingSize(), 3u);
}

TEST(Measurements, NewestSampleFollowsTheStream)
{
    Measurement m;
    FrameCounter frames;
    ASSERT_TRUE(m.configure(15, 2));
    ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
    int firstFrames = 0;
    std::thread::id firstFrameThread;
    ASSERT_TRUE(m.link.SetFirstFrameCallback([&] {
        ++firstFrames;
        firstFrameThread = std::this_thread::get_id();
    }));
    ASSERT_TRUE(m.link.StartMeasurement(0));
    std::uint32_t ms = 0;
    std::uint16_t v[4];
    EXPECT_FALSE(m.link.GetLastMeasurement(ms, v)); // nothing before the first frame
    m.clock.advance(40);                              // one frame of two samples every 40 ms
    ASSERT_TRUE(frames.waitFor(1));
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
    EXPECT_EQ(ms, 20u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[3], 3001);
    for (int i = 2; i <= 5; ++i) {
        m.clock.advance(40);
        ASSERT_TRUE(frames.waitFor(i));
    }
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
    EXPECT_EQ(ms, 180u);
    EXPECT_EQ(v[2], 2009);
    EXPECT_EQ(firstFrames, 1);
    EXPECT_NE(firstFrameThread, std::this_thread::get_id()); // it runs on the reader thread

    // Callbacks cannot change while the stream runs.
    EXPECT_FALSE(m.link.SetFrameCallback(nullptr));
    EXPECT_FALSE(m.link.SetFirstFrameCallback(nullptr));
    m.clock.advance(40);
    ASSERT_TRUE(frames.waitFor(6)); // the old one still runs
    EXPECT_TRUE(m.link.SetFinishedCallback(nullptr));
}

TEST(Measurements, TimedMeasurementEndsAtItsTargetWithTheFinishedCallbackOnceOnTheMainThread)
{
    QueuedHandoff handoff;
    Measurement m(&handoff);
    ASSERT_TRUE(m.configure(15));
    std::atomic<int> finished{0};
    std::thread::id finishedThread;
    std::int32_t indexAtFinish = -2;
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData* d) {
        finishedThread = std::this_thread::get_id();
        indexAtFinish = d->WriteIndex();
        ++finished;
    }));
    ASSERT_TRUE(m.link.StartMeasurement(2000));
    EXPECT_EQ(m.link.Data().RingSize(), 140u);
    m.clock.advance(20 * 110); // more frames than the measurement needs
    handoff.waitDraining([&] { return finished.load() > 0; });
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(finishedThread, std::this_thread::get_id());
    EXPECT_EQ(indexAtFinish, 100);
    EXPECT_FALSE(m.link.Data().readGate.IsOpen());
    m.clock.advance(200);
    handoff.drain();
    EXPECT_EQ(finished.load(), 1);
    std::uint32_t ms;
    std::uint16_t v[4];
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v)); // the last sample set stays
    EXPECT_EQ(ms, 2000u);
    EXPECT_EQ(v[1], 1100);
}

TEST(Measurements, LongMeasurementEndsBeforeTheRingWraps)
{
    QueuedHandoff handoff;
    Measurement m(&handoff);
    ASSERT_TRUE(m.configure(7));
    std::atomic<int> finished{0};
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    ASSERT_TRUE(m.link.StartMeasurement(120000));
    EXPECT_EQ(m.link.Data().RingSize(), 6040u);
    m.clock.advance(20 * 6010);
    handoff.waitDraining([&] { return finished.load() > 0; });
    EXPECT_EQ(m.link.Data().WriteIndex(), 6000);
}

TEST(Measurements, InactiveChannelKeepsAnEarlierMeasurementsValues)
{
    QueuedHandoff handoff;
    Measurement m(&handoff);
    std::atomic<int> finished{0};
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    // A fresh link with three channels: channel 3 reads 0.
    FrameCounter frames;
    ASSERT_TRUE(m.configure(7));
    ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
    ASSERT_TRUE(m.link.StartMeasurement(2000));
    m.clock.advance(20);
    handoff.waitDraining([&] { return frames.frames() >= 1; });
    std::uint32_t ms;
    std::uint16_t v[4];
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
    EXPECT_EQ(v[3], 0);
    m.link.StopMeasurement();
    finished = 0;

    // Four channels for 2 s, then three channels for as long: channel 3 shows the earlier value.
    ASSERT_TRUE(m.configure(15));
    ASSERT_TRUE(m.link.SetFrameCallback(nullptr));
    ASSERT_TRUE(m.link.StartMeasurement(2000));
    m.clock.advance(20 * 105);
    handoff.waitDraining([&] { return finished.load() > 0; });
    ASSERT_TRUE(m.configure(7));
    ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
    const int before = frames.frames();
    ASSERT_TRUE(m.link.StartMeasurement(2000));
    m.clock.advance(20);
    handoff.waitDraining([&] { return frames.frames() > before; });
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[3], 3000); // index 0 of the four-channel measurement
}

TEST(Measurements, ShortReadOrWrongTypeStopsSilently)
{
    for (bool stall : {true, false}) {
        Measurement m;
        FrameCounter frames;
        int finished = 0;
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
        ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.stepFrames(frames, 3);
        if (stall)
            m.sim.stallStream(true); // the read runs into its 3000 ms time-out with nothing
        else
            m.sim.dropStreamBytes(1); // the next frame comes one byte short: the one after is misread
        const std::int32_t status = m.link.GetLastStatus();
        ASSERT_TRUE(eventually([&] {
            m.clock.advance(20);
            return !m.link.Data().readGate.IsOpen();
        })) << stall;
        EXPECT_EQ(m.link.GetLastStatus(), status);
        EXPECT_EQ(finished, 0);
        if (!stall)
            EXPECT_NE(m.link.Data().lastFrameType.load(), kDataFrameType);
        const std::int32_t index = m.link.Data().WriteIndex();
        m.clock.advance(200);
        EXPECT_EQ(m.link.Data().WriteIndex(), index); // nothing more is read until the next start
        std::uint32_t ms;
        std::uint16_t v[4];
        EXPECT_TRUE(m.link.GetLastMeasurement(ms, v));
        m.sim.clearFaults();
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.stepFrames(frames, 1);
    }
}

TEST(Measurements, StopMeasurementRunsTheFinishedCallback)
{
    Measurement m;
    int finished = 0;
    ASSERT_TRUE(m.configure(15));
    m.link.StopMeasurement(); // no callback set
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    m.link.StopMeasurement();
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(m.link.SetFinishedCallback(nullptr));
    m.link.StopMeasurement();
    EXPECT_EQ(finished, 1);

    LinkFixture unconnected;
    EXPECT_FALSE(unconnected.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    EXPECT_FALSE(unconnected.link.SetFrameCallback(nullptr));
    EXPECT_FALSE(unconnected.link.SetFirstFrameCallback(nullptr));
}

TEST(Measurements, DestroyingTheLinkMidReadReturns)
{
    {
        Measurement m;
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.sim.stallStream(true); // the reader sits in a read with nothing coming
    }
    {
        // The reader waits for the main thread to take a frame callback while the link goes.
        QueuedHandoff handoff;
        Measurement m(&handoff);
        std::atomic<bool> handedOver{false};
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFrameCallback([&](QDConnectionData*) { handedOver = true; }));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.clock.advance(20);
        ASSERT_TRUE(eventually([&] { return m.link.Data().WriteIndex() == 0; }));
    }
}

TEST(Measurements, CommandWhileTheReaderWaitsForTheMainThread)
{
    QueuedHandoff handoff;
    Measurement m(&handoff);
    std::atomic<int> calls{0};
    ASSERT_TRUE(m.configure(15));
    ASSERT_TRUE(m.link.SetFrameCallback([&](QDConnectionData*) { ++calls; }));
    ASSERT_TRUE(m.link.StartMeasurement(0));
    m.clock.advance(20);
    ASSERT_TRUE(eventually([&] { return m.link.Data().WriteIndex() == 0; }));
    // The reader now waits in the handover; a command must not wait for it.
    EXPECT_TRUE(m.link.StopStreaming());
    EXPECT_TRUE(m.link.ReadDeviceInfo());
    handoff.waitDraining([&] { return calls.load() == 1; });
    EXPECT_FALSE(m.link.Data().readGate.IsOpen());
}

TEST(Measurements, FinishedCallbackThatReconnectsDoesNotWaitForItsOwnReader)
{
    // A screen whose restart fails reconnects from inside the finished callback, which the reader thread
    // handed over and waits for.
    for (bool queued : {true, false}) {
        QueuedHandoff queuedHandoff;
        Measurement m(queued ? static_cast<MainThreadHandoff*>(&queuedHandoff) : nullptr);
        MainThreadHandoff& handoff = queued ? static_cast<MainThreadHandoff&>(queuedHandoff) : m.direct;
        std::atomic<int> finished{0};
        std::atomic<bool> reconnected{false};
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) {
            if (++finished == 1)
                reconnected = m.link.Connect() && m.configure(15) && m.link.StartMeasurement(0);
        }));
        ASSERT_TRUE(m.link.StartMeasurement(1000));
        m.clock.advance(20 * 55);
        handoff.waitDraining([&] { return finished.load() > 0; });
        ASSERT_TRUE(eventually([&] { return reconnected.load(); })) << queued;
        EXPECT_EQ(m.sim.openHandles(), 1);
        // The new reader streams; the old one is gone.
        const std::int32_t before = m.link.Data().WriteIndex();
        m.clock.advance(20 * 3);
        ASSERT_TRUE(eventually([&] { return m.link.Data().WriteIndex() > before; })) << queued;
        EXPECT_EQ(finished.load(), 1);
    }
}

TEST(Measurements, StressStartStopAndCommandsWhilePolling)
{
    QueuedHandoff handoff;
    Measurement m(&handoff);
    ASSERT_TRUE(m.configure(15, 3));
    std::atomic<int> finished{0}, frames{0};
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    ASSERT_TRUE(m.link.SetFrameCallback([&](QDConnectionData*) { ++frames; }));
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            m.clock.advance(1);
            std::this_thread::yield();
        }
    });
    std::atomic<long> polls{0};
    std::thread poller([&] {
        std::uint32_t ms;
        std::uint16_t v[4];
        while (!stop) {
            m.link.GetLastMeasurement(ms, v);
            ++polls;
        }
    });
    for (int i = 0; i < 500; ++i) {
        m.link.StartMeasurement(i % 3 == 0 ? 1000 : 0);
        handoff.drain();
        switch (i % 4) {
        case 0: m.link.ReadDeviceInfo(); break;
        case 1: m.link.Zero(); break;
        case 2: m.link.ReadChannelStatus(); break;
        default: break;
        }
        handoff.drain();
        m.link.StopMeasurement();
        handoff.drain();
    }
    stop = true;
    ticker.join();
    poller.join();
    handoff.drain();
    EXPECT_GT(polls.load(), 0);
    EXPECT_GE(finished.load(), 500); // every stop runs it; target ends add more
}

TEST(Measurements, ReadDoneOfAnEarlierMeasurementDoesNotStopARestart)
{
    // The reader hands the end of a timed measurement to the main thread; before the main thread runs
    // it, a restart begins a new measurement. The handed-over end belongs to the old one.
    QueuedHandoff handoff;
    Measurement m(&handoff);
    ASSERT_TRUE(m.configure(15));
    std::atomic<int> finished{0};
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    ASSERT_TRUE(m.link.StartMeasurement(1000));
    m.clock.advance(20 * 51);
    ASSERT_TRUE(eventually([&] { return port::MainThreadInvoker::instance().pendingCount() == 1; }));
    EXPECT_EQ(m.link.Data().WriteIndex(), 50);

    ASSERT_TRUE(m.link.StartMeasurement(2000)); // the restart, ahead of the queued end
    EXPECT_EQ(handoff.drain(), 1);               // the old end runs now
    EXPECT_EQ(finished.load(), 0);
    EXPECT_TRUE(m.link.Data().readGate.IsOpen()) << "the restarted measurement was stopped";

    // The new measurement runs to its own end, once.
    m.clock.advance(20 * 101);
    handoff.waitDraining([&] { return finished.load() > 0; });
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(m.link.Data().WriteIndex(), 100);
}

TEST(Measurements, TimedMeasurementWithFullFramesEndsAtItsTarget)
{
    // The board may pack up to 63 samples into a frame: the frame that reaches the target may run 62
    // samples past it, and the ring must hold them without wrapping.
    struct Case {
        std::uint32_t duration;
        int samplesPerFrame;
        std::int32_t endIndex; // last sample of the frame that reaches the target
    } cases[] = {{4000, 63, 251}, {2000, 63, 125}, {1000, 40, 79}, {120000, 63, 6047}, {3000, 1, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " ms, " + std::to_string(c.samplesPerFrame) + " per frame");
        Measurement m;
        ASSERT_TRUE(m.configure(15, c.samplesPerFrame));
        std::atomic<int> finished{0};
        ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
        ASSERT_TRUE(m.link.StartMeasurement(c.duration));
        EXPECT_GT(m.link.Data().RingSize(), static_cast<std::uint32_t>(c.endIndex));
        const int frames = (c.endIndex + 1) / c.samplesPerFrame;
        m.clock.advance(20LL * c.samplesPerFrame * frames);
        ASSERT_TRUE(eventually([&] { return finished.load() > 0; }, std::chrono::seconds(3)));
        EXPECT_EQ(m.link.Data().WriteIndex(), c.endIndex);
        std::uint32_t ms = 0;
        std::uint16_t v[4];
        ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
        EXPECT_GE(ms, c.duration);
        EXPECT_EQ(v[1], static_cast<std::uint16_t>(1000 + c.endIndex));
    }
}

TEST(Measurements, AbsurdDurationIsRefusedWithAClearStatus)
{
    Measurement m;
    // A rate the configuration allows makes duration x rate overflow 32 bits.
    m.sim.withBoard([](port::SimBoard& b) { b.setSamplesPerFrame(1); });
    std::uint16_t rate = 65535;
    ASSERT_TRUE(m.link.SendConfig(rate, 15, 0, 8));
    const std::uint32_t ringBefore = m.link.Data().RingSize();
    struct Case {
        const char* name;
        std::uint32_t duration;
    } cases[] = {{"duration x rate is 2^32 - 1", 65537000u}, {"the longest duration", 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(m.link.StartMeasurement(c.duration));
        EXPECT_EQ(m.link.GetLastStatus(), RESP_DurationTooLong);
        EXPECT_EQ(m.link.GetLastStatusText(), "RESP_DurationTooLong");
        EXPECT_EQ(m.link.Data().RingSize(), ringBefore);
        EXPECT_FALSE(m.link.Data().readGate.IsOpen());
    }
    // At the system's rate: the longest duration is refused, a sensible one still starts.
    ASSERT_TRUE(m.configure(15));
    ASSERT_FALSE(m.link.StartMeasurement(0xFFFFFFFFu));
    EXPECT_EQ(m.link.GetLastStatus(), RESP_DurationTooLong);
    EXPECT_TRUE(m.link.StartMeasurement(600000));
    EXPECT_EQ(m.link.Data().RingSize(), 30040u);
}

TEST(Measurements, FailingStartKeepsTheNewRingsAndTargetAndClearsDataReady)
{
    struct Case {
        const char* name;
        std::function<void(SimBridge&)> fault;
        std::int32_t status;
    } cases[] = {
        {"queue poll fails", [](SimBridge& s) { s.failCall(SimBridge::Call::GetStatus, port::FT_IO_ERROR); },
         port::FT_IO_ERROR + kDriverStatusBase},
        {"bad answer", [](SimBridge& s) { s.queueAnswerFault({SimBridge::AnswerFault::CorruptStart}); }, RESP_BadFrame},
        {"frame not written whole", [](SimBridge& s) { s.limitNextWrite(2); }, RESP_WriteFail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Measurement m;
        FrameCounter frames;
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.stepFrames(frames, 2);
        ASSERT_TRUE(m.link.StopStreaming()); // the board quiet again; the data-ready flag still set
        c.fault(m.sim);
        EXPECT_FALSE(m.link.StartMeasurement(3000));
        EXPECT_EQ(m.link.GetLastStatus(), c.status);
        QDConnectionData& d = m.link.Data();
        EXPECT_EQ(d.RingSize(), 190u);
        std::lock_guard<Mutex> lock(d);
        EXPECT_EQ(d.sampleTarget, 3000u);
        EXPECT_EQ(d.dataReady, 0);
        EXPECT_FALSE(d.readGate.IsOpen());
    }
}

TEST(Measurements, OpenEndedMeasurementNeverFinishes)
{
    Measurement m;
    FrameCounter frames;
    std::atomic<int> finished{0};
    ASSERT_TRUE(m.configure(15, 50));
    ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
    ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
    ASSERT_TRUE(m.link.StartMeasurement(0));
    EXPECT_EQ(m.link.Data().RingSize(), 50000u);
    // 1020 frames of 50 samples: 51000 samples, past the ring's end.
    m.clock.advance(1000LL * 1020);
    ASSERT_TRUE(frames.waitFor(1020));
    EXPECT_EQ(m.link.Data().WriteIndex(), 999);
    EXPECT_EQ(finished.load(), 0);
    EXPECT_TRUE(m.link.Data().readGate.IsOpen());
    std::uint32_t ms = 0;
    std::uint16_t v[4];
    ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
    EXPECT_EQ(ms, 19980u); // the elapsed time restarted with the ring
}

TEST(Measurements, FramesOfAnotherTypeEndTheStreamThroughTheReader)
{
    for (std::uint8_t type : {std::uint8_t{5}, std::uint8_t{0x86}}) {
        SCOPED_TRACE(static_cast<int>(type));
        Measurement m;
        FrameCounter frames;
        int finished = 0;
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
        ASSERT_TRUE(m.link.SetFinishedCallback([&](QDConnectionData*) { ++finished; }));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.stepFrames(frames, 2);
        m.sim.setNextFrameType(type);
        m.clock.advance(20);
        ASSERT_TRUE(eventually([&] { return !m.link.Data().readGate.IsOpen(); }));
        EXPECT_EQ(m.link.Data().lastFrameType.load(), type);
        EXPECT_EQ(m.link.Data().WriteIndex(), 1); // the refused frame added nothing
        m.clock.advance(100);
        EXPECT_EQ(m.link.Data().WriteIndex(), 1);
        EXPECT_EQ(frames.frames(), 2);
        EXPECT_EQ(finished, 0);
    }
}

TEST(Measurements, ReadsOutOfStepWithTheStreamAreNotTakenForDataFrames)
{
    // Bytes lost on the line put every later read that many bytes late: it starts inside a frame, and its
    // type byte is whatever byte of the frame comes next. Here two bytes are lost, so the type byte of the
    // late reads is the high byte of channel 0, which is 6 (1600 counts), the data type. Such reads must
    // not land in the rings: their values would belong to other channels (a wrong centre of pressure,
    // wrong zero offsets written to the board).
    const std::array<std::uint16_t, 4> truth{0x0640, 0x1111, 0x2222, 0x3333};
    for (int lost : {1, 2}) {
        SCOPED_TRACE(std::to_string(lost) + " bytes lost");
        Measurement m;
        m.sim.withBoard([&](port::SimBoard& b) { b.setSampleSource([&](std::uint64_t) { return truth; }); });
        FrameCounter frames;
        ASSERT_TRUE(m.configure(15));
        ASSERT_TRUE(m.link.SetFrameCallback(frames.callback()));
        ASSERT_TRUE(m.link.StartMeasurement(0));
        m.stepFrames(frames, 2);
        m.sim.dropStreamBytes(lost); // the next frame's last bytes (check and end byte) never arrive
        m.clock.advance(20);         // the short frame: the reader waits for the rest of its read
        for (int i = 0; i < 10 && m.link.Data().readGate.IsOpen(); ++i) {
            const int before = frames.frames();
            m.clock.advance(20);
            ASSERT_TRUE(eventually([&] { return frames.frames() > before || !m.link.Data().readGate.IsOpen(); }));
            std::uint32_t ms = 0;
            std::uint16_t v[4];
            ASSERT_TRUE(m.link.GetLastMeasurement(ms, v));
            EXPECT_EQ(std::vector<std::uint16_t>(v, v + 4), std::vector<std::uint16_t>(truth.begin(), truth.end()))
                << "after " << frames.frames() << " frames";
        }
        EXPECT_FALSE(m.link.Data().readGate.IsOpen()); // the stream ends, as after any undecodable frame
    }
}
