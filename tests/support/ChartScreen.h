#pragma once
// What a chart view (or any widget) has put on the screen, read from the offscreen platform's window image
// without painting anything again (QWidget::grab() would repaint the whole view), compared pixel by pixel
// with a whole render, and a recorder of the regions the view was asked to paint.
#include "port/ChartRenderer.h"
#include "port/ChartView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace testsupport {

// Delivers the pending repaints of every window.
inline void flushRepaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// The widget's pixels as the screen shows them now.
inline QImage shownPixels(const QWidget& view)
{
    QWidget* top = view.window();
    const QPoint at = view.mapTo(top, QPoint(0, 0));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(top->winId(), at.x(), at.y(), view.width(), view.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The first pixel where what the screen shows differs from a whole render, or none.
inline ::testing::AssertionResult samePixels(const QImage& shown, const QImage& whole)
{
    if (shown.size() != whole.size())
        return ::testing::AssertionFailure() << "screen " << shown.width() << "x" << shown.height();
    for (int y = 0; y < whole.height(); ++y) {
        if (std::memcmp(shown.constScanLine(y), whole.constScanLine(y), std::size_t(whole.width()) * 4) == 0)
            continue;
        for (int x = 0; x < whole.width(); ++x)
            if (shown.pixel(x, y) != whole.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << shown.pixel(x, y)
                                                     << ", a whole render gives " << whole.pixel(x, y);
    }
    return ::testing::AssertionSuccess();
}

// The first pixel where the screen and a whole render of the model differ, or none.
inline ::testing::AssertionResult showsWholeRender(const port::ChartView& view)
{
    return samePixels(shownPixels(view),
                      port::ChartRenderer::renderImage(*view.model(), view.size()).convertToFormat(QImage::Format_RGB32));
}

// Records the region of every paint event of one widget.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

} // namespace testsupport
