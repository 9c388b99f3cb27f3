#pragma once
// Injected timers. Models own a Timer made by a TimerFactory; the program uses Qt timers
// (precise, on the main thread), tests use manual timers that fire when the test steps them.
#include <functional>
#include <memory>

namespace port {

class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual void start() = 0; // (re)starts with the current interval
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Called on the main thread when the timer fires; a single-shot timer is inactive by then.
    virtual void setCallback(std::function<void()> onTimeout) = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> create() = 0;
};

// Qt timers (Qt::PreciseTimer) on the calling thread's event loop.
TimerFactory& qtTimerFactory();

} // namespace port
