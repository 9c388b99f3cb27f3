#pragma once
// A board link on the simulated bridge with a stepped clock: the board answers as the clock is stepped,
// and frames arrive when the test steps the clock by their interval. Calls handed to the main thread run
// at once on the reader thread (DirectHandoff) unless a test brings its own handover.
#include "platform/MainThreadHandoff.h"
#include "platform/QDConnectionCtrl.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// The parameter memories the simulated board starts from: 3 or 4 sensors with their positions, gains and
// zero offsets; every other byte a pattern (SimBoard::patternByte) so that tests see it carried unchanged.
inline std::vector<port::SimSensor> sensorsOf(int count)
{
    if (count == 3)
        return {{-210, -180, 0.0525f, 1010}, {210, -180, 0.0500f, 990}, {0, 240, 0.0475f, 1005}};
    return {{-230, -150, 0.0500f, 1001}, {230, -150, 0.0510f, 1002}, {230, 150, 0.0490f, 1003},
            {-230, 150, 0.0505f, 1004}};
}
inline port::SimBoard::Memory boardMemory(int sensors) { return port::SimBoard::makeMemory(sensorsOf(sensors)); }

// Counts frames handed to the frame callback and lets a test wait for a count (bounded, no sleeps).
class FrameCounter {
public:
    FrameCallback callback()
    {
        return [this](QDConnectionData*) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++frames_;
            cv_.notify_all();
        };
    }
    bool waitFor(int frames, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return frames_ >= frames; });
    }
    int frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int frames_ = 0;
};

// Waits (bounded, without sleeping) until another thread has made pred true.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Steps the test's world 10 ms at a time (step(10)) until pred() holds; false when limitMs passed first
// or a step failed fatally.
template <class Step, class Pred>
bool runUntil(Step step, Pred pred, int limitMs)
{
    for (int t = 0; t < limitMs; t += 10) {
        if (pred())
            return true;
        step(10);
        if (::testing::Test::HasFatalFailure())
            return false;
    }
    return pred();
}

// True once the link's reader has stored every sample the simulated board has sent in the running
// measurement (or nothing is being read).
inline bool ReaderCaughtUp(QDConnectionData& data, port::SimBridge& sim)
{
    if (!data.readGate.IsOpen())
        return true;
    bool streaming = false;
    std::uint64_t sent = 0;
    sim.withBoard([&](port::SimBoard& b) {
        streaming = b.streaming();
        sent = b.nextSampleIndex();
    });
    return !streaming || static_cast<std::int64_t>(data.WriteIndex()) + 1 >= static_cast<std::int64_t>(sent);
}

struct LinkFixture {
    explicit LinkFixture(int sensors = 4, MainThreadHandoff* handoff = nullptr)
        : sim(clock), link(sim, clock, handoff ? *handoff : direct)
    {
        sim.withBoard([&](port::SimBoard& b) { b.setMemory(boardMemory(sensors)); });
    }

    // Configures 50 samples a second for the mask with the board sending samplesPerFrame per frame.
    bool configure(std::uint8_t mask, int samplesPerFrame = 1)
    {
        sim.withBoard([&](port::SimBoard& b) { b.setSamplesPerFrame(samplesPerFrame); });
        std::uint16_t rate = 50;
        return link.SendConfig(rate, mask, 0, 8);
    }

    port::SteppedClock clock{1000};
    port::SimBridge sim;
    DirectHandoff direct;
    QDConnectionCtrl link;
};

} // namespace testsupport
