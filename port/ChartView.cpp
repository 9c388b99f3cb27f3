/*
 * Shows a chart model by keeping its static layer in a pixmap. On each paint it blits the needed
 * part of that pixmap and draws the moving layer over it, clipped to the repainted region. The
 * model's changed signal drops the pixmap, while movingSeriesChanged repaints only one series' old
 * and new rectangles. rebuild sets picture_, mapper_ and shown_ together, and seriesChanged relies
 * on them only while pictureValid_ is set.
 */
#include "port/ChartView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace port {

ChartView::ChartView(QWidget* parent, ChartModel* model) : QWidget(parent)
{
    // paintEvent covers every pixel it is given, with a blit or the window fill, so Qt need not
    // erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setModel(model);
}

void ChartView::setModel(ChartModel* model)
{
    // The old connections are dropped first, so a replaced model no longer triggers repaints here.
    if (connection_)
        disconnect(connection_);
    if (seriesConnection_)
        disconnect(seriesConnection_);
    model_ = model;
    if (model) {
        connection_ = connect(model, &ChartModel::changed, this, &ChartView::wholeChanged);
        seriesConnection_ = connect(model, &ChartModel::movingSeriesChanged, this, &ChartView::seriesChanged);
    }
    wholeChanged();
}

ChartMapper ChartView::mapper() const
{
    // Without a model, a 0..1 range over the whole widget.
    if (!model_)
        return ChartMapper(rect(), 0.0, 1.0, 0.0, 1.0);
    // The widget serves as the paint device for the font metrics; the parameter is non-const,
    // hence the cast.
    return ChartRenderer::mapper(*model_, rect(), const_cast<ChartView*>(this));
}

void ChartView::wholeChanged()
{
    pictureValid_ = false;
    shown_.clear();
    update();
}

void ChartView::seriesChanged(const ChartSeries* series)
{
    // While the picture is invalid, the next paint rebuilds and repaints everything anyway.
    if (!pictureValid_ || !model_)
        return; // a whole repaint is due anyway
    const auto it = std::find_if(shown_.begin(), shown_.end(), [series](const auto& e) { return e.first == series; });
    // A series not recorded at the last rebuild forces a whole repaint.
    if (it == shown_.end()) {
        wholeChanged();
        return;
    }
    const QRect now = ChartRenderer::seriesRect(*model_, *series, mapper_);
    // The union clears where the series was and draws where it is now. Example: a 5x5 series at x
    // 10 moving to x 20 repaints x 10..24.
    const QRect dirty = it->second | now;
    it->second = now;
    if (!dirty.isEmpty())
        update(dirty);
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    pictureValid_ = false;
    shown_.clear();
    QWidget::resizeEvent(event);
}

void ChartView::rebuild()
{
    // The pixmap is sized in device pixels and tagged with the ratio, so painting on it uses
    // widget coordinates.
    const qreal ratio = devicePixelRatioF();
    picture_ = QPixmap(size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(model_->backgroundColor());
    QPainter painter(&picture_);
    ChartRenderer::renderStatic(*model_, painter, rect());
    painter.end();
    // Taken after the picture is drawn, from the same rect, so seriesRect matches the cached
    // layout.
    mapper_ = mapper();
    shown_.clear();
    for (std::size_t i = 0; i < model_->seriesCount(); ++i) {
        const ChartSeries& s = model_->series(i);
        // Only moving series are recorded; seriesChanged turns any other into a whole repaint.
        if (s.moving())
            shown_.emplace_back(&s, ChartRenderer::seriesRect(*model_, s, mapper_));
    }
    pictureValid_ = true;
}

void ChartView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!model_) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    if (!pictureValid_ || picture_.deviceIndependentSize().toSize() != size()) {
        rebuild();
    } else {
        // A moving series may be drawn here where it has moved without announcing it yet (its automatic
        // repaint is off): its pixels on screen then reach that far.
        const QRect painted = event->rect();
        for (auto& [series, reach] : shown_) {
            const QRect now = ChartRenderer::seriesRect(*model_, *series, mapper_);
            if (now.intersects(painted))
                reach |= now;
        }
    }
    // The picture rectangle by rectangle of the region: a blit each, where one draw through the region's
    // clip goes pixel span by span.
    const qreal ratio = picture_.devicePixelRatio();
    for (const QRect& r : event->region())
        painter.drawPixmap(r.topLeft(), picture_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    // Drawn over the blits with the same region, so series that do not touch it are skipped.
    ChartRenderer::renderMoving(*model_, painter, rect(), event->region());
}

} // namespace port
