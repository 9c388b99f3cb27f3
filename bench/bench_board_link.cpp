// The board link's speed: decoding the largest data frame, the reader over the simulated bridge in real
// time at the highest rate the protocol allows, the command round trip, and the delay from the board's
// sample to GetLastMeasurement. Prints the frames lost (must be 0: the program exits with 1 otherwise)
// and the delay percentiles. KELVO_BENCH_SMOKE=1 keeps the real-time runs short.
#include "platform/QDConnectionCtrl.h"
#include "port/SimBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<std::uint64_t> g_framesLost{0};

bool smoke()
{
    const char* s = std::getenv("KELVO_BENCH_SMOKE");
    return s && *s && *s != '0';
}

int runMs(int full) { return smoke() ? 200 : full; }

constexpr std::uint16_t kHighestRate = 0x0FFF; // 12 bits of rate in the configuration frame
constexpr int kLargestFrameSamples = 63;       // 6 bits of samples per frame in the answer

// A link connected to a simulated board running in real time.
struct RealTimeLink {
    explicit RealTimeLink(int samplesPerFrame, int answerDelayMs = 1) : sim(port::systemClock()), link(sim, port::systemClock(), handoff)
    {
        sim.setAnswerDelayMs(answerDelayMs);
        sim.withBoard([&](port::SimBoard& b) { b.setSamplesPerFrame(samplesPerFrame); });
        ok = link.Connect();
    }
    port::SimBridge sim;
    DirectHandoff handoff;
    QDConnectionCtrl link;
    bool ok = false;
};

void BM_DecodeLargestFrame(benchmark::State& state)
{
    QDConnectionData d;
    d.channelsPerSample = 4;
    d.samplesPerFrame = kLargestFrameSamples;
    d.sampleRate = kHighestRate;
    for (std::uint32_t ch = 0; ch < 4; ++ch) {
        d.activeChannels[ch] = ch;
        d.rings[ch].assign(50000, 0);
    }
    d.receiveBuffer[0] = 0x7F;
    d.receiveBuffer[1] = 6;
    for (std::size_t i = 3; i < board::dataFrameLength(kLargestFrameSamples, 4) - 2; ++i)
        d.receiveBuffer[i] = static_cast<std::uint8_t>(i * 13);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.DecodeFrame());
    state.SetItemsProcessed(state.iterations() * kLargestFrameSamples);
    state.SetBytesProcessed(state.iterations() * board::dataFrameLength(kLargestFrameSamples, 4));
}
BENCHMARK(BM_DecodeLargestFrame);

// Streams at the given rate for a while, then stalls the board and lets the reader catch up:
// every frame the board sent must have been decoded.
void BM_ReaderAtHighestRate(benchmark::State& state)
{
    const int samplesPerFrame = static_cast<int>(state.range(0));
    const auto configuredRate = static_cast<std::uint16_t>(state.range(1));
    std::uint64_t sent = 0, decoded = 0;
    for (auto _ : state) {
        RealTimeLink rt(samplesPerFrame);
        std::mutex m;
        std::condition_variable cv;
        std::uint64_t frames = 0;
        std::uint16_t rate = configuredRate;
        if (!rt.ok || !rt.link.SendConfig(rate, 15, 0, 8) ||
            !rt.link.SetFrameCallback([&](QDConnectionData*) {
                std::lock_guard<std::mutex> lock(m);
                ++frames;
                cv.notify_all();
            }) ||
            !rt.link.StartMeasurement(0)) {
            state.SkipWithError("the simulated link did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs(3000)));
        rt.sim.stallStream(true);
        sent = rt.sim.framesSent();
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait_for(lock, std::chrono::seconds(5), [&] { return frames >= sent; });
            decoded = frames;
        }
        rt.link.StopStreaming();
    }
    const std::uint64_t lost = sent > decoded ? sent - decoded : 0;
    g_framesLost += lost;
    state.counters["frames_sent"] = static_cast<double>(sent);
    state.counters["frames_lost"] = static_cast<double>(lost);
    std::printf("reader, %d samples per frame at %u/s: %llu frames sent, %llu lost\n", samplesPerFrame,
                unsigned(configuredRate), static_cast<unsigned long long>(sent), static_cast<unsigned long long>(lost));
}
// The highest rate with the largest frame, and the program's own setting (50 a second, one sample a frame).
BENCHMARK(BM_ReaderAtHighestRate)->Args({kLargestFrameSamples, kHighestRate})->Args({1, 50})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One command and its answer (device information) through the link and the simulated bridge, the board
// answering at once: what the host side adds.
void BM_CommandRoundTrip(benchmark::State& state)
{
    RealTimeLink rt(1, 0);
    if (!rt.ok) {
        state.SkipWithError("no link");
        return;
    }
    for (auto _ : state) {
        if (!rt.link.ReadDeviceInfo()) {
            state.SkipWithError("command failed");
            return;
        }
    }
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// From the moment the board builds a sample until a poller (the main thread's scan loop) sees it through
// GetLastMeasurement. The sample's index travels in channels 0 and 1.
void BM_SampleToMeasurementDelay(benchmark::State& state)
{
    const int samplesPerFrame = static_cast<int>(state.range(0));
    const auto configuredRate = static_cast<std::uint16_t>(state.range(1));
    std::vector<double> delaysUs;
    for (auto _ : state) {
        RealTimeLink rt(samplesPerFrame);
        constexpr std::size_t kMaxSamples = 1 << 20;
        auto builtAt = std::make_unique<std::atomic<std::int64_t>[]>(kMaxSamples);
        const auto origin = SteadyClock::now();
        auto micros = [&] { return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - origin).count(); };
        rt.sim.withBoard([&](port::SimBoard& b) {
            b.setSampleSource([&](std::uint64_t k) {
                if (k < kMaxSamples)
                    builtAt[k] = micros();
                return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k >> 16), 0, 0};
            });
        });
        std::uint16_t rate = configuredRate;
        if (!rt.ok || !rt.link.SendConfig(rate, 15, 0, 8) || !rt.link.StartMeasurement(0)) {
            state.SkipWithError("the simulated link did not start");
            return;
        }
        const auto end = SteadyClock::now() + std::chrono::milliseconds(runMs(3000));
        std::uint64_t lastSeen = ~0ull;
        while (SteadyClock::now() < end) {
            std::uint32_t ms;
            std::uint16_t v[4];
            if (!rt.link.GetLastMeasurement(ms, v))
                continue;
            const std::uint64_t k = v[0] | (std::uint64_t(v[1]) << 16);
            if (k != lastSeen && k < kMaxSamples) {
                lastSeen = k;
                delaysUs.push_back(static_cast<double>(micros() - builtAt[k].load()));
            }
        }
        rt.link.StopStreaming();
    }
    std::sort(delaysUs.begin(), delaysUs.end());
    auto pct = [&](double p) {
        return delaysUs.empty() ? 0.0 : delaysUs[std::min(delaysUs.size() - 1, static_cast<std::size_t>(p * delaysUs.size()))];
    };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p90_us"] = pct(0.90);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = delaysUs.empty() ? 0.0 : delaysUs.back();
    std::printf("sample to GetLastMeasurement, %d samples per frame at %u/s: %zu samples seen, p50 %.0f us, "
                "p90 %.0f us, p99 %.0f us, max %.0f us\n",
                samplesPerFrame, unsigned(configuredRate), delaysUs.size(), pct(0.50), pct(0.90), pct(0.99),
                delaysUs.empty() ? 0.0 : delaysUs.back());
}
BENCHMARK(BM_SampleToMeasurementDelay)->Args({kLargestFrameSamples, kHighestRate})->Args({1, 50})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_framesLost.load() != 0) {
        std::fprintf(stderr, "frames lost: %llu\n", static_cast<unsigned long long>(g_framesLost.load()));
        return 1;
    }
    return 0;
}
