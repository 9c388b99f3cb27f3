/*
 * Paints the Static Pattern figure and target from plain QPainter shapes: DrawFigure and
 * DrawTarget paint into any box of a given painter, and Figure and Target run them on a fresh
 * transparent image of kFigureSize or kTargetBox.
 */
#include "training/StaticPictures.h"

#include "training/StaticPattern.h"

#include <QPainter>

void StaticPictures::DrawFigure(QPainter& painter, const QRect& box, int picture)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 120, 40));
    painter.drawEllipse(box.adjusted(4, 6, -4, -2));
    painter.setBrush(QColor(250, 210, 160));
    painter.drawEllipse(QRect(box.center().x() - 7, box.top(), 14, 14));
    // A dot shows the heading: facings 1 down, 3 up, 5 left, 7 right, the others diagonal.
    const int facing = picture & ~1;
    const int dx = (facing == 4 || facing == 10 || facing == 12) ? -1 : (facing == 6 || facing == 8 || facing == 14) ? 1 : 0;
    const int dy = (facing == 0 || facing == 8 || facing == 12) ? 1 : (facing == 2 || facing == 10 || facing == 14) ? -1 : 0;
    painter.setBrush(Qt::black);
    painter.drawEllipse(box.center() + QPoint(dx * 10, dy * 10), 3, 3);
}

void StaticPictures::DrawTarget(QPainter& painter, const QRect& box, int frame)
{
    if (frame < 0 || frame >= StaticPattern::kBlinkFrames)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 140, 0), 4 + frame));
    // Frame 0 gives a pen of 4 and an inset of 20, frame 5 a pen of 9 and an inset of 10, so the
    // ring grows and thickens as the frame rises.
    const int inset = 10 + 2 * (5 - frame);
    painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    painter.setBrush(QColor(200, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(box.center(), 8, 8);
}

namespace {

template <class Paint>
QImage paintAlone(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRect(QPoint(0, 0), size));
    return image;
}

} // namespace

QImage StaticPictures::Figure(int picture)
{
    return paintAlone(StaticPattern::kFigureSize,
                      [picture](QPainter& p, const QRect& box) { DrawFigure(p, box, picture); });
}

QImage StaticPictures::Target(int frame)
{
    return paintAlone(StaticPattern::kTargetBox, [frame](QPainter& p, const QRect& box) { DrawTarget(p, box, frame); });
}
