/*
 * Implements the event as a flag guarded by a mutex, plus a condition variable. set wakes every
 * waiter, and each waiter rechecks the flag under the lock. With automatic reset, the first waiter
 * to see the flag clears it, so only that waiter returns Signaled.
 */
#include "port/Event.h"

#include <chrono>

namespace port {

void Event::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool Event::consumeLocked()
{
    if (!set_)
        return false;
    if (reset_ == Reset::Automatic)
        set_ = false;
    return true;
}

WaitResult Event::wait(std::uint32_t timeoutMs, Clock& clock)
{
    // The deadline is read on the given clock; only the stepped loop below uses it.
    const std::int64_t deadline = clock.nowMs() + timeoutMs;
    std::unique_lock<std::mutex> lock(mutex_);
    if (&clock == &systemClock()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The predicate is checked under the lock, so a set that happens before the wait starts is
        // still seen, and spurious wake-ups are ignored.
        if (cv_.wait_until(lock, until, [this] { return set_; })) {
            consumeLocked();
            return WaitResult::Signaled;
        }
        return WaitResult::TimedOut;
    }
    for (;;) {
        if (consumeLocked())
            return WaitResult::Signaled;
        if (clock.nowMs() >= deadline)
            return WaitResult::TimedOut;
        // The lock is released while the clock moves on, so set from another thread or from a
        // clock listener can take it.
        lock.unlock();
        clock.sleepMs(1);
        lock.lock();
    }
}

} // namespace port
