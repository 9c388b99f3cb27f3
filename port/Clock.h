#pragma once
// Injected time. Controllers and threads ask a Clock for the time and for sleeps, so that a test
// steps them with a manual clock (tests/support/ManualClock.h) in place of the system clock.
#include <QDateTime>
#include <cstdint>

namespace port {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale (what the Windows tick count gives).
    virtual std::int64_t nowMs() const = 0;
    // Local wall-clock time.
    virtual QDateTime wallNow() const = 0;
    virtual void sleepMs(int ms) = 0;
};

// The real clock (steady clock, QDateTime::currentDateTime, std::this_thread::sleep_for).
Clock& systemClock();

} // namespace port
