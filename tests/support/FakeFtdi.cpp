/*
 * Implements the fake libftdi calls and the bus state they share. Every FakeFtdiApi made by the
 * factory refers to one FakeFtdiBus. Each call takes the bus mutex and appends its text to the
 * call log. It answers 0, or the code set by failCall for its name, or a fixed negative code once
 * the bridge is unplugged. Bytes sent by the test wait in a queue that readData drains. One
 * condition variable wakes the driver's wait for data, send's wait for the pump, and
 * pumpSettledAfter. A streamed chunk repeats on every read until purgeRx clears it.
 */
#include "tests/support/FakeFtdi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace testsupport {

class FakeFtdiApi final : public port::FtdiApi {
public:
    explicit FakeFtdiApi(FakeFtdiBus& bus) : bus_(bus) {}

    int open(int vendor, int product, int index) override
    {
        char buf[48];
        // Vendor and product are logged as four hex digits each, then the index: vendor 0x1234,
        // product 0x5678, index 0 gives "open 1234:5678 0".
        std::snprintf(buf, sizeof buf, "open %04x:%04x %d", vendor, product, index);
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        bus_.calls_.push_back(buf);
        // A missing bridge or any index but 0 fails before permission is checked, so the bus holds
        // one device. A failCall entry for "open" applies only after both checks pass.
        if (!bus_.present_ || index != 0)
            return -3;
        if (bus_.denied_)
            return -4;
        return bus_.result("open");
    }
    void close() override { record("close"); }
    int readData(std::uint8_t* buffer, int size) override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        // Every read counts, even a failing one, and wakes send and pumpSettledAfter, which
        // compare the count against drainedAt_ or an earlier count.
        ++bus_.reads_;
        bus_.cv_.notify_all();
        if (!bus_.present_)
            return -666;
        int n = 0;
        // Streamed bytes are served only while no sent bytes wait. They are copied without being
        // removed, so each read returns the same chunk again, cut to size.
        if (bus_.fromDevice_.empty() && !bus_.stream_.empty()) {
            n = std::min(size, static_cast<int>(bus_.stream_.size()));
            std::copy_n(bus_.stream_.begin(), n, buffer);
            return n;
        }
        while (n < size && !bus_.fromDevice_.empty()) {
            buffer[n++] = bus_.fromDevice_.front();
            bus_.fromDevice_.pop_front();
        }
        // Marks the last read that delivered queued bytes; send returns only after a later read,
        // by which time the pump has stored them.
        if (n)
            bus_.drainedAt_ = bus_.reads_;
        return n;
    }
    int writeData(const std::uint8_t* buffer, int size) override
    {
        std::string s = "write";
        char b[4];
        for (int i = 0; i < size; ++i) {
            // Each byte becomes a space and two uppercase hex digits, so writing 0x01 0xAB logs
            // "write 01 AB".
            std::snprintf(b, sizeof b, " %02X", buffer[i]);
            s += b;
        }
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        bus_.calls_.push_back(s);
        if (!bus_.present_)
            return -666;
        const int rc = bus_.result("writeData");
        // A failCall entry for "writeData" returns its code; otherwise the whole buffer counts as
        // written.
        return rc < 0 ? rc : size;
    }
    int setBaudrate(int baud) override { return record("setBaudrate " + std::to_string(baud)); }
    int setLineProperty(int bits, int stop, int parity) override
    {
        return record("setLineProperty " + std::to_string(bits) + " " + std::to_string(stop) + " " + std::to_string(parity));
    }
    int setFlowControl(int flow) override { return record("setFlowControl " + std::to_string(flow)); }
    int setFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) override
    {
        return record("setFlowControlXonXoff " + std::to_string(xon) + " " + std::to_string(xoff));
    }
    int setDtr(int state) override { return record("setDtr " + std::to_string(state)); }
    int setRts(int state) override { return record("setRts " + std::to_string(state)); }
    int pollModemStatus(std::uint16_t* status) override
    {
        *status = 0x6031; // CTS, DSR, low nibble unused; line status above
        return record("pollModemStatus");
    }
    int setLatencyTimer(std::uint8_t ms) override { return record("setLatencyTimer " + std::to_string(ms)); }
    int setEventChar(std::uint8_t ch, std::uint8_t en) override
    {
        return record("setEventChar " + std::to_string(ch) + " " + std::to_string(en));
    }
    int setErrorChar(std::uint8_t ch, std::uint8_t en) override
    {
        return record("setErrorChar " + std::to_string(ch) + " " + std::to_string(en));
    }
    int purgeRx() override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        // Logged and looked up in failures under the name tciflush. The queue and the stream are
        // dropped even when the call fails or the bridge is gone, which ends a streamUntilFlush.
        bus_.calls_.push_back("tciflush");
        bus_.fromDevice_.clear();
        bus_.stream_.clear();
        return bus_.present_ ? bus_.result("tciflush") : -666;
    }
    // These calls are logged as tcoflush and usbReset, not by their method names, and failCall
    // must use those names.
    int purgeTx() override { return record("tcoflush"); }
    int resetDevice() override { return record("usbReset"); }
    int resetPort() override { return record("resetPort"); }
    int getStrings(char* m, int ml, char* d, int dl, char* s, int sl) override
    {
        // Strings are copied only when the call succeeds, so a failed call leaves the caller's
        // buffers untouched.
        const int rc = record("getStrings");
        if (rc < 0)
            return rc;
        port::copyBounded(m, ml, "FTDI");
        port::copyBounded(d, dl, "FT232R USB UART for a rather long description text of the bridge");
        port::copyBounded(s, sl, "FTA1B2C3");
        return 0;
    }
    void waitForData() override
    {
        std::unique_lock<std::mutex> lock(bus_.mutex_);
        // Marks the pump idle for pumpSettledAfter. The wait ends at once, or later, on a cancel,
        // an unplug, or bytes queued or streamed.
        bus_.pumpIdle_ = true;
        bus_.cv_.notify_all();
        bus_.cv_.wait(lock, [&] {
            return cancelled_ || !bus_.present_ || !bus_.fromDevice_.empty() || !bus_.stream_.empty();
        });
        bus_.pumpIdle_ = false;
    }
    void cancelWait() override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        // Never reset, so every later waitForData on this object returns at once.
        cancelled_ = true;
        bus_.cv_.notify_all();
    }

private:
    int record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        bus_.calls_.push_back(call);
        if (!bus_.present_)
            return -666;
        // The failure key is the text up to the first space, so "setBaudrate 9600" matches
        // failCall("setBaudrate", rc). A call without a space matches its whole text.
        return bus_.result(call.substr(0, call.find(' ')));
    }

    FakeFtdiBus& bus_;
    bool cancelled_ = false; // guarded by the bus mutex
};

int FakeFtdiBus::result(const std::string& call)
{
    // Calls without an entry succeed with 0.
    auto it = failures_.find(call);
    return it == failures_.end() ? 0 : it->second;
}

void FakeFtdiBus::send(const std::vector<std::uint8_t>& bytes)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // New bytes go after any still queued, and the notify wakes a pump blocked in waitForData.
    // After 10 s send returns even if bytes remain.
    fromDevice_.insert(fromDevice_.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
    // Taken once a read after the one that drained them has run: the pump stored them in between.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return fromDevice_.empty() && reads_ > drainedAt_; });
}

void FakeFtdiBus::streamUntilFlush(const std::vector<std::uint8_t>& chunk)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier chunk; an empty chunk stops the stream.
    stream_ = chunk;
    cv_.notify_all();
}

std::uint64_t FakeFtdiBus::reads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

bool FakeFtdiBus::pumpSettledAfter(std::uint64_t reads)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when the pump already sits in waitForData; false only if neither condition
    // holds within 10 s.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ > reads || pumpIdle_; });
}

void FakeFtdiBus::unplug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes a waiting pump. From then on calls answer a negative code, and reads return it before
    // touching queued bytes.
    present_ = false;
    cv_.notify_all();
}

void FakeFtdiBus::plugIn()
{
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = true;
}

void FakeFtdiBus::denyPermission(bool deny)
{
    std::lock_guard<std::mutex> lock(mutex_);
    denied_ = deny;
}

void FakeFtdiBus::failCall(const std::string& call, int rc)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero removes the entry, so the call succeeds again.
    if (rc == 0)
        failures_.erase(call);
    else
        failures_[call] = rc;
}

std::vector<std::string> FakeFtdiBus::calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeFtdiBus::clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

port::FtdiApiFactory FakeFtdiBus::factory()
{
    // Each factory call makes a new FakeFtdiApi that refers to this bus, so the bus must outlive
    // every object the factory hands out.
    return [this] { return std::make_unique<FakeFtdiApi>(*this); };
}

} // namespace testsupport
