/*
 * Timers that fire only when the test advances time. All timers of one ManualTimerFactory share
 * its State: the current time and a list of live timers, which a timer joins when constructed and
 * leaves when destroyed. advance() fires due timers one at a time in order of due time. It moves
 * an attached ManualClock to each firing time first.
 */
#include "tests/support/ManualTimer.h"

#include "tests/support/ManualClock.h"

#include <algorithm>
#include <limits>

namespace testsupport {

namespace {
class ManualTimer;
}

struct ManualTimerFactory::State {
    std::int64_t now = 0;
    std::vector<ManualTimer*> timers;
};

namespace {

class ManualTimer final : public port::Timer {
public:
    explicit ManualTimer(std::shared_ptr<ManualTimerFactory::State> s) : state_(std::move(s))
    {
        state_->timers.push_back(this);
    }
    ~ManualTimer() override
    {
        auto& v = state_->timers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void setSingleShot(bool s) override { singleShot_ = s; }
    void start() override
    {
        active_ = true;
        // A negative interval counts as 0, so the timer fires on the next advance, even
        // advance(0).
        due_ = state_->now + std::max(0, interval_);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void setCallback(std::function<void()> cb) override { callback_ = std::move(cb); }

    std::int64_t due() const { return due_; }
    void fire()
    {
        if (singleShot_)
            active_ = false;
        else
            due_ = state_->now + std::max(1, interval_);
        if (callback_) {
            auto cb = callback_; // the callback may replace itself or delete the timer
            cb();
        }
    }

private:
    std::shared_ptr<ManualTimerFactory::State> state_;
    int interval_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
    std::int64_t due_ = 0;
    std::function<void()> callback_;
};

} // namespace

ManualTimerFactory::ManualTimerFactory(ManualClock* clock)
    : state_(std::make_shared<State>()), clock_(clock) {}

ManualTimerFactory::~ManualTimerFactory() = default;

std::unique_ptr<port::Timer> ManualTimerFactory::create()
{
    return std::make_unique<ManualTimer>(state_);
}

void ManualTimerFactory::advance(std::int64_t ms)
{
    // Example: at now 0, with a repeating 100 ms timer, advance(250) fires at 100 and 200, then
    // moves the last 50 ms.
    const std::int64_t end = state_->now + ms;
    for (;;) {
        ManualTimer* next = nullptr;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (auto* t : state_->timers) {
            // Chooses the earliest active timer due by end. On equal due times the one created
            // first wins, because the comparison is strict and the list keeps creation order.
            if (t->isActive() && t->due() <= end && t->due() < best) {
                best = t->due();
                next = t;
            }
        }
        if (!next)
            break;
        if (clock_)
            clock_->advance(best - state_->now);
        state_->now = best;
        now_ = best;
        next->fire();
    }
    if (clock_)
        clock_->advance(end - state_->now);
    state_->now = end;
    now_ = end;
}

std::size_t ManualTimerFactory::liveTimers() const { return state_->timers.size(); }

std::size_t ManualTimerFactory::activeTimers() const
{
    return static_cast<std::size_t>(std::count_if(state_->timers.begin(), state_->timers.end(),
                                                  [](auto* t) { return t->isActive(); }));
}

} // namespace testsupport
