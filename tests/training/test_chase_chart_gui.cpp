// The Chase course view drawn step by step: what the screen shows after each game step equals a whole
// render of the chart, and a step that only moves the trail repaints a small part of the view.
#include "tests/support/ChartScreen.h"
#include "tests/support/PictureRig.h"

#include "port/ChartView.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseCourse.h"
#include "training/forms/TChaseTrainerForm.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using testsupport::flushRepaints;
using testsupport::PaintRecorder;
using testsupport::PictureRig;
using testsupport::showsWholeRender;

class ChaseChartSteps : public ::testing::Test {
protected:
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

} // namespace
