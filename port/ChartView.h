#pragma once
// A window control that shows a ChartModel: it paints through ChartRenderer and repaints when the
// model reports a change. The model is not owned and must outlive the view or be unset first.
//
// What does not move (background, plot, the series under the first moving one) is kept as a picture
// that is drawn again only when the size, the axes or a static series change. When a moving series
// changes, only the rectangles it leaves and enters are repainted: the picture, then the remaining
// series and the axes clipped to them, which gives the pixels of a whole repaint.
#include "port/ChartModel.h"
#include "port/ChartRenderer.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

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
    void resizeEvent(QResizeEvent* event) override;

private:
    void wholeChanged();
    void seriesChanged(const ChartSeries* series);
    void rebuild();

    QPointer<ChartModel> model_;
    QMetaObject::Connection connection_;
    QMetaObject::Connection seriesConnection_;
    QPixmap picture_;           // the static layer of the current size
    bool pictureValid_ = false;
    ChartMapper mapper_{QRect(), 0.0, 1.0, 0.0, 1.0}; // of the picture
    // For each moving series, a rectangle holding every pixel of it that may be on screen.
    std::vector<std::pair<const ChartSeries*, QRect>> shown_;
};

} // namespace port
