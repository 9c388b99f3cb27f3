#pragma once
// Timers that fire only when the test steps them: ManualTimerFactory::advance(ms) moves a shared
// manual time and fires every due timer in time order (a repeating timer as often as it is due).
#include "port/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class ManualClock;

class ManualTimerFactory final : public port::TimerFactory {
public:
    // With a clock, advance() moves the clock along with the timers.
    explicit ManualTimerFactory(ManualClock* clock = nullptr);
    ~ManualTimerFactory() override;

    std::unique_ptr<port::Timer> create() override;

    // Moves time on by ms, firing due timers in order; callbacks may start or stop timers.
    void advance(std::int64_t ms);
    std::int64_t now() const { return now_; }
    // Timers created and still alive.
    std::size_t liveTimers() const;
    // How many timers are active right now.
    std::size_t activeTimers() const;

    struct State; // shared with the timers; outlives neither
private:
    std::shared_ptr<State> state_;
    ManualClock* clock_;
    std::int64_t now_ = 0;
};

} // namespace testsupport
