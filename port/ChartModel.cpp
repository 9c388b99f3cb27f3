/*
 * Implements the chart model's axes and series and the model that owns them. Each setter ends in a
 * changed hook that reaches the owning model. Axes call notify, or flushPending when nothing
 * changed. A series calls notifySeries, or only marks itself pending while its automatic repaint
 * is off. The model chooses between one whole-chart changed() signal and movingSeriesChanged for
 * each series. It also works out automatic axis ranges, label steps and stacked area levels for
 * the renderer.
 */
#include "port/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace port {

QColor fromWindowsColor(std::uint32_t value)
{
    // This test comes first because the no-colour value has a non-zero high byte and would
    // otherwise count as invalid.
    if (value == 0x1FFFFFFFu)
        return QColor(Qt::transparent);
    if ((value & 0xFF000000u) != 0)
        return QColor();
    // The low byte is red: 0x0000FF00 gives pure green.
    return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

std::uint32_t toWindowsColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // QColor(255, 0, 0) gives 0x000000FF; alpha is not stored.
    return std::uint32_t(rgb.red()) | (std::uint32_t(rgb.green()) << 8) | (std::uint32_t(rgb.blue()) << 16);
}

// ---- ChartAxis

void ChartAxis::changed()
{
    if (model_)
        model_->notify();
}

void ChartAxis::unchanged()
{
    if (model_)
        model_->flushPending();
}

void ChartAxis::setMinMax(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        throw std::invalid_argument("Axis range must be finite");
    if (minimum > maximum)
        throw std::invalid_argument("Axis minimum value must be <= maximum");
    // The shortcut holds only for an axis that is already manual, so giving an automatic axis its
    // current numbers still switches it to manual and announces that.
    if (!automatic_ && minimum == minimum_ && maximum == maximum_) {
        unchanged();
        return;
    }
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
    changed();
}

void ChartAxis::setAutomatic(bool on)
{
    if (on == automatic_) {
        unchanged();
        return;
    }
    automatic_ = on;
    changed();
}

void ChartAxis::setTitle(const QString& title)
{
    title_ = title;
    changed();
}

void ChartAxis::setLabelsVisible(bool on)
{
    labelsVisible_ = on;
    changed();
}

void ChartAxis::setLineVisible(bool on)
{
    lineVisible_ = on;
    changed();
}

void ChartAxis::setGridVisible(bool on)
{
    gridVisible_ = on;
    changed();
}

void ChartAxis::setIncrement(double increment)
{
    // Non-finite, zero or negative increments are stored as 0, which labelValues takes as choosing
    // its own step.
    increment_ = (std::isfinite(increment) && increment > 0.0) ? increment : 0.0;
    changed();
}

std::vector<double> ChartAxis::labelValues(double minimum, double maximum) const
{
    std::vector<double> values;
    // Written as a negation so that a NaN bound also gives no labels, as does an empty or inverted
    // range.
    if (!(maximum > minimum))
        return values;
    double step = increment_;
    if (step <= 0.0) {
        // A round step (1, 2 or 5 times a power of ten) that gives at most about ten labels.
        const double raw = (maximum - minimum) / 10.0;
        // Example: range 0..37 gives raw 3.7 and power 1; 1 and 2 are too small, so the step is 5.
        // The factor 10 always reaches raw, because raw is below ten times its power.
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        step = power;
        for (double m : {1.0, 2.0, 5.0, 10.0}) {
            step = m * power;
            if (step >= raw)
                break;
        }
    }
    // Guard against a step so small that the labels would not fit in any chart.
    if ((maximum - minimum) / step > 1000.0)
        return values;
    // The first multiple of the step at or above minimum. The small epsilon keeps a minimum that
    // is already a multiple from being pushed one step up by rounding.
    const double first = std::ceil(minimum / step - 1e-9) * step;
    for (int i = 0;; ++i) {
        double v = first + i * step;
        // The tolerance lets a maximum that is itself a multiple still get its label despite the
        // accumulated error.
        if (v > maximum + step * 1e-9)
            break;
        // Snaps a rounding residue near zero to exact 0 so that it prints as "0".
        if (std::fabs(v) < step * 1e-9)
            v = 0.0;
        values.push_back(v);
    }
    return values;
}

QString ChartAxis::defaultLabelText(double value)
{
    // Example: 2.5 becomes "2.500" and is trimmed to "2.5"; -0.0001 becomes "-0.000", then "-0",
    // then "0".
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// ---- ChartSeries

void ChartSeries::changed()
{
    if (!model_)
        return;
    // A held-back change stays pending until notify clears it or flushPending announces it.
    if (autoRepaint_)
        model_->notifySeries(*this);
    else
        pending_ = true;
}

void ChartSeries::setMoving(bool on)
{
    // This always goes through notify, even with automatic repaint off, because moving or static
    // decides which layer the series is drawn in.
    moving_ = on;
    if (model_)
        model_->notify();
}

void ChartSeries::setVisible(bool on)
{
    visible_ = on;
    changed();
}

void ChartSeries::setTitle(const QString& title)
{
    title_ = title;
    changed();
}

void ChartSeries::setColor(const QColor& colour)
{
    color_ = colour;
    changed();
}

namespace {

template <class Points>
bool pointBounds(const Points& points, QRectF& bounds)
{
    if (points.empty())
        return false;
    // Seeded from the first point, so a single point gives a zero-size rectangle.
    double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    return true;
}

} // namespace

// ---- ChartShapeSeries

ChartShapeSeries::ChartShapeSeries(ChartShapeStyle style)
    : ChartSeries(ChartSeriesKind::Shape, Qt::white), style_(style)
{
}

void ChartShapeSeries::setStyle(ChartShapeStyle style)
{
    style_ = style;
    changed();
}

void ChartShapeSeries::setX0(double v)
{
    x0_ = v;
    changed();
}

void ChartShapeSeries::setX1(double v)
{
    x1_ = v;
    changed();
}

void ChartShapeSeries::setY0(double v)
{
    y0_ = v;
    changed();
}

void ChartShapeSeries::setY1(double v)
{
    y1_ = v;
    changed();
}

void ChartShapeSeries::setBounds(double x0, double y0, double x1, double y1)
{
    x0_ = x0;
    y0_ = y0;
    x1_ = x1;
    y1_ = y1;
    changed();
}

void ChartShapeSeries::setPen(const ChartPen& pen)
{
    pen_ = pen;
    changed();
}

void ChartShapeSeries::setBrushStyle(Qt::BrushStyle style)
{
    brushStyle_ = style;
    changed();
}

void ChartShapeSeries::setTransparent(bool on)
{
    transparent_ = on;
    changed();
}

bool ChartShapeSeries::dataBounds(QRectF& bounds) const
{
    // Normalised whatever the corner order; a shape always has bounds, even at its default zeros.
    bounds = QRectF(QPointF(std::min(x0_, x1_), std::min(y0_, y1_)), QPointF(std::max(x0_, x1_), std::max(y0_, y1_)));
    return true;
}

// ---- ChartFastLineSeries

ChartFastLineSeries::ChartFastLineSeries() : ChartSeries(ChartSeriesKind::FastLine, Qt::red) {}

void ChartFastLineSeries::addXY(double x, double y)
{
    points_.emplace_back(x, y);
    changed();
}

void ChartFastLineSeries::removeFirst()
{
    if (!points_.empty())
        points_.pop_front();
    // An empty series still announces a change.
    changed();
}

void ChartFastLineSeries::shift(double x, double y)
{
    // On an empty trail this only appends, so the trail grows to one point.
    if (!points_.empty())
        points_.pop_front();
    points_.emplace_back(x, y);
    changed();
}

void ChartFastLineSeries::clear()
{
    points_.clear();
    changed();
}

void ChartFastLineSeries::setPenWidth(int width)
{
    penWidth_ = std::max(0, width);
    changed();
}

void ChartFastLineSeries::setPenStyle(Qt::PenStyle style)
{
    penStyle_ = style;
    changed();
}

bool ChartFastLineSeries::dataBounds(QRectF& bounds) const
{
    return pointBounds(points_, bounds);
}

// ---- ChartLineSeries

ChartLineSeries::ChartLineSeries() : ChartSeries(ChartSeriesKind::Line, Qt::black) {}

void ChartLineSeries::addXY(double x, double y)
{
    points_.emplace_back(x, y);
    changed();
}

void ChartLineSeries::clear()
{
    points_.clear();
    changed();
}

void ChartLineSeries::setPenWidth(int width)
{
    penWidth_ = std::max(0, width);
    changed();
}

void ChartLineSeries::setPenStyle(Qt::PenStyle style)
{
    penStyle_ = style;
    changed();
}

bool ChartLineSeries::dataBounds(QRectF& bounds) const
{
    return pointBounds(points_, bounds);
}

// ---- ChartPointSeries

ChartPointSeries::ChartPointSeries() : ChartSeries(ChartSeriesKind::Point, Qt::black) {}

void ChartPointSeries::addXY(double x, double y)
{
    points_.emplace_back(x, y);
    changed();
}

void ChartPointSeries::clear()
{
    points_.clear();
    changed();
}

void ChartPointSeries::setPointer(Pointer pointer)
{
    pointer_ = pointer;
    changed();
}

void ChartPointSeries::setPointerSize(int width, int height)
{
    pointerWidth_ = std::max(0, width);
    pointerHeight_ = std::max(0, height);
    changed();
}

void ChartPointSeries::setPointerPen(const ChartPen& pen)
{
    pointerPen_ = pen;
    changed();
}

bool ChartPointSeries::dataBounds(QRectF& bounds) const
{
    return pointBounds(points_, bounds);
}

// ---- ChartAreaSeries

ChartAreaSeries::ChartAreaSeries() : ChartSeries(ChartSeriesKind::Area, Qt::green) {}

void ChartAreaSeries::addXY(double x, double y)
{
    points_.emplace_back(x, y);
    changed();
}

void ChartAreaSeries::clear()
{
    points_.clear();
    changed();
}

void ChartAreaSeries::setStacked(bool on)
{
    stacked_ = on;
    changed();
}

void ChartAreaSeries::setLinesVisible(bool on)
{
    linesVisible_ = on;
    changed();
}

void ChartAreaSeries::setLinePen(const ChartPen& pen)
{
    linePen_ = pen;
    changed();
}

bool ChartAreaSeries::dataBounds(QRectF& bounds) const
{
    return pointBounds(points_, bounds);
}

// ---- ChartModel

ChartModel::ChartModel(QObject* parent) : QObject(parent)
{
    // Axes get their back-pointer here, series get theirs in adopt; a series not yet adopted
    // changes silently.
    bottom_.model_ = this;
    left_.model_ = this;
}

ChartModel::~ChartModel() = default;

void ChartModel::notify()
{
    // A full redraw shows every held-back change too, so all pending flags are cleared.
    for (const auto& s : series_)
        s->pending_ = false;
    Q_EMIT changed();
}

bool ChartModel::movesAlone(const ChartSeries& series) const
{
    // A series that sets an automatic range or carries stacked areas moves the rest of the chart.
    return series.moving() && !bottom_.automatic() && !left_.automatic()
        && !(series.kind() == ChartSeriesKind::Area && static_cast<const ChartAreaSeries&>(series).stacked());
}

void ChartModel::notifySeries(ChartSeries& series)
{
    if (!movesAlone(series)) {
        notify();
        return;
    }
    // This series' flag is cleared first so that flushPending announces only the others; it may
    // turn into one notify if any of them cannot move alone.
    series.pending_ = false;
    flushPending();
    Q_EMIT movingSeriesChanged(&series);
}

void ChartModel::flushPending()
{
    bool any = false, whole = false;
    for (const auto& s : series_) {
        if (!s->pending_)
            continue;
        any = true;
        // One pending series that cannot move alone makes a single changed() replace every
        // per-series signal.
        if (!movesAlone(*s))
            whole = true;
    }
    if (!any)
        return;
    if (whole) {
        notify();
        return;
    }
    for (const auto& s : series_) {
        if (s->pending_) {
            s->pending_ = false;
            Q_EMIT movingSeriesChanged(s.get());
        }
    }
}

std::size_t ChartModel::firstMovingIndex() const
{
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i]->moving())
            return i;
    // Example: series [static, static, moving] gives 2; with none moving it gives 3.
    return series_.size();
}

void ChartModel::adopt(std::unique_ptr<ChartSeries> series)
{
    series->model_ = this;
    series_.push_back(std::move(series));
    // The new series is drawn after all others, so the whole chart is announced.
    notify();
}

bool ChartModel::remove(const ChartSeries& series)
{
    // Matches by address, so a series of another model is not found.
    const auto it = std::find_if(series_.begin(), series_.end(), [&](const auto& s) { return s.get() == &series; });
    if (it == series_.end())
        return false;
    // Erasing frees the series, so the reference that add returned for it must not be used
    // afterwards.
    series_.erase(it);
    notify();
    return true;
}

void ChartModel::setBackgroundColor(const QColor& colour)
{
    background_ = colour;
    notify();
}

void ChartModel::setPlotColor(const QColor& colour)
{
    plotColor_ = colour;
    notify();
}

void ChartModel::setEqualScale(bool on)
{
    equalScale_ = on;
    notify();
}

void ChartModel::setTitle(const QString& title)
{
    title_ = title;
    notify();
}

void ChartModel::setFont(const QFont& font)
{
    font_ = font;
    notify();
}

void ChartModel::setAxisLabelHook(AxisLabelHook hook)
{
    labelHook_ = std::move(hook);
    notify();
}

QString ChartModel::axisLabelText(ChartAxisId axis, double value) const
{
    QString text = ChartAxis::defaultLabelText(value);
    // The hook receives the default text and may rewrite it in place.
    if (labelHook_)
        labelHook_(axis, value, text);
    return text;
}

void ChartModel::areaLevels(const ChartAreaSeries& series, std::vector<double>& base, std::vector<double>& top) const
{
    const auto& pts = series.points();
    base.assign(pts.size(), 0.0);
    top.assign(pts.size(), 0.0);
    if (series.stacked()) {
        // Sum of the stacked area series before this one, point by point.
        for (const auto& s : series_) {
            // Only area series before this one in model order count; hidden ones and plain ones
            // are skipped.
            if (s.get() == &series)
                break;
            if (s->kind() != ChartSeriesKind::Area || !s->visible())
                continue;
            const auto& other = static_cast<const ChartAreaSeries&>(*s);
            if (!other.stacked())
                continue;
            // An earlier series with fewer points adds only up to its own length: with 5 points
            // here and 3 there, base[3] and base[4] get nothing from it.
            for (std::size_t i = 0; i < pts.size() && i < other.points().size(); ++i)
                base[i] += other.points()[i].y();
        }
    } else {
        double bottom = 0.0, ignored = 0.0;
        // A plain area rests on the bottom of the left axis range. This does not loop back,
        // because effectiveRange calls areaLevels only for stacked areas.
        effectiveRange(ChartAxisId::Left, bottom, ignored);
        std::fill(base.begin(), base.end(), bottom);
    }
    for (std::size_t i = 0; i < pts.size(); ++i)
        top[i] = series.stacked() ? base[i] + pts[i].y() : pts[i].y();
}

void ChartModel::effectiveRange(ChartAxisId id, double& minimum, double& maximum) const
{
    const ChartAxis& ax = axis(id);
    if (!ax.automatic()) {
        minimum = ax.minimum();
        maximum = ax.maximum();
        return;
    }
    bool any = false;
    double lo = 0.0, hi = 0.0;
    // The first extent seeds lo and hi, and later ones only widen them.
    auto take = [&](double a, double b) {
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    for (const auto& s : series_) {
        if (!s->visible())
            continue;
        QRectF b;
        if (!s->dataBounds(b))
            continue;
        // The bottom axis takes the x extent of every visible series, stacked or not.
        if (id == ChartAxisId::Bottom) {
            take(b.left(), b.right());
        } else if (s->kind() == ChartSeriesKind::Area && static_cast<const ChartAreaSeries&>(*s).stacked()) {
            // Stacked areas rise from zero to their stacked top.
            std::vector<double> base, top;
            areaLevels(static_cast<const ChartAreaSeries&>(*s), base, top);
            // Starting at 0 keeps zero in the range: stacked tops between 3 and 7 give 0..7.
            double stackLo = 0.0, stackHi = 0.0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                stackLo = std::min({stackLo, base[i], top[i]});
                stackHi = std::max({stackHi, base[i], top[i]});
            }
            take(stackLo, stackHi);
        } else {
            // pointBounds built the rectangle from its smallest corner, so top() is the lowest y
            // and bottom() the highest.
            take(b.top(), b.bottom());
        }
    }
    // No visible data gives 0..1; a flat extent such as every y at 5 is widened to 4..6.
    if (!any) {
        lo = 0.0;
        hi = 1.0;
    } else if (!(hi > lo)) {
        lo -= 1.0;
        hi += 1.0;
    }
    minimum = lo;
    maximum = hi;
}

} // namespace port
