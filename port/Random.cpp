/*
 * Routes the run-time library's random calls to one process-wide source: the RandomSource
 * installed with setRandomSource, else a mutex-guarded Mersenne Twister seeded with 0.
 */
#include "port/Random.h"

#include <QDateTime>

#include <atomic>
#include <mutex>

namespace port {

EngineRandom::EngineRandom(std::uint32_t s) : engine_(s) {}

void EngineRandom::seed(std::uint32_t s) { engine_.seed(s); }

int EngineRandom::random(int n)
{
    if (n <= 0)
        return 0;
    // Keeps the high 32 bits of draw * n, which lands in 0..n-1; for n = 10 and a draw of
    // 0x80000000 the product is 0x500000000, giving 5.
    return int((std::uint64_t(engine_()) * std::uint64_t(n)) >> 32);
}

namespace {

// The built-in process-wide engine, guarded for the few callers off the main thread.
class LockedEngine final : public RandomSource {
public:
    int random(int n) override
    {
        std::lock_guard lock(mutex_);
        return engine_.random(n);
    }
    void seed(std::uint32_t s) override
    {
        std::lock_guard lock(mutex_);
        engine_.seed(s);
    }

private:
    std::mutex mutex_;
    EngineRandom engine_{0};
};

LockedEngine& builtIn()
{
    static LockedEngine engine;
    return engine;
}

std::atomic<RandomSource*> g_installed{nullptr};

} // namespace

RandomSource& randomSource()
{
    RandomSource* s = g_installed.load();
    return s ? *s : builtIn();
}

RandomSource* setRandomSource(RandomSource* source) { return g_installed.exchange(source); }

int random(int n) { return randomSource().random(n); }

void randomSeed(std::uint32_t s) { randomSource().seed(s); }

void randomize(const Clock& clock)
{
    const QDateTime now = clock.wallNow();
    // Milliseconds since midnight, at most 86399999, fit the 32-bit seed.
    randomSeed(std::uint32_t(now.time().msecsSinceStartOfDay()));
}

} // namespace port
