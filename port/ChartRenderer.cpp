/*
 * Lays out and paints a chart model. plotLayout takes text margins off the bounds, and
 * equaliseScale may widen one axis range. The resulting Layout feeds a ChartMapper, which turns
 * data into whole pixels. renderLayer draws the background, the plot fill, the series in model
 * order clipped to the plot, then the axes; the Static and Moving layers split that sequence at
 * the model's first moving index. seriesRect uses the same mapper to bound each series' pixels, so
 * a partial repaint can skip series outside the painted region. Every entry point recomputes the
 * layout from model, bounds and device, so layout and drawing agree only when given the same
 * three.
 */
#include "port/ChartRenderer.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace port {

// ---- ChartMapper

ChartMapper::ChartMapper(const QRect& plot, double xMin, double xMax, double yMin, double yMax)
    : plot_(plot), xMin_(xMin), xMax_(xMax), yMin_(yMin), yMax_(yMax)
{
}

double ChartMapper::toPixelX(double x) const
{
    const double span = xMax_ - xMin_;
    // A zero, negative or NaN span fails this test, so every x collapses onto the left column
    // instead of dividing by zero.
    if (!(span > 0.0))
        return plot_.left();
    // Example: plot left 10, width 101, range 0..50 maps x = 25 to 10 + 0.5 * 100 = 60. xMin lands
    // on column 10 and xMax on column 110, which is the plot's right().
    return plot_.left() + (x - xMin_) / span * (plot_.width() - 1);
}

double ChartMapper::toPixelY(double y) const
{
    const double span = yMax_ - yMin_;
    if (!(span > 0.0))
        return plot_.bottom();
    // Y grows upward: yMin maps to bottom() and yMax to top(), because bottom() - (height - 1)
    // equals top() for a QRect.
    return plot_.bottom() - (y - yMin_) / span * (plot_.height() - 1);
}

QPoint ChartMapper::toPixelRounded(const QPointF& data) const
{
    // Clamp far outside values so that the conversion to int stays defined; they are clipped anyway.
    auto clampRound = [](double v) { return int(std::lround(std::clamp(v, -1.0e6, 1.0e6))); };
    // lround rounds halves away from zero, so a position of 59.5 lands on pixel 60.
    return {clampRound(toPixelX(data.x())), clampRound(toPixelY(data.y()))};
}

QPointF ChartMapper::toData(const QPointF& pixel) const
{
    // Inverse of toPixelX and toPixelY. The divisor is kept at least 1 so a one-pixel plot does
    // not divide by zero. A zero data span maps every pixel to the minimum.
    const double w = std::max(1, plot_.width() - 1);
    const double h = std::max(1, plot_.height() - 1);
    return {xMin_ + (pixel.x() - plot_.left()) / w * (xMax_ - xMin_),
            yMin_ + (plot_.bottom() - pixel.y()) / h * (yMax_ - yMin_)};
}

// ---- layout

namespace {

// kTick is the tick mark length and kGap the spacing around text. plotLayout reserves room with
// the same constants that drawAxes places labels with, so both follow a change here.
constexpr int kTick = 4;
constexpr int kGap = 2;

// The plot rectangle plus the data range drawn in it. The 0..1 defaults hold until plotLayout
// fills them from the model.
struct Layout {
    QRect plot;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
};

// With a device the metrics follow that device's resolution, so a layout computed for an image or
// printer matches what is drawn on it.
QFontMetrics metricsFor(const QFont& font, QPaintDevice* device)
{
    return device ? QFontMetrics(font, device) : QFontMetrics(font);
}

// Widens the drawn range of one axis about its middle so that a data unit is as many pixels on both
// (the mapper's scale: the plot's pixel span less one over the range).
void equaliseScale(Layout& l)
{
    const double w = std::max(1, l.plot.width() - 1);
    const double h = std::max(1, l.plot.height() - 1);
    const double xSpan = l.xMax - l.xMin, ySpan = l.yMax - l.yMin;
    // A degenerate range on either axis has no scale to match, so both ranges are left as they
    // are.
    if (!(xSpan > 0.0) || !(ySpan > 0.0))
        return;
    // Widens the axis with fewer data units per pixel and never narrows, so all data stays
    // visible. Example: w 200, h 100, x 0..10, y 0..10 gives 0.05 against 0.1 units per pixel, so
    // x becomes 5 ± 10/100*200/2, that is -5..15.
    if (xSpan / w < ySpan / h) {
        const double middle = (l.xMin + l.xMax) / 2.0, half = ySpan / h * w / 2.0;
        l.xMin = middle - half;
        l.xMax = middle + half;
    } else {
        const double middle = (l.yMin + l.yMax) / 2.0, half = xSpan / w * h / 2.0;
        l.yMin = middle - half;
        l.yMax = middle + half;
    }
}

Layout plotLayout(const ChartModel& model, const QRect& bounds, QPaintDevice* device)
{
    Layout l;
    model.effectiveRange(ChartAxisId::Bottom, l.xMin, l.xMax);
    model.effectiveRange(ChartAxisId::Left, l.yMin, l.yMax);

    const ChartAxis& bottom = model.bottomAxis();
    const ChartAxis& left = model.leftAxis();
    const bool anyText = bottom.labelsVisible() || left.labelsVisible() || !model.title().isEmpty();
    // With no label or title shown the plot fills the bounds and no font metrics are needed.
    if (!anyText) {
        l.plot = bounds;
        return l;
    }

    const QFontMetrics fm = metricsFor(model.font(), device);
    const int textH = fm.height();
    int marginL = kGap, marginR = kGap, marginT = kGap, marginB = kGap;
    if (!model.title().isEmpty())
        marginT += textH + kGap;
    if (left.labelsVisible()) {
        int widest = 0;
        // The left margin holds the widest label text for the values the axis labels in the
        // effective y range. The title is drawn rotated, so it takes one text height of width.
        for (double v : left.labelValues(l.yMin, l.yMax))
            widest = std::max(widest, fm.horizontalAdvance(model.axisLabelText(ChartAxisId::Left, v)));
        marginL += widest + kTick + kGap;
        if (!left.title().isEmpty())
            marginL += textH + kGap;
        // Half a text height above and below keeps the top and bottom labels, which are centred on
        // their ticks, inside the bounds.
        marginT = std::max(marginT, textH / 2 + kGap);
        marginB = std::max(marginB, textH / 2 + kGap);
    }
    if (bottom.labelsVisible()) {
        int widest = 0;
        for (double v : bottom.labelValues(l.xMin, l.xMax))
            widest = std::max(widest, fm.horizontalAdvance(model.axisLabelText(ChartAxisId::Bottom, v)));
        // max rather than += lets the bottom labels share the half-height reserve the left axis
        // may already have added.
        marginB = std::max(marginB, textH + kTick + 2 * kGap);
        if (!bottom.title().isEmpty())
            marginB += textH + kGap;
        // The first and last bottom labels are centred on the plot's edge columns, so half the
        // widest label is reserved on each side.
        marginR = std::max(marginR, widest / 2 + kGap);
        marginL = std::max(marginL, widest / 2 + kGap);
    }
    l.plot = bounds.adjusted(marginL, marginT, -marginR, -marginB);
    // If the margins leave less than two pixels either way, the text room is given up and the plot
    // takes the whole bounds. This keeps the mapper's width-1 and height-1 positive.
    if (l.plot.width() < 2 || l.plot.height() < 2)
        l.plot = bounds;
    return l;
}

Layout layoutFor(const ChartModel& model, const QRect& bounds, QPaintDevice* device)
{
    // Equal scaling needs the plot's pixel size, so it runs after the margins are known.
    Layout l = plotLayout(model, bounds, device);
    if (model.equalScale())
        equaliseScale(l);
    return l;
}

QPen qpen(const ChartPen& p)
{
    // A hidden pen or NoPen style strokes nothing. A negative width becomes 0, which Qt draws as a
    // one-pixel cosmetic line.
    if (!p.visible || p.style == Qt::NoPen)
        return QPen(Qt::NoPen);
    QPen pen(p.color);
    pen.setWidth(std::max(0, p.width));
    pen.setStyle(p.style);
    return pen;
}

// Like qpen, for series that keep colour, width and style apart. The width is passed on unchanged.
QPen linePen(const QColor& colour, int width, Qt::PenStyle style)
{
    if (style == Qt::NoPen)
        return QPen(Qt::NoPen);
    QPen pen(colour);
    pen.setWidth(width);
    pen.setStyle(style);
    return pen;
}

void drawShape(QPainter& p, const ChartMapper& m, const ChartShapeSeries& s)
{
    // Both corners are rounded first, so the shape fills exactly the pixel box they land on,
    // whatever their order.
    const QPoint a = m.toPixelRounded({s.x0(), s.y0()});
    const QPoint b = m.toPixelRounded({s.x1(), s.y1()});
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    // box has inclusive corners, which the diagonal cross uses as line endpoints.
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    // QRect(x, y, w, h) outlines span x .. x + w, so the outline lies on the box's edge pixels.
    const QRect outline(left, top, right - left, bottom - top);
    // The centre is rounded down: with left 10 and right 15, the cross arms meet at column 12.
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;

    p.setPen(qpen(s.pen()));
    // A transparent shape or one with NoBrush gets no fill and keeps only its outline.
    if (s.transparent() || s.brushStyle() == Qt::NoBrush)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(QBrush(s.color(), s.brushStyle()));

    switch (s.style()) {
    case ChartShapeStyle::Circle:
        p.drawEllipse(outline);
        break;
    case ChartShapeStyle::Rectangle:
        p.drawRect(outline);
        break;
    case ChartShapeStyle::InvertedTriangle: {
        // The base runs along the top edge and the apex sits at the bottom centre.
        const QPolygon tri({QPoint(left, top), QPoint(right, top), QPoint(cx, bottom)});
        p.drawPolygon(tri);
        break;
    }
    case ChartShapeStyle::Cross:
        p.drawLine(QPoint(left, cy), QPoint(right, cy));
        p.drawLine(QPoint(cx, top), QPoint(cx, bottom));
        break;
    case ChartShapeStyle::DiagonalCross:
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.topRight());
        break;
    case ChartShapeStyle::HorizontalLine:
        p.drawLine(QPoint(left, cy), QPoint(right, cy));
        break;
    case ChartShapeStyle::VerticalLine:
        p.drawLine(QPoint(cx, top), QPoint(cx, bottom));
        break;
    }
}

// Points is any container of QPointF offering empty(), size() and range iteration.
template <class Points>
void drawPolyline(QPainter& p, const ChartMapper& m, const Points& points, const QPen& pen)
{
    if (points.empty() || pen.style() == Qt::NoPen)
        return;
    QPolygon poly;
    poly.reserve(int(points.size()));
    for (const QPointF& pt : points)
        poly << m.toPixelRounded(pt);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // True only if some rounded point differs from the first, that is, the stroke would have
    // length.
    const bool hasLength =
        std::any_of(poly.cbegin(), poly.cend(), [&poly](const QPoint& q) { return q != poly.front(); });
    if (hasLength)
        p.drawPolyline(poly);
    // The newest point always shows as a dot of the pen: a line whose points all lie on one pixel (a
    // trail at rest) has no length and its stroke draws nothing, and a one-pixel stroke leaves out
    // its last pixel.
    p.drawPoint(poly.back());
}

void drawPoints(QPainter& p, const ChartMapper& m, const ChartPointSeries& s)
{
    p.setPen(qpen(s.pointerPen()));
    p.setBrush(QBrush(s.color()));
    // Each marker starts at the centre less half its size, with integer halves: w = 5 at column 20
    // starts at 18.
    const int w = s.pointerWidth(), h = s.pointerHeight();
    for (const QPointF& pt : s.points()) {
        const QPoint c = m.toPixelRounded(pt);
        const QRect r(c.x() - w / 2, c.y() - h / 2, w, h);
        if (s.pointer() == ChartPointSeries::Pointer::Circle)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }
}

// Builds one closed polygon: the top levels left to right, then the base levels right to left, so
// the fill lies between them. The top line is also kept in data units so drawPolyline can stroke
// it over the fill.
void drawArea(QPainter& p, const ChartMapper& m, const ChartModel& model, const ChartAreaSeries& s)
{
    const auto& pts = s.points();
    if (pts.empty())
        return;
    std::vector<double> base, top;
    // The polygon loops below index base and top by the point count, so areaLevels is expected to
    // fill both to that length.
    model.areaLevels(s, base, top);
    QPolygon poly;
    std::vector<QPointF> topLine;
    topLine.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        topLine.emplace_back(pts[i].x(), top[i]);
        poly << m.toPixelRounded(topLine.back());
    }
    // Walks backwards; the test i-- > 0 ends after index 0 without the unsigned index wrapping
    // inside the loop.
    for (std::size_t i = pts.size(); i-- > 0;)
        poly << m.toPixelRounded({pts[i].x(), base[i]});
    // The fill has no outline; only the top edge may get the line pen afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(s.color()));
    p.drawPolygon(poly);
    if (s.linesVisible())
        drawPolyline(p, m, topLine, qpen(s.linePen()));
}

// Draws the grid, then the axis lines, then ticks with labels, then the titles, so text lies over
// the grid. Label positions come from the same labelValues and mapper that plotLayout sized the
// margins with.
void drawAxes(QPainter& p, const ChartModel& model, const Layout& l, const ChartMapper& m, const QRect& bounds)
{
    const ChartAxis& bottom = model.bottomAxis();
    const ChartAxis& left = model.leftAxis();
    const QRect& plot = l.plot;
    const QFontMetrics fm(model.font(), p.device());
    p.setFont(model.font());
    p.setBrush(Qt::NoBrush);

    // Grid.
    QPen grid(Qt::gray);
    grid.setStyle(Qt::DotLine);
    if (bottom.gridVisible()) {
        p.setPen(grid);
        for (double v : bottom.labelValues(l.xMin, l.xMax)) {
            // Grid positions are rounded like series points, so a grid line at a value shares its
            // column with points at that value.
            const int x = int(std::lround(m.toPixelX(v)));
            p.drawLine(x, plot.top(), x, plot.bottom());
        }
    }
    if (left.gridVisible()) {
        p.setPen(grid);
        for (double v : left.labelValues(l.yMin, l.yMax)) {
            const int y = int(std::lround(m.toPixelY(v)));
            p.drawLine(plot.left(), y, plot.right(), y);
        }
    }

    p.setPen(QPen(Qt::black));
    if (bottom.lineVisible())
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (left.lineVisible())
        p.drawLine(plot.topLeft(), plot.bottomLeft());

    const int textH = fm.height();
    if (bottom.labelsVisible()) {
        for (double v : bottom.labelValues(l.xMin, l.xMax)) {
            const int x = int(std::lround(m.toPixelX(v)));
            const QString text = model.axisLabelText(ChartAxisId::Bottom, v);
            const int w = fm.horizontalAdvance(text);
            p.drawLine(x, plot.bottom(), x, plot.bottom() + kTick);
            // The label box is centred on the tick and two pixels wider than the text advance.
            p.drawText(QRect(x - w / 2 - 1, plot.bottom() + kTick + kGap, w + 2, textH), Qt::AlignCenter, text);
        }
        if (!bottom.title().isEmpty()) {
            // The bottom title ends kGap above the bounds' bottom, inside the textH + kGap that
            // plotLayout added to the bottom margin.
            const QRect r(plot.left(), bounds.bottom() - textH - kGap + 1, plot.width(), textH);
            p.drawText(r, Qt::AlignCenter, bottom.title());
        }
    }
    if (left.labelsVisible()) {
        for (double v : left.labelValues(l.yMin, l.yMax)) {
            const int y = int(std::lround(m.toPixelY(v)));
            const QString text = model.axisLabelText(ChartAxisId::Left, v);
            const int w = fm.horizontalAdvance(text);
            p.drawLine(plot.left() - kTick, y, plot.left(), y);
            // Right-aligned, so each label ends kGap left of its tick, within the widest-label
            // margin.
            p.drawText(QRect(plot.left() - kTick - kGap - w - 1, y - textH / 2, w + 1, textH),
                       Qt::AlignRight | Qt::AlignVCenter, text);
        }
        if (!left.title().isEmpty()) {
            p.save();
            // The origin moves to the left edge at the plot's vertical middle and turns a quarter
            // counter-clockwise. The rectangle then spans ±height/2 along the text direction,
            // centring the title on the plot, and extends textH into the margin.
            p.translate(bounds.left() + kGap, plot.center().y());
            p.rotate(-90);
            p.drawText(QRect(-plot.height() / 2, 0, plot.height(), textH), Qt::AlignCenter, left.title());
            p.restore();
        }
    }
    // Sits kGap below the bounds' top, in the textH + kGap added to the top margin.
    if (!model.title().isEmpty())
        p.drawText(QRect(bounds.left(), bounds.top() + kGap, bounds.width(), textH), Qt::AlignCenter, model.title());
}

} // namespace

// ---- ChartRenderer

QRect ChartRenderer::plotRect(const ChartModel& model, const QRect& bounds, QPaintDevice* device)
{
    // Recomputes the layout, equal scaling included, exactly as rendering does.
    return layoutFor(model, bounds, device).plot;
}

ChartMapper ChartRenderer::mapper(const ChartModel& model, const QRect& bounds, QPaintDevice* device)
{
    const Layout l = layoutFor(model, bounds, device);
    return ChartMapper(l.plot, l.xMin, l.xMax, l.yMin, l.yMax);
}

namespace {

void drawSeries(QPainter& p, const ChartMapper& m, const ChartModel& model, const ChartSeries& s)
{
    switch (s.kind()) {
    case ChartSeriesKind::Shape:
        // The static_cast relies on kind() matching the series' actual class.
        drawShape(p, m, static_cast<const ChartShapeSeries&>(s));
        break;
    case ChartSeriesKind::FastLine: {
        const auto& f = static_cast<const ChartFastLineSeries&>(s);
        drawPolyline(p, m, f.points(), linePen(f.color(), f.penWidth(), f.penStyle()));
        break;
    }
    case ChartSeriesKind::Line: {
        const auto& f = static_cast<const ChartLineSeries&>(s);
        drawPolyline(p, m, f.points(), linePen(f.color(), f.penWidth(), f.penStyle()));
        break;
    }
    case ChartSeriesKind::Point:
        drawPoints(p, m, static_cast<const ChartPointSeries&>(s));
        break;
    case ChartSeriesKind::Area:
        drawArea(p, m, model, static_cast<const ChartAreaSeries&>(s));
        break;
    }
}

// Whole draws everything. Static stops before the first moving series and leaves out the axes.
// Moving skips the background and plot, starts at the first moving series and adds the axes.
enum class Layer { Whole, Static, Moving };

void renderLayer(const ChartModel& model, QPainter& p, const QRect& bounds, Layer layer, const QRegion* area = nullptr)
{
    // The outer save pairs with the final restore, so the hints and clip set here do not leak to
    // the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setBackgroundMode(Qt::TransparentMode);

    const Layout l = layoutFor(model, bounds, p.device());
    const ChartMapper m(l.plot, l.xMin, l.xMax, l.yMin, l.yMax);

    // The moving layer paints no background, so it must go over a copy of the static layer.
    if (layer != Layer::Moving) {
        p.fillRect(bounds, model.backgroundColor());
        p.fillRect(l.plot, model.plotColor());
    }

    const std::size_t split = model.firstMovingIndex();
    // Example: with 5 series and first moving index 3, Static draws 0..2, Moving 3..4 and Whole
    // 0..4.
    const std::size_t first = layer == Layer::Moving ? split : 0;
    const std::size_t end = layer == Layer::Static ? split : model.seriesCount();
    p.save();
    // Series are clipped to the plot so that lines running past the range cannot cover the
    // margins. The inner restore drops this clip before the axes draw their labels outside the
    // plot.
    p.setClipRect(l.plot, Qt::IntersectClip);
    for (std::size_t i = first; i < end; ++i) {
        const ChartSeries& s = model.series(i);
        // A series that touches no pixel of the area drawn would only cost its stroking.
        if (s.visible() && (!area || area->intersects(ChartRenderer::seriesRect(model, s, m))))
            drawSeries(p, m, model, s);
    }
    p.restore();

    // Whole and Moving both draw the axes last, so the axes lie over the moving series in either
    // case.
    if (layer != Layer::Static)
        drawAxes(p, model, l, m, bounds);
    p.restore();
}

// Width 3 gives a margin of 4 pixels; width 0 or below counts as 1 and gives 2.
int penReach(int width)
{
    // Half the pen on either side of the line, its square caps, and a pixel for rounding.
    return std::max(1, width) + 1;
}

} // namespace

void ChartRenderer::render(const ChartModel& model, QPainter& p, const QRect& bounds)
{
    renderLayer(model, p, bounds, Layer::Whole);
}

void ChartRenderer::renderStatic(const ChartModel& model, QPainter& p, const QRect& bounds)
{
    renderLayer(model, p, bounds, Layer::Static);
}

void ChartRenderer::renderMoving(const ChartModel& model, QPainter& p, const QRect& bounds)
{
    renderLayer(model, p, bounds, Layer::Moving);
}

void ChartRenderer::renderMoving(const ChartModel& model, QPainter& p, const QRect& bounds, const QRegion& area)
{
    renderLayer(model, p, bounds, Layer::Moving, &area);
}

// Bounds the series in the same rounded pixels drawing uses, grows the box by the pen or marker
// reach, and clips it to the plot, as series are clipped when drawn.
QRect ChartRenderer::seriesRect(const ChartModel& model, const ChartSeries& s, const ChartMapper& m)
{
    if (!s.visible())
        return {};
    auto pointsRect = [&m](const auto& points, int reach) {
        QRect r;
        for (const QPointF& pt : points) {
            const QPoint c = m.toPixelRounded(pt);
            // QRect(c, c) is the one pixel at c; uniting keeps a box over every point.
            r |= QRect(c, c);
        }
        // A series without points leaves r null, and it stays empty instead of growing into a
        // small box.
        return r.isNull() ? r : r.adjusted(-reach, -reach, reach, reach);
    };
    QRect r;
    switch (s.kind()) {
    case ChartSeriesKind::Shape: {
        const auto& shape = static_cast<const ChartShapeSeries&>(s);
        const QPoint a = m.toPixelRounded({shape.x0(), shape.y0()});
        const QPoint b = m.toPixelRounded({shape.x1(), shape.y1()});
        const int reach = penReach(shape.pen().width);
        r = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())))
                .adjusted(-reach, -reach, reach, reach);
        break;
    }
    case ChartSeriesKind::FastLine: {
        const auto& f = static_cast<const ChartFastLineSeries&>(s);
        r = pointsRect(f.points(), penReach(f.penWidth()));
        break;
    }
    case ChartSeriesKind::Line: {
        const auto& f = static_cast<const ChartLineSeries&>(s);
        r = pointsRect(f.points(), penReach(f.penWidth()));
        break;
    }
    case ChartSeriesKind::Point: {
        const auto& pts = static_cast<const ChartPointSeries&>(s);
        // Markers reach half their larger side plus their outline's reach. Example: a 6x4 marker
        // with pen width 1 reaches 3 + 2 = 5 pixels.
        const int reach = std::max(pts.pointerWidth(), pts.pointerHeight()) / 2 + penReach(pts.pointerPen().width);
        r = pointsRect(pts.points(), reach);
        break;
    }
    case ChartSeriesKind::Area: {
        const auto& area = static_cast<const ChartAreaSeries&>(s);
        std::vector<double> base, top;
        model.areaLevels(area, base, top);
        std::vector<QPointF> corners;
        // Both the base and the top of each point are included; these are exactly the filled
        // polygon's corners.
        for (std::size_t i = 0; i < area.points().size(); ++i) {
            corners.emplace_back(area.points()[i].x(), base[i]);
            corners.emplace_back(area.points()[i].x(), top[i]);
        }
        r = pointsRect(corners, penReach(area.linePen().width));
        break;
    }
    }
    // A series lying wholly outside the plot yields an empty rectangle.
    return r & m.plot();
}

QImage ChartRenderer::renderImage(const ChartModel& model, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // The image is filled first because a new QImage holds uninitialised pixels.
    image.fill(model.backgroundColor());
    QPainter painter(&image);
    render(model, painter, QRect(QPoint(0, 0), size));
    // Painting is finished before the image is returned.
    painter.end();
    return image;
}

} // namespace port
