/*
 * Paints the BMI chart in two layers: the static model is rendered once into a pixmap cache, and
 * the person's points are drawn over it on each paint. A change to the static model or a resize
 * drops the cache and the plot rectangle, while a change to the person model repaints only the
 * area around the old and new points.
 */
#include "training/forms/BmiChartView.h"

#include "port/ChartRenderer.h"
#include "training/BmiChart.h"

#include <QPaintEvent>
#include <QPainter>

BmiChartView::BmiChartView(QWidget* parent, BmiChart& chart) : QWidget(parent), m_chart(chart)
{
    setObjectName(QStringLiteral("ViewChart"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_staticConnection = connect(&m_chart.model(), &port::ChartModel::changed, this, [this] { StaticChanged(); });
    m_personConnection = connect(&m_chart.personModel(), &port::ChartModel::changed, this, [this] { PersonChanged(); });
}

BmiChartView::~BmiChartView()
{
    disconnect(m_staticConnection);
    disconnect(m_personConnection);
}

QRect BmiChartView::PlotRect()
{
    // The plot rectangle depends only on the static model and the widget size, so it is recomputed
    // only after one of them changes.
    if (!m_plotValid) {
        m_plot = port::ChartRenderer::plotRect(m_chart.model(), rect(), this);
        m_plotValid = true;
    }
    return m_plot;
}

QRect BmiChartView::PointRect()
{
    const QRect plot = PlotRect();
    const port::ChartMapper mapper = port::ChartRenderer::mapper(m_chart.personModel(), plot, this);
    const port::ChartPointSeries& person = m_chart.person();
    QRect area;
    const int w = person.pointerWidth(), h = person.pointerHeight();
    // The margin covers the pointer's outline: a 10 by 10 pointer with a pen width of 2 at pixel
    // (100, 50) gives (95, 45, 10, 10), widened by 3 on each side to (92, 42, 16, 16).
    const int margin = person.pointerPen().width + 1;
    for (const QPointF& p : person.points()) {
        const QPoint c = mapper.toPixelRounded(p);
        area |= QRect(c.x() - w / 2, c.y() - h / 2, w, h).adjusted(-margin, -margin, margin, margin);
    }
    // No points gives an empty rectangle, and clipping to the plot keeps repaints inside the chart
    // area.
    return area & plot;
}

void BmiChartView::StaticChanged()
{
    m_cacheValid = false;
    m_plotValid = false;
    m_pointRect = PointRect();
    update();
}

void BmiChartView::PersonChanged()
{
    const QRect now = PointRect();
    // The union repaints where the points were, erasing them from the cache, as well as where they
    // are now.
    m_lastPointUpdate = m_pointRect | now;
    m_pointRect = now;
    if (!m_lastPointUpdate.isEmpty())
        update(m_lastPointUpdate);
}

void BmiChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cacheValid = false;
    m_plotValid = false;
    m_pointRect = PointRect();
}

void BmiChartView::EnsureCache()
{
    // A size check as well as the flag, so a cache of an old size is never copied.
    if (m_cacheValid && m_cache.size() == size())
        return;
    m_cache = QPixmap(size());
    // Filled first because the widget is opaque-painted: every pixel must come from the cache.
    m_cache.fill(m_chart.model().backgroundColor());
    QPainter painter(&m_cache);
    port::ChartRenderer::render(m_chart.model(), painter, rect());
    painter.end();
    m_cacheValid = true;
    ++m_staticRenders;
}

void BmiChartView::paintEvent(QPaintEvent* event)
{
    EnsureCache();
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawPixmap(dirty, m_cache, dirty);
    // The person layer is drawn only when the dirty area touches the points, so a repaint
    // elsewhere copies the cache alone.
    if (!m_chart.person().points().empty() && dirty.intersects(m_pointRect))
        port::ChartRenderer::render(m_chart.personModel(), painter, PlotRect());
}
