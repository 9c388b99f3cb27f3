/*
 * Applies the canvas rules to a QImage with QPainter. canvasRect turns an exclusive (left, top,
 * right, bottom) box into Qt's inclusive QRect, and canvasFill and canvasLine build on it, so all
 * three share one clipping and edge rule.
 */
#include "port/Canvas.h"

#include <QPainter>

#include <algorithm>

namespace port {

QRect canvasRect(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return {};
    // QRect's corner constructor includes the bottom-right point, so one is taken off: (0, 0, 10,
    // 5) covers x 0..9 and y 0..4.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void canvasFill(QImage& picture, int left, int top, int right, int bottom, QColor colour)
{
    const QRect area = canvasRect(left, top, right, bottom).intersected(picture.rect());
    if (area.isEmpty())
        return;
    QPainter painter(&picture);
    // Source mode writes the colour, alpha included, over the pixels instead of blending with
    // them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, colour);
}

void canvasLine(QImage& picture, int x0, int y0, int x1, int y1, int penWidth, QColor colour)
{
    // A width of 0 or less counts as 1; width 4 puts two pixels before the line and one after it.
    const int half = std::max(penWidth, 1) / 2;
    const int lowSide = half;                                // pixels before the line
    const int highSide = std::max(penWidth, 1) - 1 - half;  // pixels after it (width 3: one each side)
    // One more on the right and bottom because canvasFill excludes those edges: (2, 5) to (8, 5)
    // at width 3 fills x 1..9 and y 4..6.
    canvasFill(picture, std::min(x0, x1) - lowSide, std::min(y0, y1) - lowSide, std::max(x0, x1) + highSide + 1,
               std::max(y0, y1) + highSide + 1, colour);
}

QRect canvasDraw(QImage& picture, int x, int y, const QImage& image)
{
    if (image.isNull())
        return {};
    const QRect area = QRect(x, y, image.width(), image.height()).intersected(picture.rect());
    if (area.isEmpty())
        return {};
    QPainter painter(&picture);
    painter.drawImage(QPoint(x, y), image);
    return area;
}

QRgb canvasPixel(const QImage& picture, int x, int y)
{
    if (!picture.valid(x, y))
        return kCanvasBlack;
    // The mask drops alpha, so results compare equal to kCanvasWhite and kCanvasBlack.
    return picture.pixel(x, y) & 0x00FFFFFFu;
}

} // namespace port
