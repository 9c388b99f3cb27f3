// What the board link relies on from every FtDriver backend, run against each backend: stale handles,
// read time-outs, event notification, purge, queue status, waking a blocked read, EEPROM bounds and
// calls from two threads.
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "tests/support/DriverHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace port;
using testsupport::DriverHarness;

namespace {

// The simulated bridge: bytes "arrive" as a scripted answer of the board to a device-information frame.
class SimHarness final : public DriverHarness {
public:
    // A zero answer delay lets arrived bytes be read without stepping the clock, which
    // FullReadReturnsAtOnce relies on.
    SimHarness() : sim_(clock_) { sim_.setAnswerDelayMs(0); }
    FtDriver& driver() override { return sim_; }
    SteppedClock& clock() override { return clock_; }
    // The Replace fault has to be queued before the write, so that the answer to this very frame
    // is swapped for the given bytes. A failed ASSERT returns only from this helper.
    void arrive(FtHandle h, const std::vector<std::uint8_t>& bytes) override
    {
        sim_.queueAnswerFault({SimBridge::AnswerFault::Replace, 0, bytes});
        const std::uint8_t frame[] = {0x7F, 0x01, 0xFE};
        std::uint32_t written = 0;
        ASSERT_EQ(sim_.Write(h, frame, 3, &written), FT_OK);
    }
    void unplug() override { sim_.unplug(); }

private:
    // Declared before sim_, which is built with a reference to it; members are constructed in
    // declaration order.
    SteppedClock clock_;
    SimBridge sim_;
};

} // namespace

class FtDriverContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // A backend name for which no harness is made falls back to the simulated bridge.
        h_ = testsupport::makeHarness(GetParam());
        if (!h_)
            h_ = std::make_unique<SimHarness>();
        // Every test starts with one open handle. Zero stands for no handle, which TearDown relies
        // on and which the tests that close the handle themselves set.
        ASSERT_EQ(d().Open(0, &handle_), FT_OK);
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override
    {
        if (handle_)
            d().Close(handle_);
    }
    FtDriver& d() { return h_->driver(); }
    // Only the received-bytes count of GetStatus is returned. A failing status is recorded as a
    // test failure without stopping the test.
    std::uint32_t queued()
    {
        std::uint32_t rx = 0, tx = 0, ev = 0;
        EXPECT_EQ(d().GetStatus(handle_, &rx, &tx, &ev), FT_OK);
        return rx;
    }

    std::unique_ptr<DriverHarness> h_;
    FtHandle handle_ = 0;
};

TEST_P(FtDriverContract, StaleHandlesAnswerInvalidHandle)
{
    FtHandle other = 0;
    EXPECT_NE(d().Open(0, &other), FT_OK); // one user at a time
    EXPECT_EQ(other, 0u);
    ASSERT_EQ(d().Close(handle_), FT_OK);
    const FtHandle stale = handle_;
    handle_ = 0;
    std::uint8_t buf[4];
    std::uint32_t n = 0, rx = 0, tx = 0, ev = 0, modem = 0;
    FtProgramData pd;
    // Every entry point is tried with the closed handle, then Read with 0 and Write with a number
    // never handed out. A braced list is evaluated left to right, so the second Close comes
    // straight after the first.
    const FtStatus results[] = {
        d().Close(stale), d().Read(stale, buf, 4, &n), d().Write(stale, buf, 4, &n), d().ResetDevice(stale),
        d().ResetPort(stale), d().CyclePort(stale), d().SetBaudRate(stale, 9600),
        d().SetDataCharacteristics(stale, 8, 0, 0), d().SetFlowControl(stale, 0, 0, 0), d().SetChars(stale, 0, 0, 0, 0),
        d().SetDtr(stale), d().ClrDtr(stale), d().SetRts(stale), d().ClrRts(stale), d().GetModemStatus(stale, &modem),
        d().Purge(stale, 3), d().SetTimeouts(stale, 1, 1), d().SetEventNotification(stale, 1, nullptr),
        d().GetStatus(stale, &rx, &tx, &ev), d().GetQueueStatus(stale, &rx), d().EE_Read(stale, &pd),
        d().SetReadAbort(stale, true), d().Read(0, buf, 4, &n), d().Write(0xDEADBEEF, buf, 4, &n)};
    for (std::size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], FT_INVALID_HANDLE) << "call " << i;

    ASSERT_EQ(d().Open(0, &handle_), FT_OK); // a new handle, not the old number
    EXPECT_NE(handle_, stale);
}

TEST_P(FtDriverContract, CycledHandleIsStale)
{
    // Cycling the port invalidates the handle, so the test opens a new one for TearDown to close.
    ASSERT_EQ(d().CyclePort(handle_), FT_OK);
    std::uint32_t rx = 0;
    EXPECT_EQ(d().GetQueueStatus(handle_, &rx), FT_INVALID_HANDLE);
    handle_ = 0;
    ASSERT_EQ(d().Open(0, &handle_), FT_OK);
}

TEST_P(FtDriverContract, QueueStatusPurgeAndEvents)
{
    // With automatic reset, the successful wait below clears the event, so isSet() at the end
    // shows only whether the arrival after the mask was cleared signalled it.
    auto event = std::make_shared<Event>(Event::Reset::Automatic);
    ASSERT_EQ(d().SetEventNotification(handle_, FT_EVENT_RXCHAR, event), FT_OK);
    EXPECT_EQ(queued(), 0u);
    h_->arrive(handle_, {1, 2, 3, 4, 5});
    EXPECT_EQ(event->wait(1000, h_->clock()), WaitResult::Signaled);
    EXPECT_EQ(queued(), 5u);
    std::uint32_t rx = 0;
    ASSERT_EQ(d().GetQueueStatus(handle_, &rx), FT_OK);
    EXPECT_EQ(rx, 5u);

    std::uint8_t buf[8] = {};
    std::uint32_t n = 0;
    // Reading two of five bytes: buf[1] == 2 shows that bytes come out in arrival order, and three
    // stay queued.
    ASSERT_EQ(d().Read(handle_, buf, 2, &n), FT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(queued(), 3u);

    ASSERT_EQ(d().Purge(handle_, FT_PURGE_TX), FT_OK);
    EXPECT_EQ(queued(), 3u); // transmit purge leaves received bytes
    ASSERT_EQ(d().Purge(handle_, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(queued(), 0u);

    ASSERT_EQ(d().SetEventNotification(handle_, 0, nullptr), FT_OK);
    h_->arrive(handle_, {9});
    EXPECT_FALSE(event->isSet());
}

TEST_P(FtDriverContract, ReadTimeOutReturnsFewerBytes)
{
    // With a 100 ms read time-out, three bytes for a sixteen-byte read mean the read has to wait
    // out the time-out and then return the short count with FT_OK.
    ASSERT_EQ(d().SetTimeouts(handle_, 100, 100), FT_OK);
    h_->arrive(handle_, {7, 8, 9});
    std::atomic<bool> done{false};
    std::int64_t started = 0, ended = 0;
    // Starts at 99 so that a count the read never wrote cannot pass as 3.
    std::uint32_t n = 99;
    FtStatus status = FT_OTHER_ERROR;
    std::uint8_t buf[16] = {};
    std::thread reader([&] {
        started = h_->clock().nowMs();
        status = d().Read(handle_, buf, 16, &n);
        ended = h_->clock().nowMs();
        done = true;
    });
    // Step the clock until the read gives up (bounded: it must within its time-out).
    for (int i = 0; i < 100000 && !done; ++i) {
        // Each step moves the stepped clock by 1 ms and yields so the reader thread can notice it.
        // done stops the stepping as soon as the read returns.
        h_->clock().advance(1);
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[2], 9);
    // Measured on the stepped clock, so the time-out is counted in clock steps, not in real time.
    EXPECT_GE(ended - started, 100);
}

TEST_P(FtDriverContract, FullReadReturnsAtOnce)
{
    // Long time-outs make any wait visible: a read whose bytes are all queued has to return
    // without the clock moving.
    ASSERT_EQ(d().SetTimeouts(handle_, 3000, 300), FT_OK);
    h_->arrive(handle_, {1, 2, 3, 4});
    const auto before = h_->clock().nowMs();
    std::uint8_t buf[4];
    std::uint32_t n = 0;
    ASSERT_EQ(d().Read(handle_, buf, 4, &n), FT_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(h_->clock().nowMs(), before);
}

TEST_P(FtDriverContract, BlockedReadCanBeWoken)
{
    ASSERT_EQ(d().SetTimeouts(handle_, 0, 0), FT_OK); // no time limit at all
    auto result = std::async(std::launch::async, [&] {
        std::uint8_t buf[32];
        std::uint32_t n = 99;
        const FtStatus s = d().Read(handle_, buf, 32, &n);
        return std::make_pair(s, n);
    });
    // The abort may land before the read has even started. Since reads do not wait while the abort
    // is on, the result is the same either way.
    ASSERT_EQ(d().SetReadAbort(handle_, true), FT_OK);
    // A real ten-second bound keeps a read that never wakes from hanging the whole run.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [s, n] = result.get();
    EXPECT_EQ(s, FT_OK);
    EXPECT_EQ(n, 0u);
    // While the abort is on, reads do not wait; off again, bytes are read normally.
    std::uint8_t buf[2];
    std::uint32_t got = 9;
    EXPECT_EQ(d().Read(handle_, buf, 2, &got), FT_OK);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(d().SetReadAbort(handle_, false), FT_OK);
    h_->arrive(handle_, {5, 6});
    EXPECT_EQ(d().Read(handle_, buf, 2, &got), FT_OK);
    EXPECT_EQ(got, 2u);
}

TEST_P(FtDriverContract, CloseWakesABlockedRead)
{
    ASSERT_EQ(d().SetTimeouts(handle_, 0, 0), FT_OK);
    auto result = std::async(std::launch::async, [&] {
        std::uint8_t buf[32];
        std::uint32_t n = 0;
        return d().Read(handle_, buf, 32, &n);
    });
    // Closing is allowed while another thread reads; the read ends with a failure, not a crash.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        d().Close(handle_);
        if (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            break;
    }
    EXPECT_NE(result.get(), FT_OK);
    handle_ = 0;
}

TEST_P(FtDriverContract, EepromTextsStayInTheirBuffers)
{
    char small[4];
    // With size 0 the serial-number buffer must not be touched at all; guard[0] shows whether it
    // was.
    char guard[4] = {'x', 'x', 'x', 'x'};
    char big[64];
    FtProgramData pd;
    pd.Manufacturer = small;
    pd.ManufacturerSize = sizeof small;
    pd.Description = big;
    pd.DescriptionSize = sizeof big;
    pd.SerialNumber = guard;
    pd.SerialNumberSize = 0; // skipped
    ASSERT_EQ(d().EE_Read(handle_, &pd), FT_OK);
    // A four-byte buffer still has to hold a terminated string, however long the manufacturer text
    // is.
    EXPECT_LT(std::strlen(small), sizeof small);
    EXPECT_GT(std::strlen(big), 0u);
    EXPECT_EQ(guard[0], 'x');
    EXPECT_EQ(d().EE_Read(handle_, nullptr), FT_INVALID_PARAMETER);
}

TEST_P(FtDriverContract, ModemStatusAndLineSettings)
{
    std::uint32_t modem = 0;
    ASSERT_EQ(d().GetModemStatus(handle_, &modem), FT_OK);
    EXPECT_EQ(modem & (FT_MODEM_CTS | FT_MODEM_DSR), FT_MODEM_CTS | FT_MODEM_DSR);
    EXPECT_EQ(d().SetBaudRate(handle_, 921600), FT_OK);
    EXPECT_EQ(d().SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    EXPECT_EQ(d().SetFlowControl(handle_, FT_FLOW_NONE, 0, 0), FT_OK);
    EXPECT_EQ(d().SetDtr(handle_), FT_OK);
    EXPECT_EQ(d().SetRts(handle_), FT_OK);
    EXPECT_EQ(d().ResetDevice(handle_), FT_OK);
}

TEST_P(FtDriverContract, UnpluggedBridgeAnswersIoErrorAndCannotBeOpened)
{
    ASSERT_EQ(d().SetTimeouts(handle_, 0, 0), FT_OK);
    auto blocked = std::async(std::launch::async, [&] {
        std::uint8_t buf[8];
        std::uint32_t n = 0;
        return d().Read(handle_, buf, 8, &n);
    });
    // Unplugging has to end even a read with no time limit, and that read reports FT_IO_ERROR.
    h_->unplug();
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(blocked.get(), FT_IO_ERROR);
    std::uint32_t rx = 0, tx = 0, ev = 0;
    // The handle stays in place after the unplug but answers FT_IO_ERROR; only Open reports the
    // device as missing.
    EXPECT_EQ(d().GetStatus(handle_, &rx, &tx, &ev), FT_IO_ERROR);
    std::uint8_t frame[] = {0x7F, 0x01, 0xFE};
    EXPECT_EQ(d().Write(handle_, frame, 3, &rx), FT_IO_ERROR);
    FtHandle other = 0;
    EXPECT_EQ(d().Open(0, &other), FT_DEVICE_NOT_FOUND);
}

TEST_P(FtDriverContract, TwoThreadsAtOnce)
{
    ASSERT_EQ(d().SetTimeouts(handle_, 0, 0), FT_OK);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::uint8_t buf[3];
        std::uint32_t n = 0;
        // Results are ignored. The test only needs concurrent reads, arrivals, status queries and
        // purges to finish without a crash or a hang.
        while (!stop)
            d().Read(handle_, buf, 3, &n);
    });
    for (int i = 0; i < 200; ++i) {
        h_->arrive(handle_, {1, 2, 3});
        std::uint32_t rx = 0, tx = 0, ev = 0;
        d().GetStatus(handle_, &rx, &tx, &ev);
        d().Purge(handle_, FT_PURGE_RX);
    }
    // stop is set before the abort, so the reader leaves its loop once it is woken from a read
    // with no limit. While the abort is on, any further read returns at once. The abort is cleared
    // only after the join, when no read can still be running.
    stop = true;
    d().SetReadAbort(handle_, true);
    reader.join();
    d().SetReadAbort(handle_, false);
}

// There is one instance per harness name, and the name also becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Backends, FtDriverContract, ::testing::ValuesIn(testsupport::harnessNames()),
                         [](const auto& info) { return info.param; });
