#pragma once
// A window control that shows a ChartModel: it paints through ChartRenderer and repaints when the
// model reports a change. The model is not owned and must outlive the view or be unset first.
#include "port/ChartModel.h"
#include "port/ChartRenderer.h"

#include <QPointer>
#include <QWidget>

namespace port {

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr, ChartModel* model = nullptr);

    void setModel(ChartModel* model);
    ChartModel* model() const { return model_; }

    // The data <-> pixel mapping of the current size (widget coordinates).
    ChartMapper mapper() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ChartModel> model_;
    QMetaObject::Connection connection_;
};

} // namespace port
