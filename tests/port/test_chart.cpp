/*
 * Tests the chart port against exact pixels and signals. They cover colour conversion between
 * packed integers and QColor, how axes map data to pixels, equal scaling, range checks, automatic
 * ranges and label values. They then render shapes, lines, markers and areas with
 * ChartRenderer::renderImage and sample the pixels of the resulting image. Most render tests use
 * PixelChart, where hidden labels and axis lines let the plot fill a 201 x 201 image whose data
 * units are pixels, so each expectation names one pixel. The last tests count ChartModel's changed
 * and movingSeriesChanged emissions and check that seriesRect bounds every pixel a series draws.
 */
#include "port/ChartModel.h"
#include "port/ChartRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using port::ChartAxisId;
using port::ChartModel;
using port::ChartRenderer;
using port::ChartShapeSeries;
using port::ChartShapeStyle;

// Shape colours built through the conversion under test. The colour test below shows the first
// decodes to (188, 211, 254) and the second to pure blue, so both differ from the white plot and a
// sampled pixel shows which part of a shape painted it.
const QColor kFill = port::fromWindowsColor(16700348);
const QColor kPen = port::fromWindowsColor(16711680);
const QColor kPlot = Qt::white;

// A chart whose plot is the whole 201 x 201 image and whose data units are pixels:
// data (x, y) is drawn on pixel (x, 200 - y).
class PixelChart : public ::testing::Test {
protected:
    // Labels and axis lines are hidden so nothing takes room from the plot. The grey background
    // differs from the white plot, so pixels outside the plot can be told apart.
    void SetUp() override
    {
        model.bottomAxis().setLabelsVisible(false);
        model.leftAxis().setLabelsVisible(false);
        model.bottomAxis().setLineVisible(false);
        model.leftAxis().setLineVisible(false);
        // 201 pixels hold the 200 units between 0 and 200, one unit per pixel. Data x = 50 lands
        // on column 50.
        model.bottomAxis().setMinMax(0, 200);
        model.leftAxis().setMinMax(0, 200);
        model.setPlotColor(kPlot);
        model.setBackgroundColor(Qt::gray);
    }
    QImage render() { return ChartRenderer::renderImage(model, QSize(201, 201)); }
    // Flips data y into an image row: data y = 150 is row 50, data y = 0 is the bottom row 200.
    static QColor at(const QImage& image, int x, int dataY) { return image.pixelColor(x, 200 - dataY); }

    // Adds a shape series owned by the model, filled with kFill and outlined in kPen 1 pixel wide.
    // The pen's last field is true, which DashedAndWidePens shows the outline needs. The default
    // box is 50..150 on both axes. The reference stays usable until the series is removed from the
    // model.
    ChartShapeSeries& shape(ChartShapeStyle style, double x0 = 50, double y0 = 50, double x1 = 150, double y1 = 150)
    {
        auto& s = model.add<ChartShapeSeries>(style);
        s.setColor(kFill);
        s.setPen({kPen, 1, Qt::SolidLine, true});
        s.setBounds(x0, y0, x1, y1);
        return s;
    }

    ChartModel model;
};

// Each case is checked both ways. The low byte is red, the next byte green and the third blue:
// 0x123456 gives red 0x56, green 0x34 and blue 0x12.
TEST(ChartColour, WindowsValuesAreBlueGreenRed)
{
    struct Case {
        std::uint32_t value;
        QColor colour;
    };
    const Case cases[] = {
        {16700348, QColor(188, 211, 254)}, {255, QColor(255, 0, 0)},     {16711680, QColor(0, 0, 255)},
        {0x00FF00, QColor(0, 255, 0)},     {0, QColor(0, 0, 0)},         {0xFFFFFF, QColor(255, 255, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port::fromWindowsColor(c.value), c.colour) << c.value;
        EXPECT_EQ(port::toWindowsColor(c.colour), c.value) << c.value;
    }
    // Values with bits set above the three colour bytes do not round-trip. One gives alpha 0, the
    // other an invalid colour.
    EXPECT_EQ(port::fromWindowsColor(0x1FFFFFFF).alpha(), 0);
    EXPECT_FALSE(port::fromWindowsColor(0x8000000F).isValid());
}

// The x range of 200 units spans columns 10..210 and the y range of 100 units spans rows 120..20,
// so both scales are one pixel per unit. Data (25, -10) is 125 units from the left and 40 up from
// the bottom: pixel (135, 80).
TEST(ChartAxis, DataMapsToPixelsAtBothEndsOfThePlot)
{
    ChartModel model;
    model.bottomAxis().setLabelsVisible(false);
    model.leftAxis().setLabelsVisible(false);
    model.bottomAxis().setMinMax(-100, 100);
    model.leftAxis().setMinMax(-50, 50);
    const QRect bounds(10, 20, 201, 101);
    const auto m = ChartRenderer::mapper(model, bounds);
    EXPECT_EQ(m.plot(), bounds);

    struct Case {
        QPointF data;
        QPoint pixel;
    };
    const Case cases[] = {
        {{-100, -50}, {10, 120}}, {{100, 50}, {210, 20}}, {{0, 0}, {110, 70}}, {{25, -10}, {135, 80}},
        {{-100.4, 50.4}, {10, 20}}, // rounded to the nearest pixel
    };
    // Mapping back from the rounded pixel must land within half a unit of the data. In the last
    // case -100.4 maps to column 9.6, which rounds to 10.
    for (const auto& c : cases) {
        EXPECT_EQ(m.toPixelRounded(c.data), c.pixel) << c.data.x() << "," << c.data.y();
        const QPointF back = m.toData(QPointF(c.pixel));
        EXPECT_NEAR(back.x(), c.data.x(), 0.5);
        EXPECT_NEAR(back.y(), c.data.y(), 0.5);
    }
}

TEST(ChartAxis, EqualScaleWidensOneRangeAboutItsMiddleToTheShapeOfThePlot)
{
    // A unit is as many pixels across as up and down; the axes' own ranges stay and are still all shown.
    struct Case {
        const char* name;
        QRect bounds;
        double x0, x1, y0, y1;
    };
    const Case cases[] = {
        {"ranges already of the plot's shape", QRect(0, 0, 201, 101), -100, 100, -50, 50},
        {"the left range is the wider one", QRect(0, 0, 905, 754), -255, 255, -225, 225},
        {"the bottom range is the wider one", QRect(0, 0, 905, 754), -6.18, 6.18, -5, 5},
        {"off centre, in a tall plot", QRect(5, 5, 300, 600), 10, 30, 100, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartModel model;
        model.bottomAxis().setLabelsVisible(false);
        model.leftAxis().setLabelsVisible(false);
        model.bottomAxis().setMinMax(c.x0, c.x1);
        model.leftAxis().setMinMax(c.y0, c.y1);
        model.setEqualScale(true);
        const auto m = ChartRenderer::mapper(model, c.bounds);
        EXPECT_EQ(m.plot(), c.bounds);
        // Pixels per unit each way. Pixel y grows downward, so the up-down difference subtracts in
        // the other order. The tolerance is relative to the scale.
        const double across = m.toPixelX(1.0) - m.toPixelX(0.0);
        const double upDown = m.toPixelY(0.0) - m.toPixelY(1.0);
        EXPECT_NEAR(across, upDown, 1e-9 * upDown);
        // Widened only: both ranges lie inside the plot, one of them from edge to edge; about the middle.
        const double left = m.toPixelX(c.x0), right = m.toPixelX(c.x1);
        const double bottom = m.toPixelY(c.y0), top = m.toPixelY(c.y1);
        EXPECT_GE(left, c.bounds.left() - 1e-6);
        EXPECT_LE(right, c.bounds.right() + 1e-6);
        EXPECT_LE(bottom, c.bounds.bottom() + 1e-6);
        EXPECT_GE(top, c.bounds.top() - 1e-6);
        // One of the two ranges must still reach both edges of the plot. Otherwise the scale was
        // shrunk more than needed.
        const bool acrossFull = std::abs(left - c.bounds.left()) < 1e-6 && std::abs(right - c.bounds.right()) < 1e-6;
        const bool upDownFull = std::abs(bottom - c.bounds.bottom()) < 1e-6 && std::abs(top - c.bounds.top()) < 1e-6;
        EXPECT_TRUE(acrossFull || upDownFull);
        // Widening is symmetric, so each range's midpoint stays at the plot's centre.
        EXPECT_NEAR(m.toPixelX((c.x0 + c.x1) / 2), (c.bounds.left() + c.bounds.right()) / 2.0, 1e-6);
        EXPECT_NEAR(m.toPixelY((c.y0 + c.y1) / 2), (c.bounds.top() + c.bounds.bottom()) / 2.0, 1e-6);
    }
}

// Titles and visible labels take room, so the plot must sit inside the bounds with a margin on the
// left and below. The data corners must still map exactly to the plot's corners.
TEST(ChartAxis, VisibleLabelsAndTitlesShrinkThePlotAndKeepTheMapping)
{
    ChartModel model;
    model.bottomAxis().setMinMax(130, 210);
    model.leftAxis().setMinMax(30, 160);
    model.bottomAxis().setTitle("Height");
    model.leftAxis().setTitle("Weight");
    const QRect bounds(0, 0, 919, 693);
    QImage image(bounds.size(), QImage::Format_ARGB32);
    // The mapper is given an image of the target size. The plot it reports is expected to match
    // what renderImage later draws at that size, which the yellow centre pixel checks.
    const auto m = ChartRenderer::mapper(model, bounds, &image);
    EXPECT_TRUE(bounds.contains(m.plot()));
    EXPECT_GT(m.plot().left(), 0);
    EXPECT_LT(m.plot().bottom(), bounds.bottom());
    EXPECT_EQ(m.toPixelRounded({130, 30}), QPoint(m.plot().left(), m.plot().bottom()));
    EXPECT_EQ(m.toPixelRounded({210, 160}), QPoint(m.plot().right(), m.plot().top()));
    // Drawing with labels and titles works and leaves the plot its own colour.
    model.setPlotColor(Qt::yellow);
    const QImage drawn = ChartRenderer::renderImage(model, bounds.size());
    EXPECT_EQ(drawn.pixelColor(m.plot().center()), QColor(Qt::yellow));
}

// Setting a manual range turns automatic off. A reversed or infinite range throws and leaves the
// previous range of -5..5 in place.
TEST(ChartAxis, ManualRangeRejectsReversedOrNonFiniteValues)
{
    ChartModel model;
    model.leftAxis().setAutomatic(true);
    model.leftAxis().setMinMax(-5, 5);
    EXPECT_FALSE(model.leftAxis().automatic());
    EXPECT_THROW(model.leftAxis().setMinMax(6, 5), std::invalid_argument);
    EXPECT_THROW(model.leftAxis().setMinMax(0, std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_EQ(model.leftAxis().minimum(), -5);
    EXPECT_EQ(model.leftAxis().maximum(), 5);
    model.leftAxis().setMinMax(3, 3); // a flat range is allowed
    EXPECT_EQ(model.leftAxis().minimum(), 3);
}

// Even an empty chart must give lo < hi, so mapping never divides by a zero span.
TEST(ChartAxis, AutomaticRangeFollowsVisibleDataIncludingStackedAreas)
{
    ChartModel model;
    model.bottomAxis().setAutomatic(true);
    model.leftAxis().setAutomatic(true);
    double lo = 0, hi = 0;
    model.effectiveRange(ChartAxisId::Left, lo, hi);
    EXPECT_LT(lo, hi); // empty chart: still a usable range

    auto& a = model.add<port::ChartAreaSeries>();
    auto& b = model.add<port::ChartAreaSeries>();
    a.setStacked(true);
    b.setStacked(true);
    // Two iterations, x = 120 and x = 214, so the bottom range is exactly 120..214.
    for (int x = 120; x <= 214; x += 94) {
        a.addXY(x, 50);
        b.addXY(x, 30);
    }
    // A hidden series far outside the data must not widen either range.
    auto& hidden = model.add<port::ChartLineSeries>();
    hidden.addXY(1000, 1000);
    hidden.setVisible(false);

    model.effectiveRange(ChartAxisId::Bottom, lo, hi);
    EXPECT_EQ(lo, 120);
    EXPECT_EQ(hi, 214);
    // Stacking puts b on a: 50 + 30 = 80 is the top. The expected bottom of 0 shows the areas'
    // base is included.
    model.effectiveRange(ChartAxisId::Left, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 80);
}

TEST(ChartAxis, LabelValuesTextsAndHook)
{
    port::ChartAxis axis(ChartAxisId::Left);
    // A fixed step of 5 from 30 to 160 gives (160 - 30) / 5 + 1 = 27 values. The ends are included
    // exactly.
    axis.setIncrement(5);
    const auto values = axis.labelValues(30, 160);
    ASSERT_EQ(values.size(), 27u);
    EXPECT_EQ(values.front(), 30);
    EXPECT_EQ(values.back(), 160);
    // An increment of 0 lets the axis choose its step. The test only bounds the count and fixes
    // the first value at the range start.
    axis.setIncrement(0);
    const auto automatic = axis.labelValues(-150, 150);
    ASSERT_FALSE(automatic.empty());
    EXPECT_LE(automatic.size(), 11u);
    EXPECT_EQ(automatic.front(), -150);

    EXPECT_EQ(port::ChartAxis::defaultLabelText(70), "70");
    EXPECT_EQ(port::ChartAxis::defaultLabelText(2.5), "2.5");
    EXPECT_EQ(port::ChartAxis::defaultLabelText(-0.125), "-0.125");
    // A tiny negative value prints as "0", not "-0".
    EXPECT_EQ(port::ChartAxis::defaultLabelText(-0.0001), "0");

    ChartModel model;
    EXPECT_EQ(model.axisLabelText(ChartAxisId::Bottom, 70), "70");
    // The hook may rewrite the default text. It returns early for other axes, so the left axis
    // keeps "70". For 70 on the bottom axis: feet = 5 and inches = 70 - 60 = 10, giving 5' 10".
    model.setAxisLabelHook([](ChartAxisId axis, double v, QString& text) {
        if (axis != ChartAxisId::Bottom)
            return;
        const int feet = int(v / 12);
        const int inches = int(v - feet * 12);
        text = QString::number(feet) + "' " + QString::number(inches) + "\"";
    });
    EXPECT_EQ(model.axisLabelText(ChartAxisId::Bottom, 70), "5' 10\"");
    EXPECT_EQ(model.axisLabelText(ChartAxisId::Left, 70), "70");
}

// ---- shapes

struct Sample {
    int x, y; // data units = pixels, y counted upward
    // Which colour the pixel must have: kPen, kFill or kPlot.
    enum { Pen, Fill, Plot } expect;
};

struct ShapeCase {
    const char* name;
    ChartShapeStyle style;
    std::vector<Sample> samples;
};

// Every shape uses the box 50..150. Each is drawn twice, the second time with its corners given in
// reverse, so the bounds must be normalised before drawing. Circle sample (53, 53) is inside the
// box but about 66 pixels from the centre, beyond the radius of 50. The inverted triangle has its
// wide edge at the top (y = 150) and its apex at (100, 50).
TEST_F(PixelChart, EachShapeFillsItsBoxAndOutlinesItsEdge)
{
    const ShapeCase cases[] = {
        {"circle",
         ChartShapeStyle::Circle,
         {{100, 100, Sample::Fill}, {50, 100, Sample::Pen}, {150, 100, Sample::Pen}, {100, 50, Sample::Pen},
          {100, 150, Sample::Pen}, {53, 53, Sample::Plot}, {147, 147, Sample::Plot}, {45, 100, Sample::Plot}}},
        {"rectangle",
         ChartShapeStyle::Rectangle,
         {{100, 100, Sample::Fill}, {52, 52, Sample::Fill}, {50, 100, Sample::Pen}, {150, 100, Sample::Pen},
          {100, 50, Sample::Pen}, {100, 150, Sample::Pen}, {50, 50, Sample::Pen}, {150, 150, Sample::Pen},
          {49, 100, Sample::Plot}, {151, 100, Sample::Plot}}},
        {"inverted triangle",
         ChartShapeStyle::InvertedTriangle,
         {{100, 120, Sample::Fill}, {100, 150, Sample::Pen}, {60, 150, Sample::Pen}, {100, 50, Sample::Pen},
          {55, 60, Sample::Plot}, {145, 60, Sample::Plot}, {100, 45, Sample::Plot}}},
        {"cross",
         ChartShapeStyle::Cross,
         {{100, 100, Sample::Pen}, {50, 100, Sample::Pen}, {150, 100, Sample::Pen}, {100, 50, Sample::Pen},
          {100, 150, Sample::Pen}, {75, 75, Sample::Plot}, {125, 125, Sample::Plot}, {50, 50, Sample::Plot}}},
        {"diagonal cross",
         ChartShapeStyle::DiagonalCross,
         {{100, 100, Sample::Pen}, {50, 50, Sample::Pen}, {150, 150, Sample::Pen}, {50, 150, Sample::Pen},
          {150, 50, Sample::Pen}, {75, 75, Sample::Pen}, {100, 60, Sample::Plot}, {50, 100, Sample::Plot}}},
        {"horizontal line",
         ChartShapeStyle::HorizontalLine,
         {{50, 100, Sample::Pen}, {100, 100, Sample::Pen}, {150, 100, Sample::Pen}, {100, 60, Sample::Plot},
          {100, 150, Sample::Plot}, {40, 100, Sample::Plot}, {160, 100, Sample::Plot}}},
        {"vertical line",
         ChartShapeStyle::VerticalLine,
         {{100, 50, Sample::Pen}, {100, 100, Sample::Pen}, {100, 150, Sample::Pen}, {60, 100, Sample::Plot},
          {150, 100, Sample::Plot}, {100, 40, Sample::Plot}, {100, 160, Sample::Plot}}},
    };
    for (const auto& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " (corners reversed)" : ""));
            // Removes series 0 until none are left, so each case draws on an empty chart.
            while (model.seriesCount() > 0)
                model.remove(model.series(0));
            if (reversed)
                shape(c.style, 150, 150, 50, 50);
            else
                shape(c.style);
            const QImage image = render();
            for (const auto& s : c.samples) {
                const QColor want = s.expect == Sample::Pen ? kPen : s.expect == Sample::Fill ? kFill : kPlot;
                EXPECT_EQ(at(image, s.x, s.y), want) << "at " << s.x << "," << s.y;
            }
        }
    }
}

// A transparent shape, and a shape whose brush is NoBrush, both leave the inside at the plot
// colour while the outline is still drawn.
TEST_F(PixelChart, TransparentShapeDrawsOnlyItsOutline)
{
    auto& s = shape(ChartShapeStyle::Circle);
    s.setTransparent(true);
    QImage image = render();
    EXPECT_EQ(at(image, 100, 100), kPlot);
    EXPECT_EQ(at(image, 50, 100), kPen);

    s.setTransparent(false);
    s.setBrushStyle(Qt::NoBrush);
    image = render();
    EXPECT_EQ(at(image, 100, 100), kPlot);
}

// Counts colours over the 81 x 81 square 60..140 inside the rectangle. More than 200 fill pixels
// but more plot pixels means thin hatch lines over the background. Other = 0 means no blended
// shades appear.
TEST_F(PixelChart, HatchedFillLeavesTheBackgroundBetweenItsLines)
{
    auto& s = shape(ChartShapeStyle::Rectangle);
    s.setBrushStyle(Qt::DiagCrossPattern);
    const QImage image = render();
    int fill = 0, plot = 0, other = 0;
    for (int y = 60; y <= 140; ++y)
        for (int x = 60; x <= 140; ++x) {
            const QColor c = at(image, x, y);
            (c == kFill ? fill : c == kPlot ? plot : other)++;
        }
    EXPECT_GT(fill, 200);
    EXPECT_GT(plot, fill); // thin hatch lines over the background
    EXPECT_EQ(other, 0);
    // Both diagonal directions are hatched: a diagonal run of fill pixels exists each way.
    auto diagonalRun = [&](int dx) {
        for (int y = 60; y <= 120; ++y)
            for (int x = 70; x <= 130; ++x) {
                bool run = true;
                for (int k = 0; k < 6 && run; ++k)
                    run = at(image, x + dx * k, y + k) == kFill;
                if (run)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(diagonalRun(1));
    EXPECT_TRUE(diagonalRun(-1));
}

// Samples the top edge y = 150 over the 97 columns 52..148, away from the corners. A dashed pen
// must leave both ink and gaps.
TEST_F(PixelChart, DashedAndWidePens)
{
    auto& s = shape(ChartShapeStyle::Rectangle);
    s.setTransparent(true);
    s.setPen({kPen, 1, Qt::DashLine, true});
    QImage image = render();
    int pen = 0, gap = 0;
    for (int x = 52; x <= 148; ++x)
        (at(image, x, 150) == kPen ? pen : gap)++;
    EXPECT_GT(pen, 20);
    EXPECT_GT(gap, 10);

    // A 4-pixel pen on the edge at 150 covers at least 149..151 but not 155.
    s.setPen({kPen, 4, Qt::SolidLine, true});
    image = render();
    EXPECT_EQ(at(image, 100, 151), kPen);
    EXPECT_EQ(at(image, 100, 149), kPen);
    EXPECT_EQ(at(image, 100, 155), kPlot);

    // With the pen's last field false, no outline is drawn at all.
    s.setPen({kPen, 1, Qt::SolidLine, false});
    image = render();
    EXPECT_EQ(at(image, 100, 150), kPlot);
}

// Series draw in the order they were added. The circle covers the green rectangle at the centre,
// and (20, 20) lies outside the circle. Hiding a series reveals whatever lies under it.
TEST_F(PixelChart, HiddenSeriesAreNotDrawnAndLaterSeriesDrawOnTop)
{
    auto& under = shape(ChartShapeStyle::Rectangle, 0, 0, 200, 200);
    under.setColor(Qt::green);
    auto& over = shape(ChartShapeStyle::Circle);
    QImage image = render();
    EXPECT_EQ(at(image, 100, 100), kFill);
    EXPECT_EQ(at(image, 20, 20), QColor(Qt::green));
    over.setVisible(false);
    image = render();
    EXPECT_EQ(at(image, 100, 100), QColor(Qt::green));
    under.setVisible(false);
    image = render();
    EXPECT_EQ(at(image, 100, 100), kPlot);
}

// Visible labels push the plot in from the image edge. The pixel just above the plot must keep the
// grey background even though the rectangle extends far past every edge.
TEST_F(PixelChart, ShapesOutsideThePlotAreClipped)
{
    model.setBackgroundColor(Qt::gray);
    model.bottomAxis().setLabelsVisible(true); // makes room around the plot
    shape(ChartShapeStyle::Rectangle, -1000, -1000, 1000, 1000);
    const QImage image = ChartRenderer::renderImage(model, QSize(201, 201));
    const QRect plot = ChartRenderer::plotRect(model, image.rect(), const_cast<QImage*>(&image));
    ASSERT_GT(plot.top(), 0);
    EXPECT_EQ(image.pixelColor(plot.center()), kFill);
    EXPECT_EQ(image.pixelColor(plot.center().x(), plot.top() - 1), QColor(Qt::gray));
}

// ---- lines, points, areas

TEST(ChartFastLine, FixedTrailDropsTheOldestPoint)
{
    ChartModel model;
    auto& trail = model.add<port::ChartFastLineSeries>();
    for (int i = 0; i < 14; ++i)
        trail.addXY(0, 0);
    for (int i = 1; i <= 20; ++i) {
        trail.shift(i, -i);
        ASSERT_EQ(trail.points().size(), 14u);
        EXPECT_EQ(trail.points().back(), QPointF(i, -i));
    }
    EXPECT_EQ(trail.points().front(), QPointF(7, -7));

    trail.clear();
    trail.removeFirst(); // nothing to drop: no effect
    trail.shift(3, 4);   // an empty trail just takes the point
    ASSERT_EQ(trail.points().size(), 1u);
    EXPECT_EQ(trail.points().front(), QPointF(3, 4));
}

// The 4-pixel pen covers rows 99..101 around y = 100 but not 106. (180, 140) lies on the vertical
// segment and (150, 140) lies off every segment.
TEST_F(PixelChart, FastLineIsDrawnInItsColourAndWidth)
{
    auto& trail = model.add<port::ChartFastLineSeries>();
    trail.setColor(Qt::red);
    trail.setPenWidth(4);
    trail.addXY(20, 100);
    trail.addXY(180, 100);
    trail.addXY(180, 180);
    const QImage image = render();
    EXPECT_EQ(at(image, 100, 100), QColor(Qt::red));
    EXPECT_EQ(at(image, 100, 101), QColor(Qt::red));
    EXPECT_EQ(at(image, 100, 99), QColor(Qt::red));
    EXPECT_EQ(at(image, 100, 106), kPlot);
    EXPECT_EQ(at(image, 180, 140), QColor(Qt::red));
    EXPECT_EQ(at(image, 150, 140), kPlot);
}

// A red line series of the given kind and pen width through the points.
template <class Series>
void addRedLine(ChartModel& model, const std::vector<QPointF>& points, int width)
{
    // The model owns the series. The caller removes it through model.series(0) when done.
    auto& s = model.add<Series>();
    s.setColor(Qt::red);
    s.setPenWidth(width);
    for (const QPointF& p : points)
        s.addXY(p.x(), p.y());
}

// A line whose points all fall on one pixel (a trail that stands still) still shows where it is: a dot of
// its pen's width there, as a line of one point has.
TEST_F(PixelChart, LineOfPointsOnOnePixelShowsADotOfItsPenThere)
{
    struct Case {
        const char* what;
        std::vector<QPointF> points;
        QPoint pixel; // data units = pixels, y counted upward
    };
    const std::vector<QPointF> fourteen(14, QPointF(100, 100));
    const Case cases[] = {
        {"one point", {{100, 100}}, {100, 100}},
        {"two equal points", {{60, 140}, {60, 140}}, {60, 140}},
        {"fourteen equal points", fourteen, {100, 100}},
        {"points within half a pixel of each other", {{30.3, 40.2}, {29.8, 39.7}, {30.1, 40.4}}, {30, 40}},
        {"fourteen equal points near a corner", std::vector<QPointF>(14, QPointF(198, 2)), {198, 2}},
        {"a trail come to rest",
         {{40, 100}, {70, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}},
         {100, 100}},
    };
    struct Kind {
        const char* what;
        void (*add)(ChartModel&, const std::vector<QPointF>&, int width);
    };
    const Kind kinds[] = {{"fast line", addRedLine<port::ChartFastLineSeries>}, {"line", addRedLine<port::ChartLineSeries>}};
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            for (int width : {1, 2, 4, 9}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + c.what + ", pen " + std::to_string(width));
                kind.add(model, c.points, width);
                const QImage image = render();
                // A square of the pen's width on the point's pixel (as far as it lies within the plot).
                const QRect dot(c.pixel.x() - width / 2, 200 - c.pixel.y() - width / 2, width, width);
                int missing = 0;
                for (int y = dot.top(); y <= dot.bottom(); ++y)
                    for (int x = dot.left(); x <= dot.right(); ++x)
                        if (image.rect().contains(x, y) && image.pixelColor(x, y) != QColor(Qt::red))
                            ++missing;
                EXPECT_EQ(missing, 0);
                // The pixel just above the square must be plot colour, so the dot is no taller
                // upward than the pen.
                EXPECT_EQ(image.pixelColor(dot.center().x(), dot.top() - 1), kPlot);
                // The chart holds only this series, so removing series 0 leaves it empty for the
                // next pass.
                model.remove(model.series(0));
            }
        }
    }
}

// No colour is set, so ink is counted as black. Over the 181 columns a dotted pen must show more
// than 30 of each.
TEST_F(PixelChart, DottedLineSeriesLeavesGaps)
{
    auto& line = model.add<port::ChartLineSeries>();
    line.setPenStyle(Qt::DotLine);
    line.addXY(10, 50);
    line.addXY(190, 50);
    const QImage image = render();
    int ink = 0, gap = 0;
    for (int x = 10; x <= 190; ++x)
        (at(image, x, 50) == QColor(Qt::black) ? ink : gap)++;
    EXPECT_GT(ink, 30);
    EXPECT_GT(gap, 30);
}

// A 20 x 20 marker reaches about 10 pixels from its point. Offsets of 8 are inside it and offsets
// of 13 are outside.
TEST_F(PixelChart, PointMarkerHasItsPixelSize)
{
    auto& you = model.add<port::ChartPointSeries>();
    you.setColor(Qt::black);
    you.setPointerSize(20, 20);
    you.setPointerPen({Qt::black, 1, Qt::SolidLine, true});
    you.addXY(100, 100);
    const QImage image = render();
    EXPECT_EQ(at(image, 100, 100), QColor(Qt::black));
    EXPECT_EQ(at(image, 108, 100), QColor(Qt::black));
    EXPECT_EQ(at(image, 100, 92), QColor(Qt::black));
    EXPECT_EQ(at(image, 113, 100), kPlot);
    EXPECT_EQ(at(image, 100, 87), kPlot);
}

// high draws after low, on top of it. At x = 100, high's value is halfway from 30 to 90, which is
// 60, so its top is 50 + 60 = 110. Rows 25 and 70..105 show the expected colours and 115 is above
// both areas.
TEST_F(PixelChart, StackedAreasLieOnOneAnother)
{
    auto& low = model.add<port::ChartAreaSeries>();
    auto& high = model.add<port::ChartAreaSeries>();
    low.setColor(Qt::blue);
    high.setColor(Qt::green);
    for (auto* s : {&low, &high}) {
        s->setStacked(true);
        s->setLinesVisible(false);
    }
    low.addXY(0, 50);
    low.addXY(200, 50);
    high.addXY(0, 30);
    high.addXY(200, 90);
    const QImage image = render();
    EXPECT_EQ(at(image, 100, 25), QColor(Qt::blue));
    EXPECT_EQ(at(image, 100, 70), QColor(Qt::green)); // 50 + 30..90 -> top 110 at x = 100
    EXPECT_EQ(at(image, 100, 105), QColor(Qt::green));
    EXPECT_EQ(at(image, 100, 115), kPlot);
    EXPECT_EQ(at(image, 10, 90), kPlot); // top 50 + 32.7 at x = 10

    // An unstacked area rises from the bottom of the chart.
    high.setStacked(false);
    const QImage flat = render();
    EXPECT_EQ(at(flat, 100, 25), QColor(Qt::green));
    EXPECT_EQ(at(flat, 100, 65), kPlot);
}

// Adding a series and adding a point each emit changed once. After setAutoRepaint(false) a shift
// emits nothing, but an axis change still does.
TEST(ChartModelSignal, ChangesAskForARepaintUnlessSwitchedOff)
{
    ChartModel model;
    int repaints = 0;
    QObject::connect(&model, &ChartModel::changed, [&] { ++repaints; });
    auto& trail = model.add<port::ChartFastLineSeries>();
    EXPECT_EQ(repaints, 1);
    trail.addXY(1, 1);
    EXPECT_EQ(repaints, 2);
    trail.setAutoRepaint(false);
    trail.shift(2, 2);
    EXPECT_EQ(repaints, 2);
    model.leftAxis().setMinMax(-1, 1);
    EXPECT_EQ(repaints, 3);
    // remove succeeds once. The second call finds the series no longer in the model and returns
    // false.
    EXPECT_TRUE(model.remove(trail));
    EXPECT_FALSE(model.remove(trail)); // freed and no longer part of the model
    EXPECT_EQ(model.seriesCount(), 0u);
}

// Rendering the same model twice must produce identical images.
TEST(ChartRender, SameModelGivesSamePixels)
{
    ChartModel model;
    model.bottomAxis().setMinMax(-180, 180);
    model.leftAxis().setMinMax(-150, 150);
    auto& s = model.add<ChartShapeSeries>(ChartShapeStyle::Circle);
    s.setBounds(-30, -30, 30, 30);
    s.setColor(kFill);
    auto& t = model.add<port::ChartFastLineSeries>();
    t.addXY(0, 0);
    t.addXY(40, 70);
    const QImage a = ChartRenderer::renderImage(model, QSize(300, 250));
    const QImage b = ChartRenderer::renderImage(model, QSize(300, 250));
    EXPECT_EQ(a, b);
}

} // namespace

namespace {

// Connected only after the test's setup, so setup changes are not counted. whole counts changed
// emissions, and moved lists each series movingSeriesChanged reports, in order.
struct Announcements {
    explicit Announcements(ChartModel& model)
    {
        QObject::connect(&model, &ChartModel::changed, [this] { ++whole; });
        QObject::connect(&model, &ChartModel::movingSeriesChanged, [this](const port::ChartSeries* s) { moved.push_back(s); });
    }
    int whole = 0;
    std::vector<const port::ChartSeries*> moved;
};

} // namespace

// The trail moves with autoRepaint off, and the outline is static with autoRepaint off. Setters
// that set the same range or flag must stay silent. Any such call still releases held-back
// changes: the trail's as one moving announcement, and the outline's as a whole-chart change.
TEST(ChartModelSignal, AnUnchangedAxisAnnouncesOnlyHeldBackMovingSeries)
{
    ChartModel model;
    model.bottomAxis().setMinMax(-10, 10);
    model.leftAxis().setMinMax(-5, 5);
    auto& trail = model.add<port::ChartFastLineSeries>();
    trail.addXY(0, 0);
    trail.setMoving(true);
    trail.setAutoRepaint(false);
    auto& outline = model.add<ChartShapeSeries>(ChartShapeStyle::Rectangle);
    outline.setAutoRepaint(false);
    Announcements seen(model);

    // The game step sets the same ranges every time: nothing to announce.
    for (int i = 0; i < 3; ++i) {
        model.bottomAxis().setMinMax(-10, 10);
        model.leftAxis().setMinMax(-5, 5);
        model.leftAxis().setAutomatic(false);
    }
    EXPECT_EQ(seen.whole, 0);
    EXPECT_TRUE(seen.moved.empty());

    // A held-back trail change is shown by the next repaint request, once, as a moving change.
    trail.shift(1, 1);
    trail.shift(2, 1);
    EXPECT_TRUE(seen.moved.empty());
    model.leftAxis().setMinMax(-5, 5);
    model.bottomAxis().setMinMax(-10, 10);
    EXPECT_EQ(seen.moved, std::vector<const port::ChartSeries*>{&trail});
    EXPECT_EQ(seen.whole, 0);

    // A held-back static change asks for the whole chart.
    outline.setBounds(1, 1, 2, 2);
    model.bottomAxis().setMinMax(-10, 10);
    EXPECT_EQ(seen.whole, 1);

    // A new range is a change of the whole chart; it shows held-back changes too.
    trail.shift(3, 3);
    model.bottomAxis().setMinMax(-20, 20);
    EXPECT_EQ(seen.whole, 2);
    EXPECT_EQ(seen.moved.size(), 1u);
    model.bottomAxis().setMinMax(-10, 10);
    model.bottomAxis().setMinMax(-10, 10);
    EXPECT_EQ(seen.whole, 3);
    EXPECT_EQ(seen.moved.size(), 1u);
}

// A moving marker's new point is first reported as a moving change. Once the left range is
// automatic, a new point can change the range, so it is reported as a whole-chart change instead.
TEST(ChartModelSignal, MovingSeriesMovesTheWholeChartWhenItSetsAnAutomaticRange)
{
    ChartModel model;
    auto& marker = model.add<port::ChartPointSeries>();
    marker.setMoving(true);
    Announcements seen(model);
    marker.addXY(1, 1);
    EXPECT_EQ(seen.moved, std::vector<const port::ChartSeries*>{&marker});
    EXPECT_EQ(seen.whole, 0);
    model.leftAxis().setAutomatic(true);
    EXPECT_EQ(seen.whole, 1);
    marker.addXY(5, 7);
    EXPECT_EQ(seen.whole, 2);
    EXPECT_EQ(seen.moved.size(), 1u);
}

// Every pixel a series draws lies in the rectangle a view repaints for it.
TEST_F(PixelChart, SeriesRectHoldsEveryPixelTheSeriesDraws)
{
    struct Case {
        const char* what;
        std::function<port::ChartSeries&(ChartModel&)> make;
    };
    const std::vector<Case> cases = {
        {"circle, wide pen",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<ChartShapeSeries>(ChartShapeStyle::Circle);
             s.setPen({kPen, 7, Qt::SolidLine, true});
             s.setBounds(60.4, 70.6, 90.2, 95.5);
             return s;
         }},
        {"diagonal cross, pen 4",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<ChartShapeSeries>(ChartShapeStyle::DiagonalCross);
             s.setPen({kPen, 4, Qt::SolidLine, true});
             s.setBounds(20, 30, 120, 60);
             return s;
         }},
        {"inverted triangle, pen 5",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<ChartShapeSeries>(ChartShapeStyle::InvertedTriangle);
             s.setPen({kPen, 5, Qt::SolidLine, true});
             s.setBounds(150, 150, 100, 100);
             return s;
         }},
        {"trail with sharp turns, pen 4",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<port::ChartFastLineSeries>();
             s.setPenWidth(4);
             for (const QPointF& p : {QPointF(40, 40), QPointF(120, 44), QPointF(42, 48), QPointF(130, 120), QPointF(129, 40)})
                 s.addXY(p.x(), p.y());
             return s;
         }},
        {"trail at rest on one point, pen 4",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<port::ChartFastLineSeries>();
             s.setPenWidth(4);
             for (int i = 0; i < 14; ++i)
                 s.addXY(77.3, 121.6);
             return s;
         }},
        {"one-point line, pen 9",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<port::ChartLineSeries>();
             s.setPenWidth(9);
             s.addXY(100, 100);
             return s;
         }},
        {"markers with a wide outline",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<port::ChartPointSeries>();
             s.setPointerSize(14, 9);
             s.setPointerPen({kPen, 3, Qt::SolidLine, true});
             s.addXY(30, 30);
             s.addXY(170, 60);
             return s;
         }},
        {"area with its line",
         [](ChartModel& m) -> port::ChartSeries& {
             auto& s = m.add<port::ChartAreaSeries>();
             s.setLinePen({kPen, 6, Qt::SolidLine, true});
             s.addXY(40, 80);
             s.addXY(90, 150);
             s.addXY(140, 110);
             return s;
         }},
    };
    const QImage empty = render();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port::ChartSeries& series = c.make(model);
        const QImage drawn = render();
        // The rectangle is computed after rendering, from a mapper for the same bounds renderImage
        // used.
        const QRect allowed = ChartRenderer::seriesRect(model, series, ChartRenderer::mapper(model, QRect(0, 0, 201, 201)));
        int changed = 0;
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 201; ++x)
                if (drawn.pixel(x, y) != empty.pixel(x, y)) {
                    ++changed;
                    ASSERT_TRUE(allowed.contains(x, y)) << "pixel " << x << ", " << y << " outside " << allowed.x() << ","
                                                        << allowed.y() << " " << allowed.width() << "x" << allowed.height();
                }
        EXPECT_GT(changed, 0);
        // A hidden series needs no repaint, so its rectangle must be empty. It is then removed so
        // the next case starts from the empty picture.
        series.setVisible(false);
        EXPECT_TRUE(ChartRenderer::seriesRect(model, series, ChartRenderer::mapper(model, QRect(0, 0, 201, 201))).isEmpty());
        model.remove(series);
    }
}
