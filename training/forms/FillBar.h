#pragma once
// A plain progress bar: a one-pixel frame around a filled part and an empty part, drawn with filled
// rectangles only. A new value repaints nothing unless the filled part's pixel width changes, and then
// only the columns between the old and the new width, with the window's next repaint.
#include <QColor>
#include <QWidget>

class FillBar : public QWidget {
public:
    explicit FillBar(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // The filled part's width in pixels inside the frame.
    int FilledWidth() const { return FilledWidthFor(m_value); }

    static const QColor kFrame;
    static const QColor kFill;
    static const QColor kEmpty;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FilledWidthFor(int value) const;
    QRect Inside() const { return rect().adjusted(1, 1, -1, -1); }

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
};
