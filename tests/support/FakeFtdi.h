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
    std::uint64_t reads_ = 0;
    std::uint64_t drainedAt_ = 0;
    std::vector<std::string> calls_;
    std::map<std::string, int> failures_;
};

} // namespace testsupport
