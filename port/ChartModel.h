#pragma once
// The chart layer: a model of a two-axis chart (axes, series, shapes) that ChartRenderer draws with
// QPainter and ChartView shows in a window. It offers what the Chase course view and the BMI chart
// need of a chart component: shape series placed by a bounding box, fast lines, points, areas and lines, manual axis
// ranges, axis titles and an axis-label hook. Values are in data units; the renderer maps them.
//
// The model is a QObject only for its signals, which a view connects to its repaint. Every mutation of
// the model, its axes or a static series emits changed() (the whole chart must be drawn again); a
// mutation of a moving series emits movingSeriesChanged() (only where that series was and is now must
// be drawn again). Changes of series whose automatic repaint is switched off are held back and
// announced with the next change or repaint request (an axis set to the range it already has).
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace port {

// A Windows colour value (COLORREF, 0x00BBGGRR: red in the low byte, blue in the third)
// as a QColor. 0x1FFFFFFF (the "no colour" value) is transparent; any other value with a non-zero
// high byte (system colours) has no fixed RGB and gives an invalid QColor.
QColor fromWindowsColor(std::uint32_t value);
// The 0x00BBGGRR value of a colour (alpha ignored).
std::uint32_t toWindowsColor(const QColor& colour);

class ChartModel;

struct ChartPen {
    QColor color = Qt::black;
    int width = 1;                           // pixels
    Qt::PenStyle style = Qt::SolidLine;      // Qt::NoPen hides the line
    bool visible = true;
};

// Fill of a shape or an area: Qt::SolidPattern, Qt::NoBrush, or a hatch such as Qt::DiagCrossPattern
// (hatch lines in the brush colour over a transparent background).
struct ChartBrush {
    QColor color = Qt::white;
    Qt::BrushStyle style = Qt::SolidPattern;
};

enum class ChartAxisId { Bottom, Left };

class ChartAxis {
public:
    explicit ChartAxis(ChartAxisId id) : id_(id) {}
    ChartAxisId id() const { return id_; }

    // Manual range. Throws std::invalid_argument when minimum > maximum or a value is not finite;
    // the range is then unchanged. Switching to a manual range clears the automatic flag. Setting the
    // range it already has changes nothing: it only asks for the held-back series changes to be shown.
    void setMinMax(double minimum, double maximum);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

    // An automatic axis takes its range from the visible series' data (ChartModel::effectiveRange).
    void setAutomatic(bool on);
    bool automatic() const { return automatic_; }

    void setTitle(const QString& title);
    const QString& title() const { return title_; }

    // Labels, the axis line and the grid can be hidden separately; hidden labels and titles take
    // no room, so the plot fills the whole chart.
    void setLabelsVisible(bool on);
    bool labelsVisible() const { return labelsVisible_; }
    void setLineVisible(bool on);
    bool lineVisible() const { return lineVisible_; }
    void setGridVisible(bool on);
    bool gridVisible() const { return gridVisible_; }

    // Distance between labels in data units; 0 chooses a round step of its own.
    void setIncrement(double increment);
    double increment() const { return increment_; }

    // The values at which labels (and grid lines) are drawn for the range [minimum, maximum].
    std::vector<double> labelValues(double minimum, double maximum) const;
    // The chart's own text for a label value: up to three decimals, no trailing zeros.
    static QString defaultLabelText(double value);

private:
    friend class ChartModel;
    void changed();
    void unchanged();

    ChartAxisId id_;
    ChartModel* model_ = nullptr;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    bool automatic_ = false;
    QString title_;
    bool labelsVisible_ = true;
    bool lineVisible_ = true;
    bool gridVisible_ = false;
    double increment_ = 0.0;
};

enum class ChartSeriesKind { Shape, FastLine, Point, Area, Line };

class ChartSeries {
public:
    virtual ~ChartSeries() = default;
    ChartSeriesKind kind() const { return kind_; }

    void setVisible(bool on);
    bool visible() const { return visible_; }
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    // The series colour (line colour of lines, fill of shapes, areas and points).
    void setColor(const QColor& colour);
    const QColor& color() const { return color_; }
    // When off, changes of this series do not ask the view to repaint.
    void setAutoRepaint(bool on) { autoRepaint_ = on; }
    bool autoRepaint() const { return autoRepaint_; }
    // A moving series (a target, a trail, a cursor) changes often: a view keeps the rest of the chart
    // as a picture and redraws only the rectangles the moving series leaves and enters.
    void setMoving(bool on);
    bool moving() const { return moving_; }

    // The data rectangle the series covers (empty when it has no data).
    virtual bool dataBounds(QRectF& bounds) const = 0;

protected:
    explicit ChartSeries(ChartSeriesKind kind, QColor colour) : kind_(kind), color_(colour) {}
    void changed();

private:
    friend class ChartModel;
    ChartSeriesKind kind_;
    ChartModel* model_ = nullptr;
    bool visible_ = true;
    QString title_;
    QColor color_;
    bool autoRepaint_ = true;
    bool moving_ = false;
    bool pending_ = false; // changed while its automatic repaint was off, not yet announced
};

enum class ChartShapeStyle {
    Circle,          // ellipse filling the box
    Cross,           // "+": a horizontal and a vertical line through the centre, box-wide
    DiagonalCross,   // "x": the box's two diagonals
    HorizontalLine,  // a horizontal line through the centre from X0 to X1
    VerticalLine,    // a vertical line through the centre from Y0 to Y1
    Rectangle,       // the box itself
    InvertedTriangle // base along the top edge, apex at the middle of the bottom edge
};

// A shape placed by the corners of its bounding box. The corners may be given in either order.
class ChartShapeSeries : public ChartSeries {
public:
    explicit ChartShapeSeries(ChartShapeStyle style = ChartShapeStyle::Rectangle);

    void setStyle(ChartShapeStyle style);
    ChartShapeStyle style() const { return style_; }

    void setX0(double v);
    void setX1(double v);
    void setY0(double v);
    void setY1(double v);
    void setBounds(double x0, double y0, double x1, double y1);
    double x0() const { return x0_; }
    double x1() const { return x1_; }
    double y0() const { return y0_; }
    double y1() const { return y1_; }

    void setPen(const ChartPen& pen);
    const ChartPen& pen() const { return pen_; }
    // The fill takes the series colour; only its pattern is set here.
    void setBrushStyle(Qt::BrushStyle style);
    Qt::BrushStyle brushStyle() const { return brushStyle_; }
    // A transparent shape draws its outline only.
    void setTransparent(bool on);
    bool transparent() const { return transparent_; }

    bool dataBounds(QRectF& bounds) const override;

private:
    ChartShapeStyle style_;
    double x0_ = 0.0, x1_ = 0.0, y0_ = 0.0, y1_ = 0.0;
    ChartPen pen_;
    Qt::BrushStyle brushStyle_ = Qt::SolidPattern;
    bool transparent_ = false;
};

// Points joined by straight lines in the order they were added, drawn with the series pen
// (its colour is the series colour). The newest point always shows as a dot of the pen, also where
// every point lies on one pixel (a trail at rest).
class ChartFastLineSeries : public ChartSeries {
public:
    ChartFastLineSeries();

    void addXY(double x, double y);
    // Drops the oldest point (none when empty).
    void removeFirst();
    // A trail of fixed length: drops the oldest point and appends (x, y).
    void shift(double x, double y);
    void clear();
    const std::deque<QPointF>& points() const { return points_; }

    void setPenWidth(int width);
    int penWidth() const { return penWidth_; }
    void setPenStyle(Qt::PenStyle style);
    Qt::PenStyle penStyle() const { return penStyle_; }

    bool dataBounds(QRectF& bounds) const override;

private:
    std::deque<QPointF> points_;
    int penWidth_ = 1;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
};

// A line through its points, like the fast line, kept in a vector (a plain polyline series).
class ChartLineSeries : public ChartSeries {
public:
    ChartLineSeries();

    void addXY(double x, double y);
    void clear();
    const std::vector<QPointF>& points() const { return points_; }

    void setPenWidth(int width);
    int penWidth() const { return penWidth_; }
    void setPenStyle(Qt::PenStyle style);
    Qt::PenStyle penStyle() const { return penStyle_; }

    bool dataBounds(QRectF& bounds) const override;

private:
    std::vector<QPointF> points_;
    int penWidth_ = 1;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
};

// Markers at data points: a circle (or square) of a fixed pixel size, filled with the series colour
// and outlined with the pointer pen.
class ChartPointSeries : public ChartSeries {
public:
    enum class Pointer { Circle, Square };
    ChartPointSeries();

    void addXY(double x, double y);
    void clear();
    const std::vector<QPointF>& points() const { return points_; }

    void setPointer(Pointer pointer);
    Pointer pointer() const { return pointer_; }
    // Full width and height of one marker in pixels.
    void setPointerSize(int width, int height);
    int pointerWidth() const { return pointerWidth_; }
    int pointerHeight() const { return pointerHeight_; }
    void setPointerPen(const ChartPen& pen);
    const ChartPen& pointerPen() const { return pointerPen_; }

    bool dataBounds(QRectF& bounds) const override;

private:
    std::vector<QPointF> points_;
    Pointer pointer_ = Pointer::Circle;
    int pointerWidth_ = 9;
    int pointerHeight_ = 9;
    ChartPen pointerPen_;
};

// The region between the series' line and its base, filled with the series colour. The base is the
// bottom of the chart, or, for a stacked area, the top of the stacked area series before it in the
// model (same point index), so stacked areas lie on one another.
class ChartAreaSeries : public ChartSeries {
public:
    ChartAreaSeries();

    void addXY(double x, double y);
    void clear();
    const std::vector<QPointF>& points() const { return points_; }

    void setStacked(bool on);
    bool stacked() const { return stacked_; }
    // The outline along the top of the area.
    void setLinesVisible(bool on);
    bool linesVisible() const { return linesVisible_; }
    void setLinePen(const ChartPen& pen);
    const ChartPen& linePen() const { return linePen_; }

    bool dataBounds(QRectF& bounds) const override;

private:
    std::vector<QPointF> points_;
    bool stacked_ = false;
    bool linesVisible_ = true;
    ChartPen linePen_;
};

class ChartModel : public QObject {
    Q_OBJECT
public:
    explicit ChartModel(QObject* parent = nullptr);
    ~ChartModel() override;

    ChartAxis& bottomAxis() { return bottom_; }
    const ChartAxis& bottomAxis() const { return bottom_; }
    ChartAxis& leftAxis() { return left_; }
    const ChartAxis& leftAxis() const { return left_; }
    ChartAxis& axis(ChartAxisId id) { return id == ChartAxisId::Bottom ? bottom_ : left_; }
    const ChartAxis& axis(ChartAxisId id) const { return id == ChartAxisId::Bottom ? bottom_ : left_; }

    // Adds a series (drawn after those already there) and returns it; the model owns it.
    template <class S, class... Args>
    S& add(Args&&... args)
    {
        auto series = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *series;
        adopt(std::move(series));
        return ref;
    }
    // Removes and frees a series of this model; false when it is not one.
    bool remove(const ChartSeries& series);
    std::size_t seriesCount() const { return series_.size(); }
    ChartSeries& series(std::size_t index) { return *series_.at(index); }
    const ChartSeries& series(std::size_t index) const { return *series_.at(index); }

    // Background of the whole chart and of the plot rectangle.
    void setBackgroundColor(const QColor& colour);
    const QColor& backgroundColor() const { return background_; }
    void setPlotColor(const QColor& colour);
    const QColor& plotColor() const { return plotColor_; }
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    // Equal scale: a data unit is drawn as long on the bottom axis as on the left axis. The renderer
    // widens the drawn range of one axis about its middle to the shape of the plot, so whatever ranges
    // the axes are given, a circle stays round and a square square. Off by default.
    void setEqualScale(bool on);
    bool equalScale() const { return equalScale_; }

    // The hook may change the text of every axis label (value in data units); it starts as the
    // chart's own text (ChartAxis::defaultLabelText).
    using AxisLabelHook = std::function<void(ChartAxisId axis, double value, QString& text)>;
    void setAxisLabelHook(AxisLabelHook hook);
    QString axisLabelText(ChartAxisId axis, double value) const;

    // The range that is drawn: the manual range, or for an automatic axis the extent of the
    // visible series (stacked areas at their stacked height); a flat or empty extent is widened.
    void effectiveRange(ChartAxisId axis, double& minimum, double& maximum) const;
    // The base line (lower y) and top line of each point of a stacked or plain area series.
    void areaLevels(const ChartAreaSeries& series, std::vector<double>& base, std::vector<double>& top) const;

    // Index of the first moving series (seriesCount() when there is none): the series before
    // it lie under everything that moves.
    std::size_t firstMovingIndex() const;

Q_SIGNALS:
    // The whole chart must be drawn again.
    void changed();
    // Only the given moving series changed (its old and new place must be drawn again).
    void movingSeriesChanged(const port::ChartSeries* series);

private:
    friend class ChartSeries;
    friend class ChartAxis;
    void adopt(std::unique_ptr<ChartSeries> series);
    void notify();
    void notifySeries(ChartSeries& series);
    void flushPending();
    bool movesAlone(const ChartSeries& series) const;

    ChartAxis bottom_{ChartAxisId::Bottom};
    ChartAxis left_{ChartAxisId::Left};
    std::vector<std::unique_ptr<ChartSeries>> series_;
    QColor background_ = Qt::white;
    QColor plotColor_ = Qt::white;
    QString title_;
    QFont font_;
    bool equalScale_ = false;
    AxisLabelHook labelHook_;
};

} // namespace port
