#pragma once
// A fake of the libftdi calls behind FtdiDriver: one USB bus with at most one bridge. The test makes the
// bridge send bytes, pulls the plug or denies permission, and reads back the calls made.
#include "port/FtdiDriver.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class FakeFtdiBus {
public:
    // Bytes the bridge sends to the host; returns once the driver's pump has taken them into its queue.
    void send(const std::vector<std::uint8_t>& bytes);
    // From now on every read of the bridge delivers chunk (a board that streams), until the host flushes
    // the bridge's receive side (tciflush): the bytes the host sees after a purge must all be new.
    void streamUntilFlush(const std::vector<std::uint8_t>& chunk);
    // How many times the driver has read the bridge so far.
    std::uint64_t reads();
    // Waits until the driver's pump has finished whatever it read before: it read the bridge again after
    // reads, or it sits idle waiting for bytes. False after 10 s.
    bool pumpSettledAfter(std::uint64_t reads);
    void unplug();
    void plugIn();
    void denyPermission(bool deny);
    // The named call ("setBaudrate", ...) answers rc from now on (0 to clear).
    void failCall(const std::string& call, int rc);

    std::vector<std::string> calls();
    void clearCalls();
    port::FtdiApiFactory factory();

    // Waits (bounded, without sleeping) until another thread has made pred true.
    template <class Pred>
    static bool waitUntil(Pred pred)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    friend class FakeFtdiApi;
    int result(const std::string& call); // lock held

    std::mutex mutex_;
    std::condition_variable cv_;
    bool present_ = true;
    bool denied_ = false;
    std::deque<std::uint8_t> fromDevice_;
    std::vector<std::uint8_t> stream_; // delivered by every read while not empty
    bool pumpIdle_ = false;            // the pump waits for bytes
    std::uint64_t reads_ = 0;
    std::uint64_t drainedAt_ = 0;
    std::vector<std::string> calls_;
    std::map<std::string, int> failures_;
};

} // namespace testsupport
