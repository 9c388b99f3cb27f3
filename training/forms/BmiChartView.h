#pragma once
// The BMI chart of the weight window. The class areas, the grid and the axes change only when the chart
// is built: they are drawn once into a cached picture. The person's point changes on every tick: only
// the pixels around its old and new place are repainted, from the cache and with the point over it.
#include <QPixmap>
#include <QRect>
#include <QWidget>

class BmiChart;

class BmiChartView : public QWidget {
    Q_OBJECT
public:
    BmiChartView(QWidget* parent, BmiChart& chart);
    ~BmiChartView() override;

    // How often the static part has been drawn, and the pixels the last repaint asked for (for tests).
    int StaticRenders() const { return m_staticRenders; }
    QRect LastPointUpdate() const { return m_lastPointUpdate; }
    // The plot rectangle (widget coordinates) in which the point is drawn.
    QRect PlotRect();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StaticChanged();
    void PersonChanged();
    QRect PointRect();
    void EnsureCache();

    BmiChart& m_chart;
    QPixmap m_cache;
    bool m_cacheValid = false;
    QRect m_plot;
    bool m_plotValid = false;
    QRect m_pointRect; // where the point was drawn last
    QRect m_lastPointUpdate;
    int m_staticRenders = 0;
    QMetaObject::Connection m_staticConnection;
    QMetaObject::Connection m_personConnection;
};
