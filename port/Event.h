#pragma once
// Process-private events in the manner of Windows event objects, but never shared between programs:
// manual reset (stays set until reset) or automatic reset (a successful wait consumes it).
#include "port/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace port {

enum class WaitResult { Signaled, TimedOut, Failed, Abandoned };

class Event {
public:
    enum class Reset { Manual, Automatic };
    explicit Event(Reset reset, bool initiallySet = false) : reset_(reset), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // Waits at most timeoutMs on the given clock. On the system clock this is a timed wait. On any other
    // clock the waiting thread moves that clock on itself, one millisecond at a time, as a sleep on it
    // would (a stepped clock then delivers what its listeners produce meanwhile).
    WaitResult wait(std::uint32_t timeoutMs, Clock& clock);

private:
    bool consumeLocked();

    const Reset reset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};

} // namespace port
