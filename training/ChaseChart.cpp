/*
 * Builds the Chase course view as a chart model with equal scale and bare axes, then adds four
 * series in a fixed order: the hatched platform area, the white course outline, the moving target
 * circle and a fast-line trail. The controller later moves these series through the header's
 * accessors. DrawSensors replaces the sensor circles and resizes the platform area from a sensor
 * layout. All of its geometry comes from ChaseCourse, so millimetres or inches match the rest of
 * the chart.
 */
#include "training/ChaseChart.h"

#include "training/ChaseCourse.h"

namespace {

const QColor kBackground(0xF0, 0xF4, 0xF8);
const QColor kPlot(0x2E, 0x3B, 0x4E);
const QColor kPlatform(0x5A, 0x6C, 0x84);

} // namespace

ChaseChart::ChaseChart()
{
    model_.setBackgroundColor(kBackground);
    model_.setPlotColor(kPlot);
    // The course view is a map of the platform: a millimetre is as long across as up and down, so the
    // target stays round and the platform keeps its shape when the range widens for a far lean.
    model_.setEqualScale(true);
    // The axes show no labels, line or grid, so only the series are drawn; the initial ranges
    // below hold until the controller sets a range.
    for (port::ChartAxis* axis : {&model_.bottomAxis(), &model_.leftAxis()}) {
        axis->setLabelsVisible(false);
        axis->setLineVisible(false);
        axis->setGridVisible(false);
    }
    model_.bottomAxis().setMinMax(-kInitialBottom, kInitialBottom);
    model_.leftAxis().setMinMax(-kInitialLeft, kInitialLeft);

    platformArea_ = &model_.add<port::ChartShapeSeries>(port::ChartShapeStyle::Rectangle);
    platformArea_->setTitle(QStringLiteral("SeriesPlatformArea"));
    platformArea_->setColor(kPlatform);
    platformArea_->setBrushStyle(Qt::DiagCrossPattern);
    platformArea_->setPen({kPlatform, 2, Qt::DashLine, true});

    course_ = &model_.add<port::ChartShapeSeries>(port::ChartShapeStyle::DiagonalCross);
    course_->setTitle(QStringLiteral("Series2"));
    course_->setColor(Qt::white);
    course_->setTransparent(true);
    course_->setPen({Qt::white, 2, Qt::SolidLine, true});

    target_ = &model_.add<port::ChartShapeSeries>(port::ChartShapeStyle::Circle);
    target_->setTitle(QStringLiteral("BoxSeries"));
    target_->setColor(port::fromWindowsColor(kTargetColour));
    target_->setPen({port::fromWindowsColor(kTargetColour).darker(130), 1, Qt::SolidLine, true});
    target_->setMoving(true);

    trail_ = &model_.add<port::ChartFastLineSeries>();
    trail_->setTitle(QStringLiteral("SeriesPosturogram"));
    trail_->setColor(Qt::red);
    trail_->setPenWidth(4);
    trail_->setAutoRepaint(false);
    trail_->setMoving(true);
    // The trail starts with its full kTrailPoints (14) points, all at the origin.
    for (int i = 0; i < kTrailPoints; ++i)
        trail_->addXY(0.0, 0.0);
}

void ChaseChart::DrawSensors(int sensorCount, const SensorLayout& sensors, bool si)
{
    // Circles from an earlier call are removed first, so repeated calls never stack sensor
    // circles.
    for (port::ChartShapeSeries* s : sensors_)
        model_.remove(*s);
    sensors_.clear();

    std::vector<QPointF> positions;
    // Only 3 or 4 sensors give positions; any other count leaves positions empty, so
    // PlatformOutlineFor hides the outline and no circles are added.
    if (sensorCount == 3 || sensorCount == 4) {
        for (int i = 0; i < sensorCount; ++i)
            positions.emplace_back(sensors[std::size_t(i)].PosX, sensors[std::size_t(i)].PosY);
    }
    const ChaseCourse::PlatformOutline outline = ChaseCourse::PlatformOutlineFor(positions, si);
    platformArea_->setVisible(outline.visible);
    platformArea_->setStyle(outline.style);
    platformArea_->setBounds(outline.box.x0, outline.box.y0, outline.box.x1, outline.box.y1);

    // The radius is in chart units: 10 with SI, about 0.39 inches without.
    const double radius = ChaseCourse::SensorDiameter(si) / 2.0;
    for (const QPointF& p : positions) {
        auto& circle = model_.add<port::ChartShapeSeries>(port::ChartShapeStyle::Circle);
        circle.setTitle(QStringLiteral("Sensor"));
        circle.setColor(port::fromWindowsColor(kSensorColour));
        circle.setTransparent(true);
        circle.setPen({port::fromWindowsColor(kSensorColour), 2, Qt::SolidLine, true});
        const double cx = ChaseCourse::ToChart(p.x(), si);
        const double cy = ChaseCourse::ToChart(p.y(), si);
        // Each circle's box is its converted centre plus or minus the radius; e.g. a sensor at
        // (100, -50) mm with SI gives the box 90..110 by -60..-40.
        circle.setBounds(cx - radius, cy - radius, cx + radius, cy + radius);
        sensors_.push_back(&circle);
    }
}
