/*
 * Implements the canvas rules on a QImage: rectangles exclude their right column and bottom row,
 * and a read outside the image answers nothing, which isWall counts as a wall.
 */
#include "port/PixelCanvas.h"

#include <QPainter>

namespace port {

QRect vclRect(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

void fillVclRect(QImage& image, int left, int top, int right, int bottom, const QColor& colour)
{
    const QRect area = vclRect(left, top, right, bottom).intersected(image.rect());
    if (area.isEmpty())
        return;
    QPainter painter(&image);
    // Source mode writes the colour as it is, alpha included, instead of blending it over the
    // pixels already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, colour);
}

std::optional<QRgb> pixelAt(const QImage& image, int x, int y)
{
    if (!image.valid(x, y))
        return std::nullopt;
    // The alpha byte is masked off so reads compare as 0xRRGGBB.
    return image.pixel(x, y) & 0xFFFFFFu;
}

bool isWall(const QImage& image, int x, int y, QRgb field)
{
    const std::optional<QRgb> colour = pixelAt(image, x, y);
    return !colour || *colour != (field & 0xFFFFFFu);
}

} // namespace port
