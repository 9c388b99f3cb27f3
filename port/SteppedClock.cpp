#include "port/SteppedClock.h"

#include <chrono>

namespace port {

SteppedClock::SteppedClock(std::int64_t startMs) : ms_(startMs), startMs_(startMs) {}

QDateTime SteppedClock::wallNow() const
{
    return QDateTime(QDate(2026, 1, 5), QTime(10, 0)).addMSecs(ms_.load() - startMs_);
}

void SteppedClock::sleepMs(int ms)
{
    if (ms > 0)
        advance(ms);
}

void SteppedClock::advance(std::int64_t ms)
{
    if (ms <= 0)
        return;
    // Listeners run under the lock, so that removeListener returns only when its listener is not running.
    // A listener must not add or remove listeners nor move the clock.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t now = (ms_ += ms);
    for (auto& [id, fn] : listeners_)
        fn(now);
}

int SteppedClock::addListener(std::function<void(std::int64_t)> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void SteppedClock::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(id);
}

ClockedCondition::ClockedCondition(Clock& clock, std::mutex& mutex)
    : clock_(clock), mutex_(mutex), stepped_(dynamic_cast<SteppedClock*>(&clock))
{
    if (stepped_) {
        listenerId_ = stepped_->addListener([this](std::int64_t) {
            // Taking the mutex orders the notification after a waiter's check of the clock.
            { std::lock_guard<std::mutex> lock(mutex_); }
            cv_.notify_all();
        });
    }
}

ClockedCondition::~ClockedCondition()
{
    if (stepped_)
        stepped_->removeListener(listenerId_);
}

bool ClockedCondition::waitUntil(std::unique_lock<std::mutex>& lock, std::int64_t deadlineMs,
                                 const std::function<bool()>& pred)
{
    if (stepped_ || &clock_ != &systemClock()) {
        cv_.wait(lock, [&] { return pred() || clock_.nowMs() >= deadlineMs; });
        return pred();
    }
    const auto remaining = std::chrono::milliseconds(std::max<std::int64_t>(0, deadlineMs - clock_.nowMs()));
    return cv_.wait_for(lock, remaining, pred);
}

void ClockedCondition::wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred)
{
    cv_.wait(lock, pred);
}

} // namespace port
