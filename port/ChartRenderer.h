#pragma once
// Draws a ChartModel with QPainter, without antialiasing, so that the same model on the same
// size gives the same pixels (tests and games read them back from a QImage).
//
// Geometry: the plot rectangle is the chart's bounds less the room its visible labels and titles
// need (with everything hidden it is the whole bounds). An axis minimum lies on the first pixel
// column (bottom axis) or the last pixel row (left axis) of the plot, its maximum on the last
// column or the first row; positions are rounded to whole pixels before drawing.
#include "port/ChartModel.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

namespace port {

// Data <-> pixel mapping of one plot rectangle and range.
class ChartMapper {
public:
    ChartMapper(const QRect& plot, double xMin, double xMax, double yMin, double yMax);

    double toPixelX(double x) const;
    double toPixelY(double y) const;
    QPointF toPixel(const QPointF& data) const { return {toPixelX(data.x()), toPixelY(data.y())}; }
    // The whole pixel a data point is drawn on.
    QPoint toPixelRounded(const QPointF& data) const;
    QPointF toData(const QPointF& pixel) const;
    const QRect& plot() const { return plot_; }

private:
    QRect plot_;
    double xMin_, xMax_, yMin_, yMax_;
};

class ChartRenderer {
public:
    // The plot rectangle for the model drawn into bounds (device used for the font metrics; the
    // screen's when none).
    static QRect plotRect(const ChartModel& model, const QRect& bounds, QPaintDevice* device = nullptr);
    static ChartMapper mapper(const ChartModel& model, const QRect& bounds, QPaintDevice* device = nullptr);

    // Draws the whole chart into bounds. The painter's state is saved and restored.
    static void render(const ChartModel& model, QPainter& painter, const QRect& bounds);
    // The whole chart in two layers: what lies under the first moving series (background, plot and the
    // series before it), and the rest (the series from the first moving one on, then the axes). The
    // second drawn over the first gives the pixels of render().
    static void renderStatic(const ChartModel& model, QPainter& painter, const QRect& bounds);
    static void renderMoving(const ChartModel& model, QPainter& painter, const QRect& bounds);
    // The moving layer for a painter clipped to area: series that touch no pixel of it are left out.
    static void renderMoving(const ChartModel& model, QPainter& painter, const QRect& bounds, const QRegion& area);
    // The pixels a series may touch when drawn with the mapping (its pen and markers included,
    // within the plot); empty for a hidden series or one without data.
    static QRect seriesRect(const ChartModel& model, const ChartSeries& series, const ChartMapper& mapper);
    // The chart drawn on a new ARGB32 image of the given size.
    static QImage renderImage(const ChartModel& model, const QSize& size);
};

} // namespace port
