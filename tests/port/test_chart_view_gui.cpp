/*
 * GUI tests for ChartView, which paints a ChartModel in a widget, repaints when the model changes
 * and survives a model that goes away. IncrementalChart builds a chart with every layer: labelled
 * axes with a grid, a hatched static shape, moving shapes, a trail and markers, and a static
 * outline on top. After each kind of change, flushRepaints is called and showsWholeRender(view)
 * must hold. PaintRecorder collects the regions the view repaints. A moving series must repaint
 * only the union of its old and new seriesRect, while a static change must repaint the whole view.
 */
#include "port/ChartModel.h"
#include "port/ChartRenderer.h"
#include "port/ChartView.h"
#include "tests/support/ChartScreen.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace port;
using testsupport::flushRepaints;
using testsupport::PaintRecorder;
using testsupport::showsWholeRender;

// Both ranges span 200 units over 201 pixels, one unit per pixel. Data (40, 40) is column 100 + 40
// = 140 and row 100 - 40 = 60.
TEST(ChartView, PaintsTheModelAndRepaintsOnChange)
{
    port::ChartModel model;
    model.bottomAxis().setLabelsVisible(false);
    model.leftAxis().setLabelsVisible(false);
    model.bottomAxis().setLineVisible(false);
    model.leftAxis().setLineVisible(false);
    model.bottomAxis().setMinMax(-100, 100);
    model.leftAxis().setMinMax(-100, 100);
    auto& target = model.add<port::ChartShapeSeries>(port::ChartShapeStyle::Circle);
    target.setColor(port::fromWindowsColor(16700348));
    target.setBounds(20, 20, 60, 60);

    port::ChartView view(nullptr, &model);
    view.resize(201, 201);
    view.show();
    const QPoint centre = view.mapper().toPixelRounded({40, 40});
    EXPECT_EQ(centre, QPoint(140, 60));
    EXPECT_EQ(view.grab().toImage().pixelColor(centre), port::fromWindowsColor(16700348));

    target.setColor(Qt::green);
    // Events are processed so that any update the colour change queued has run before the grab.
    QApplication::processEvents();
    EXPECT_EQ(view.grab().toImage().pixelColor(centre), QColor(Qt::green));

    // Without a model the view paints its background and does not crash.
    view.setModel(nullptr);
    // With no model the centre no longer shows the green circle.
    EXPECT_NE(view.grab().toImage().pixelColor(centre), QColor(Qt::green));
}

// The model dies before the view. The view must clear its pointer and still paint without touching
// the destroyed model.
TEST(ChartView, ModelDestroyedBeforeTheViewIsNotUsed)
{
    port::ChartView view;
    {
        port::ChartModel model;
        view.setModel(&model);
        EXPECT_EQ(view.model(), &model);
    }
    EXPECT_EQ(view.model(), nullptr);
    view.resize(50, 50);
    view.grab();
}

// A chart with every layer: labelled axes with a grid, a hatched static shape under the moving series,
// moving shapes, lines and markers, and a static outline drawn over them.
class IncrementalChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setBackgroundColor(QColor(0xF0, 0xF4, 0xF8));
        model.setPlotColor(QColor(0x2E, 0x3B, 0x4E));
        model.bottomAxis().setMinMax(-100, 100);
        model.leftAxis().setMinMax(-80, 80);
        model.bottomAxis().setGridVisible(true);
        model.leftAxis().setTitle(QStringLiteral("mm"));

        hatch = &model.add<ChartShapeSeries>(ChartShapeStyle::Rectangle);
        hatch->setColor(Qt::gray);
        hatch->setBrushStyle(Qt::DiagCrossPattern);
        hatch->setBounds(-60, -50, 60, 50);
        target = &model.add<ChartShapeSeries>(ChartShapeStyle::Circle);
        target->setColor(Qt::yellow);
        target->setPen({Qt::darkYellow, 3, Qt::SolidLine, true});
        target->setBounds(-10, -10, 10, 10);
        target->setMoving(true);
        trail = &model.add<ChartFastLineSeries>();
        trail->setPenWidth(4);
        for (int i = 0; i < 8; ++i)
            trail->addXY(i * 3, -i * 2);
        trail->setAutoRepaint(false);
        trail->setMoving(true);
        marks = &model.add<ChartPointSeries>();
        marks->setPointerSize(11, 11);
        marks->setPointerPen({Qt::white, 2, Qt::SolidLine, true});
        marks->addXY(30, 30);
        marks->setMoving(true);
        outline = &model.add<ChartShapeSeries>(ChartShapeStyle::Circle);
        outline->setTransparent(true);
        outline->setPen({Qt::blue, 2, Qt::SolidLine, true});
        outline->setBounds(-20, -20, 20, 20);

        view.resize(420, 330);
        view.show();
        // Pending repaints are flushed, so each test starts from a fully painted view.
        flushRepaints();
    }

    ChartModel model;
    ChartView view{nullptr, &model};
    ChartShapeSeries* hatch = nullptr;
    ChartShapeSeries* target = nullptr;
    ChartFastLineSeries* trail = nullptr;
    ChartPointSeries* marks = nullptr;
    ChartShapeSeries* outline = nullptr;
};

TEST_F(IncrementalChart, EveryKindOfChangeShowsTheWholeRendersPixels)
{
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run in sequence on one chart, so each starts from the picture the previous one
    // left. Steps mix moving, held-back, static, range and size changes.
    const std::vector<Step> steps = {
        {"target moves under the outline", [&] { target->setBounds(-25, -5, -5, 15); }},
        {"target moves off to the edge", [&] { target->setBounds(85, 60, 110, 90); }},
        {"trail shifts, shown by an unchanged range",
         [&] {
             trail->shift(-40, 20);
             trail->shift(-45, 25);
             model.bottomAxis().setMinMax(-100, 100);
         }},
        {"trail shifts, shown with the target's move",
         [&] {
             trail->shift(-50, 30);
             target->setBounds(0, 0, 12, 12);
         }},
        {"marker added and moved", [&] { marks->addXY(-70, -60); }},
        // Only part of the marker and of the outline lie in the rectangles repainted for the target.
        {"target moves over a corner of the marker", [&] { target->setBounds(33, 33, 50, 50); }},
        {"target moves across the outline's edge", [&] { target->setBounds(15, -40, 35, -15); }},
        {"moving series hidden", [&] { target->setVisible(false); }},
        {"moving series shown again", [&] { target->setVisible(true); }},
        {"wider pen on a moving shape", [&] { target->setPen({Qt::darkYellow, 7, Qt::SolidLine, true}); }},
        {"axis range changes", [&] { model.leftAxis().setMinMax(-120, 120); }},
        {"static shape changes", [&] { hatch->setBounds(-30, -30, 90, 40); }},
        {"static outline over the moving series moves", [&] { outline->setBounds(0, -10, 40, 30); }},
        {"target moves after the picture was drawn again", [&] { target->setBounds(-90, -100, -60, -70); }},
        {"size changes", [&] { view.resize(380, 300); }},
        {"trail moves after the resize", [&] {
             trail->shift(10, 10);
             model.leftAxis().setAutomatic(false);
         }},
    };
    ASSERT_TRUE(showsWholeRender(view));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        flushRepaints();
        ASSERT_TRUE(showsWholeRender(view));
    }
}

// A moving target must repaint exactly its old rectangle joined with its new one, all in one
// region.
TEST_F(IncrementalChart, MovingSeriesRepaintsOnlyWhereItWasAndIs)
{
    PaintRecorder paints(&view);
    const ChartMapper m = view.mapper();
    const QRect before = ChartRenderer::seriesRect(model, *target, m);
    target->setBounds(20, 20, 40, 40);
    const QRect after = ChartRenderer::seriesRect(model, *target, m);
    flushRepaints();
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0].boundingRect(), before | after);

    // A held-back trail change alone repaints nothing until something asks for a repaint.
    paints.regions.clear();
    const QRect trailBefore = ChartRenderer::seriesRect(model, *trail, m);
    trail->shift(50, -50);
    flushRepaints();
    EXPECT_TRUE(paints.regions.empty());
    model.leftAxis().setMinMax(-80, 80);
    flushRepaints();
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0].boundingRect(), trailBefore | ChartRenderer::seriesRect(model, *trail, m));
    EXPECT_LT(paints.regions[0].boundingRect().width() * paints.regions[0].boundingRect().height(),
              view.width() * view.height() / 3);

    // A static change repaints the whole view.
    paints.regions.clear();
    hatch->setColor(Qt::darkGray);
    flushRepaints();
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0].boundingRect(), view.rect());
}

} // namespace
