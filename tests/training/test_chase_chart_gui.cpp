// The Chase course view drawn step by step: what the screen shows after each game step equals a whole
// render of the chart, a step that only moves the trail repaints a small part of the view, and a person
// standing still keeps a mark on the chart.
#include "tests/support/ChartScreen.h"
#include "tests/support/PictureRig.h"

#include "port/ChartView.h"
#include "services/CQelSettings.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseCourse.h"
#include "training/forms/TChaseTrainerForm.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

namespace {

using testsupport::flushRepaints;
using testsupport::PaintRecorder;
using testsupport::PictureRig;
using testsupport::showsWholeRender;

// The chart's units for the life of a fixture (millimetres, or inches without SI units).
struct UnitsSetting {
    explicit UnitsSetting(bool si) { CQelSettings::GetInstance().SetUnits(si); }
    ~UnitsSetting() { CQelSettings::GetInstance().SetUnits(true); }
};

class ChaseChartSteps : public ::testing::Test {
protected:
    explicit ChaseChartSteps(bool si = true) : units(si) {}

    void SetUp() override
    {
        window = dynamic_cast<TChaseTrainerForm*>(ctrl.GameWindow());
        ASSERT_NE(window, nullptr);
        ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Course, 0);
        window->resize(1280, 1024);
        window->show(); // draws the sensors and starts the measurement
        ASSERT_TRUE(ctrl.IsScanning());
        view = window->PosturogramChart();
        flushRepaints();
    }
    void TearDown() override
    {
        if (window)
            window->hide();
    }

    // One game step of 30 ms with the person standing at (x, y) mm.
    void step(double x, double y)
    {
        now += 30;
        rig.platform.stand(700.0, x, y);
        rig.platform.elapsed = now / 20 * 20;
        rig.timers.advance(30);
        flushRepaints();
    }

    UnitsSetting units;
    PictureRig rig;
    CQelBChaseTrainerCtrl ctrl{nullptr, nullptr, nullptr, nullptr, 0, 0, rig.env};
    TChaseTrainerForm* window = nullptr;
    port::ChartView* view = nullptr;
    std::uint32_t now = 0;
};

TEST_F(ChaseChartSteps, EveryStepShowsTheWholeRendersPixels)
{
    ASSERT_TRUE(showsWholeRender(*view));
    int failures = 0;
    auto check = [&](const char* phase, int i) {
        if (failures < 3 && !showsWholeRender(*view)) {
            ++failures;
            ADD_FAILURE() << phase << ", step " << i << ": " << showsWholeRender(*view).message();
        }
    };
    // Standing still, then swaying: only the trail moves.
    for (int i = 0; i < 30; ++i) {
        step(40.0 * std::sin(i * 0.3), 30.0 * std::cos(i * 0.2));
        check("swaying", i);
    }
    // Leaning far out and back: the axes follow, the whole chart is drawn again.
    for (int i = 0; i < 20; ++i) {
        step(100.0 + 10.0 * i, -60.0 - 5.0 * i);
        check("leaning out", i);
    }
    for (int i = 0; i < 10; ++i) {
        step(200.0 - 20.0 * i, -100.0 + 10.0 * i);
        check("coming back", i);
    }
    // The game runs: the target moves along the course, the person follows it.
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    ASSERT_TRUE(ctrl.StartMeasurement());
    for (int i = 0; i < 80; ++i) {
        const TrackPoint target = ctrl.UpdateTarget(now);
        step(target.x + 8, target.y - 6);
        check("following the target", i);
        if (i == 40) {
            ctrl.DrawSensors(); // the sensors are drawn again (a static change)
            flushRepaints();
            check("sensors drawn again", i);
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(rig.messages.messages.empty());
}

TEST_F(ChaseChartSteps, AStepThatOnlyMovesTheTrailRepaintsASmallRegion)
{
    for (int i = 0; i < 20; ++i)
        step(10.0, 5.0); // the trail settles on one point
    PaintRecorder paints(view);
    // The frame-rate limit lets some scan ticks pass without a game step: step until the trail moves.
    const QPointF settled = ctrl.Chart().trail().points().back();
    for (int i = 0; i < 4 && ctrl.Chart().trail().points().back() == settled; ++i)
        step(14.0, 9.0);
    ASSERT_NE(ctrl.Chart().trail().points().back(), settled);
    ASSERT_FALSE(paints.regions.empty()); // the trail's move is shown
    QRegion painted;
    for (const QRegion& r : paints.regions)
        painted += r;
    const QRect box = painted.boundingRect();
    const QPoint cop = view->mapper().toPixelRounded({ChaseCourse::ToChart(14, true), ChaseCourse::ToChart(9, true)});
    EXPECT_TRUE(box.contains(cop));
    EXPECT_LT(box.width() * box.height() * 100, view->width() * view->height()) << box.width() << "x" << box.height();
    EXPECT_TRUE(showsWholeRender(*view));
}

// A person standing still: the trail's 14 points lie on one point, and that point shows in the trail's
// red where the chart puts it, before a game and while the target runs, in millimetres and in inches,
// on the screen (drawn step by step) and in a whole render.
struct AtRestMode {
    const char* name;
    bool si;
    bool running;
    int x, y; // mm
};

void PrintTo(const AtRestMode& mode, std::ostream* os)
{
    *os << mode.name;
}

class ChaseChartAtRest : public ChaseChartSteps, public ::testing::WithParamInterface<AtRestMode> {
protected:
    ChaseChartAtRest() : ChaseChartSteps(GetParam().si) {}
};

// The trail's pixels (pure red) within `reach` of `at`.
int redPixelsAround(const QImage& image, QPoint at, int reach)
{
    int red = 0;
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == QColor(Qt::red))
                ++red;
    return red;
}

TEST_P(ChaseChartAtRest, TheStandingPersonsPointShowsInRed)
{
    const AtRestMode& mode = GetParam();
    if (mode.running) {
        ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Speed, 2); // Slow: the target stays near
        ctrl.SetRunning(true);
        ctrl.SetContinuous(true);
        ASSERT_TRUE(ctrl.StartMeasurement());
        now = 0;
    }
    const auto& trail = ctrl.Chart().trail().points();
    const auto atRest = [&trail] {
        return std::all_of(trail.begin(), trail.end(), [&trail](const QPointF& p) { return p == trail.back(); });
    };
    for (int i = 0; i < 60 && !(atRest() && i >= 20); ++i)
        step(mode.x, mode.y);
    ASSERT_EQ(trail.size(), std::size_t(ChaseChart::kTrailPoints));
    ASSERT_TRUE(atRest());
    EXPECT_NEAR(trail.back().x(), ChaseCourse::ToChart(mode.x, mode.si), ChaseCourse::ToChart(1, mode.si));
    EXPECT_NEAR(trail.back().y(), ChaseCourse::ToChart(mode.y, mode.si), ChaseCourse::ToChart(1, mode.si));
    EXPECT_EQ(ctrl.IsRunning(), mode.running);

    const QPoint at = view->mapper().toPixelRounded(trail.back());
    const QImage shown = testsupport::shownPixels(*view);
    const QImage whole = port::ChartRenderer::renderImage(ctrl.Chart().model(), view->size());
    // The trail's pen is 4 pixels wide: a 4 x 4 dot.
    EXPECT_EQ(shown.pixelColor(at), QColor(Qt::red));
    EXPECT_EQ(redPixelsAround(shown, at, 4), 16);
    EXPECT_EQ(whole.pixelColor(at), QColor(Qt::red));
    EXPECT_EQ(redPixelsAround(whole, at, 4), 16);
    EXPECT_TRUE(showsWholeRender(*view));
}

const AtRestMode kAtRestModes[] = {
    {"mm_waiting_at_the_centre", true, false, 0, 0},
    {"mm_waiting_off_centre", true, false, 35, -20},
    {"mm_in_a_game_on_the_target", true, true, 0, 60},
    {"inches_waiting_at_the_centre", false, false, 0, 0},
    {"inches_waiting_off_centre", false, false, -48, 27},
    {"inches_in_a_game_on_the_target", false, true, 0, 60},
};

INSTANTIATE_TEST_SUITE_P(Modes, ChaseChartAtRest, ::testing::ValuesIn(kAtRestModes),
                         [](const ::testing::TestParamInfo<AtRestMode>& info) { return std::string(info.param.name); });

} // namespace
