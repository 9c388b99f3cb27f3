// One game step on the main thread, offscreen at the design size 1280x1024: the controller's scan tick
// (it reads the simulated board, moves the target and the trail, sets the axes) and the repaint that
// tick asks for (the posted repaints of the whole window). Each run plays a fixed number of steps of a
// game in progress (Chase, Tennis, Maze, Stepper, Static Pattern) or of a weight measurement, and reports
// the tick's and the repaint's p50 / p99 / max in microseconds, in wall time and in the thread's CPU time.
// KELVO_BENCH_SMOKE=1 plays a few steps only.
#include "tests/support/GameRig.h"
#include "tests/support/SimBoardPlatform.h"

#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/CQelBWeightCtrl.h"
#include "training/StepperGame.h"
#include "training/forms/TChaseTrainerForm.h"
#include "training/forms/TStepperTrainerForm.h"
#include "training/forms/TWeightForm.h"

#include "port/ChartRenderer.h"
#include "port/ChartView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using Rig = testsupport::GameRig<testsupport::SimBoardPlatform>;

bool smoke()
{
    const char* s = std::getenv("KELVO_BENCH_SMOKE");
    return s && *s && *s != '0';
}

// Fewer steps than the shortest game (60 s of 30 ms steps), so that no run ends a game.
int steps() { return smoke() ? 40 : 1800; }
constexpr int kWarmUpSteps = 20;
constexpr int kStepMs = 30;

double micros(SteadyClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// CPU time of this thread in microseconds: what the step itself costs, without the waits for a core that a
// loaded machine adds to the wall time.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Times steps of a running game; place(t) stands the person for the step at game time t (ms). A step is
// stepMs of the manual timers (the game's scan period); the board's clock moves on in steps of sampleMs.
template <class Place>
void playSteps(benchmark::State& state, Rig& rig, Place place, const char* name, int stepMs = kStepMs,
               int sampleMs = 20)
{
    std::vector<double> tick, paint, tickCpu, paintCpu;
    std::uint32_t t = 0;
    auto step = [&](bool timed) {
        t += std::uint32_t(stepMs);
        place(t);
        rig.platform.elapsed = t / std::uint32_t(sampleMs) * std::uint32_t(sampleMs);
        const double c0 = threadCpuMicros();
        const auto t0 = SteadyClock::now();
        rig.timers.advance(stepMs);
        const auto t1 = SteadyClock::now();
        const double c1 = threadCpuMicros();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const auto t2 = SteadyClock::now();
        const double c2 = threadCpuMicros();
        if (timed) {
            tick.push_back(micros(t1 - t0));
            paint.push_back(micros(t2 - t1));
            tickCpu.push_back(c1 - c0);
            paintCpu.push_back(c2 - c1);
        }
    };
    for (int i = 0; i < kWarmUpSteps; ++i)
        step(false);
    for (auto _ : state)
        step(true);
    state.counters["tick_p50_us"] = percentile(tick, 0.50);
    state.counters["tick_p99_us"] = percentile(tick, 0.99);
    state.counters["tick_max_us"] = percentile(tick, 1.0);
    state.counters["paint_p50_us"] = percentile(paint, 0.50);
    state.counters["paint_p99_us"] = percentile(paint, 0.99);
    state.counters["paint_max_us"] = percentile(paint, 1.0);
    state.counters["tick_cpu_p50_us"] = percentile(tickCpu, 0.50);
    state.counters["tick_cpu_p99_us"] = percentile(tickCpu, 0.99);
    state.counters["paint_cpu_p50_us"] = percentile(paintCpu, 0.50);
    state.counters["paint_cpu_p99_us"] = percentile(paintCpu, 0.99);
    std::printf("%s: %zu steps; tick p50 %.1f us, p99 %.1f us, max %.1f us; repaint p50 %.1f us, p99 %.1f us, max %.1f us\n",
                name, tick.size(), percentile(tick, 0.5), percentile(tick, 0.99), percentile(tick, 1.0),
                percentile(paint, 0.5), percentile(paint, 0.99), percentile(paint, 1.0));
    std::printf("%s: thread CPU time: tick p50 %.1f us, p99 %.1f us; repaint p50 %.1f us, p99 %.1f us\n", name,
                percentile(tickCpu, 0.5), percentile(tickCpu, 0.99), percentile(paintCpu, 0.5),
                percentile(paintCpu, 0.99));
}

void BM_ChaseStep(benchmark::State& state)
{
    Rig rig;
    CQelBChaseTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, rig.env);
    auto* window = dynamic_cast<QWidget*>(ctrl.GameWindow());
    if (!window) {
        state.SkipWithError("no game window");
        return;
    }
    ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Course, 0);
    ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Duration, 2);
    window->resize(1280, 1024);
    window->show(); // draws the sensors and starts the measurement
    QCoreApplication::processEvents();
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    if (!ctrl.StartMeasurement()) {
        state.SkipWithError("the measurement does not start");
        return;
    }
    // The person follows the target a little behind and off to one side.
    playSteps(
        state, rig,
        [&](std::uint32_t t) {
            const TrackPoint target = ctrl.UpdateTarget(t > 1500 ? t - 1500 : 0);
            rig.platform.stand(700.0, target.x + 8, target.y - 6);
        },
        "chase");

    // For comparison: the whole course view drawn once, what each step would cost if the view did not
    // keep its static picture.
    auto* form = dynamic_cast<TChaseTrainerForm*>(window);
    if (form && form->PosturogramChart()) {
        QImage image(form->PosturogramChart()->size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> whole;
        for (int i = 0; i < std::min(200, steps()); ++i) {
            const auto t0 = SteadyClock::now();
            QPainter painter(&image);
            port::ChartRenderer::render(ctrl.Chart().model(), painter, image.rect());
            painter.end();
            whole.push_back(micros(SteadyClock::now() - t0));
        }
        state.counters["whole_chart_p50_us"] = percentile(whole, 0.50);
        state.counters["whole_chart_p99_us"] = percentile(whole, 0.99);
        std::printf("chase: whole course view drawn: p50 %.1f us, p99 %.1f us\n", percentile(whole, 0.5),
                    percentile(whole, 0.99));
    }
    window->hide();
}
BENCHMARK(BM_ChaseStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

// Shows the game window of ctrl at the design size with the person standing at the centre and starts a
// running game; null (the benchmark skipped) when there is no window or the measurement does not start.
template <class Ctrl>
QWidget* startGame(benchmark::State& state, Rig& rig, Ctrl& ctrl)
{
    auto* window = dynamic_cast<QWidget*>(ctrl.GameWindow());
    if (!window) {
        state.SkipWithError("no game window");
        return nullptr;
    }
    window->resize(1280, 1024);
    rig.platform.stand(700.0, 0, 0);
    window->show(); // starts the measurement
    QCoreApplication::processEvents();
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    if (!ctrl.StartMeasurement()) {
        state.SkipWithError("the measurement does not start");
        return nullptr;
    }
    return window;
}

// The person sways around the platform centre, a circle of radius mm in period ms.
auto swaying(Rig& rig, double radius, double period)
{
    return [&rig, radius, period](std::uint32_t t) {
        const double a = 2.0 * M_PI * double(t) / period;
        rig.platform.stand(700.0, radius * std::cos(a), radius * std::sin(a) * 0.8);
    };
}

// A game played by a person swaying in a circle of radius mm in period ms; args are the controller's own
// arguments between the beep thread and the environment.
template <class Ctrl, class... Args>
void playSwaying(benchmark::State& state, double radius, double period, const char* name, Args... args)
{
    Rig rig;
    Ctrl ctrl(nullptr, nullptr, nullptr, nullptr, args..., rig.env);
    QWidget* window = startGame(state, rig, ctrl);
    if (!window)
        return;
    playSteps(state, rig, swaying(rig, radius, period), name);
    window->hide();
}

// Tennis: the bat follows the person left and right while the ball flies and breaks bricks.
void BM_TennisStep(benchmark::State& state)
{
    playSwaying<CQelBTennisTrainerCtrl>(state, 120.0, 3000.0, "tennis", std::uint8_t(0), std::uint8_t(0));
}
BENCHMARK(BM_TennisStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

// Maze: the ball rolls where the person leans, along the walls.
void BM_MazeStep(benchmark::State& state)
{
    playSwaying<CQelBMazeTrainerCtrl>(state, 100.0, 5000.0, "maze", std::uint8_t(0));
}
BENCHMARK(BM_MazeStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

void BM_StepperStep(benchmark::State& state)
{
    Rig rig;
    CQelBStepperTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, rig.env);
    QWidget* window = startGame(state, rig, ctrl);
    if (!window)
        return;
    // The person steps into each target corner within a second of its showing.
    int target = StepperGame::kNoTarget;
    std::uint32_t since = 0;
    playSteps(
        state, rig,
        [&](std::uint32_t t) {
            if (ctrl.Game().Target() != target) {
                target = ctrl.Game().Target();
                since = t;
            }
            double x = 12, y = -8;
            if (target != StepperGame::kNoTarget) {
                const double share = std::min(1.0, (t - since) / 1000.0);
                x = (target == 0 || target == 2 ? -140 : 140) * share;
                y = (target <= 1 ? 130 : -130) * share;
            }
            rig.platform.stand(700.0, x, y);
        },
        "stepper");
    window->hide();
}
BENCHMARK(BM_StepperStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

// Static Pattern: the person traces the Square pattern (its corners 70 mm out on the axes), resting 3 s
// on each corner and moving a second to the next, so the figure moves and the shown picture changes
// every step of the way.
void BM_StaticStep(benchmark::State& state)
{
    Rig rig;
    CQelBStaticTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, rig.env);
    QWidget* window = startGame(state, rig, ctrl);
    if (!window)
        return;
    playSteps(
        state, rig,
        [&](std::uint32_t t) {
            static constexpr double corners[4][2] = {{70, 0}, {0, -70}, {-70, 0}, {0, 70}};
            const int edge = int(t / 4000 % 4);
            const double share = std::max(0.0, double(t % 4000) - 3000.0) / 1000.0;
            const double* a = corners[edge];
            const double* b = corners[(edge + 1) % 4];
            rig.platform.stand(700.0, a[0] + (b[0] - a[0]) * share, a[1] + (b[1] - a[1]) * share);
        },
        "static");
    state.counters["hits"] = ctrl.Game().Hits();
    window->hide();
}
BENCHMARK(BM_StaticStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

// The weight window, its result dialog counted instead of shown: the timed steps must never reach a
// result (a result stops the measurement, and the dialog would wait for a touch).
class BenchWeightForm final : public TWeightForm {
public:
    using TWeightForm::TWeightForm;
    void ShowResult(const QString&, const QString&) override { ++results; }
    int results = 0;
};

class BenchWeightWindows final : public WeightWindowFactory {
public:
    std::unique_ptr<WeightView> CreateWeightWindow(CQelBWeightCtrl& controller, BmiChart& chart) override
    {
        auto form = std::make_unique<BenchWeightForm>(nullptr, &controller, chart);
        window = form.get();
        return form;
    }
    BenchWeightForm* window = nullptr;
};

// Weight: one 10 ms scan tick of a weight measurement, the person shifting from foot to foot (700 N,
// +-80 N once a second), which is never steady for long: the live weight, the progress bar and the
// BMI chart's point (it moves every 100 ms) change all the time.
void BM_WeightStep(benchmark::State& state)
{
    Rig rig;
    BenchWeightWindows windows;
    WeightEnvironment env;
    env.trainer = rig.env;
    env.windows = &windows;
    CQelBWeightCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
    BenchWeightForm* window = windows.window;
    if (!window) {
        state.SkipWithError("no weight window");
        return;
    }
    window->resize(1280, 1024);
    window->BuildBmiChart(nullptr);
    rig.platform.stand(700.0, 0, 0);
    window->show();
    QCoreApplication::processEvents();
    if (!ctrl.StartMeasurement()) {
        state.SkipWithError("the measurement does not start");
        return;
    }
    playSteps(
        state, rig,
        [&](std::uint32_t t) {
            const double a = 2.0 * M_PI * double(t) / 1000.0;
            rig.platform.stand(700.0 + 80.0 * std::sin(a), 40.0 * std::sin(a), 0);
        },
        "weight", CQelBWeightCtrl::kScanIntervalMs, CQelBWeightCtrl::kScanIntervalMs);
    if (window->results > 0 || !ctrl.IsScanning())
        state.SkipWithError("the reading became steady: the measurement ended");
    ctrl.StopMeasurement();
    window->hide();
}
BENCHMARK(BM_WeightStep)->Iterations(steps())->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
