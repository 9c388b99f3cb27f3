#pragma once
// A clock that moves only when told to (advance, or a sleep on it), and tells its listeners each time
// it moved. The simulated bridge listens to it, so that stepping the clock delivers what the board would
// have sent by then and lets blocked reads see their deadlines pass. sleepMs advances it (no real sleep).
#include "port/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace port {

class SteppedClock final : public Clock {
public:
    explicit SteppedClock(std::int64_t startMs = 0);

    std::int64_t nowMs() const override { return ms_.load(); }
    QDateTime wallNow() const override;
    void sleepMs(int ms) override;

    // Moves the time on by ms (ms > 0) and calls every listener once with the new time.
    void advance(std::int64_t ms);

    // Listeners run on the thread that moved the clock, one advance at a time.
    int addListener(std::function<void(std::int64_t nowMs)> listener);
    void removeListener(int id);

private:
    std::atomic<std::int64_t> ms_;
    std::int64_t startMs_;
    mutable std::mutex mutex_;
    std::map<int, std::function<void(std::int64_t)>> listeners_;
    int nextId_ = 1;
};

// Waits on a condition variable until a predicate holds or a deadline on a clock passes. On the system
// clock it is a timed wait; on a stepped clock it waits (without a time limit) for the predicate or for
// another thread to move the clock past the deadline. Bind one per condition variable and mutex.
class ClockedCondition {
public:
    ClockedCondition(Clock& clock, std::mutex& mutex);
    ~ClockedCondition();
    ClockedCondition(const ClockedCondition&) = delete;
    ClockedCondition& operator=(const ClockedCondition&) = delete;

    Clock& clock() const { return clock_; }
    void notifyAll() { cv_.notify_all(); }
    // lock holds the bound mutex. Returns pred() at the end.
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::int64_t deadlineMs, const std::function<bool()>& pred);
    // Waits without a deadline.
    void wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);

private:
    Clock& clock_;
    std::mutex& mutex_;
    std::condition_variable cv_;
    SteppedClock* stepped_ = nullptr;
    int listenerId_ = 0;
};

} // namespace port
