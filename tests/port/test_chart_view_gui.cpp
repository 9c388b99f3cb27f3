#include "port/ChartView.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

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
    QApplication::processEvents();
    EXPECT_EQ(view.grab().toImage().pixelColor(centre), QColor(Qt::green));

    // Without a model the view paints its background and does not crash.
    view.setModel(nullptr);
    EXPECT_NE(view.grab().toImage().pixelColor(centre), QColor(Qt::green));
}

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

} // namespace
