/*
 * Provides the one process-wide real Clock, a function-local static built on first use. It reads
 * steady_clock for ticks and QDateTime for wall time, and sleeps the calling thread.
 */
#include "port/Clock.h"

#include <chrono>
#include <thread>

namespace port {
namespace {

class SystemClock final : public Clock {
public:
    std::int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    QDateTime wallNow() const override { return QDateTime::currentDateTime(); }
    void sleepMs(int ms) override
    {
        // A zero or negative request returns at once.
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace port
