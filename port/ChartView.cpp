#include "port/ChartView.h"

#include <QPainter>

namespace port {

ChartView::ChartView(QWidget* parent, ChartModel* model) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setModel(model);
}

void ChartView::setModel(ChartModel* model)
{
    if (connection_)
        disconnect(connection_);
    model_ = model;
    if (model)
        connection_ = connect(model, &ChartModel::changed, this, qOverload<>(&QWidget::update));
    update();
}

ChartMapper ChartView::mapper() const
{
    if (!model_)
        return ChartMapper(rect(), 0.0, 1.0, 0.0, 1.0);
    return ChartRenderer::mapper(*model_, rect(), const_cast<ChartView*>(this));
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!model_) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    ChartRenderer::render(*model_, painter, rect());
}

} // namespace port
