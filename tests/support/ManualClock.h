#pragma once
// A clock that moves only when the test says so. sleepMs advances it (no real sleep).
#include "port/Clock.h"

#include <atomic>

namespace testsupport {

class ManualClock final : public port::Clock {
public:
    explicit ManualClock(std::int64_t startMs = 0,
                         QDateTime wallStart = QDateTime(QDate(2026, 1, 5), QTime(10, 0)))
        : ms_(startMs), wallStart_(std::move(wallStart)), startMs_(startMs) {}

    std::int64_t nowMs() const override { return ms_.load(); }
    QDateTime wallNow() const override { return wallStart_.addMSecs(ms_.load() - startMs_); }
    void sleepMs(int ms) override { if (ms > 0) ms_ += ms; }

    void advance(std::int64_t ms) { ms_ += ms; }
    void set(std::int64_t ms) { ms_ = ms; }

private:
    std::atomic<std::int64_t> ms_;
    QDateTime wallStart_;
    std::int64_t startMs_;
};

} // namespace testsupport
