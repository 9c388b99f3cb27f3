#include "training/MazePictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The mouth's direction (degrees, counter-clockwise from the right) of a facing; -1 for picture 0.
int mouthAngle(int picture)
{
    switch ((picture + 1) / 2) {
    case 1: return 90;   // 1, 2 up
    case 2: return 270;  // 3, 4 down
    case 3: return 180;  // 5, 6 left
    case 4: return 0;    // 7, 8 right
    case 5: return 225;  // 9, 10 down-left
    case 6: return 135;  // 11, 12 up-left
    case 7: return 45;   // 13, 14 up-right
    case 8: return 315;  // 15, 16 down-right
    default: return -1;
    }
}

QImage ball(int picture)
{
    QImage image(MazePictures::kBallSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(2.5, 1.5, 31, 30);
    const int angle = mouthAngle(picture);
    // The first picture of a heading opens the mouth wide, the second nearly shuts it.
    const int mouth = angle < 0 ? 0 : (picture % 2 == 1 ? 70 : 24);
    p.setPen(QPen(QColor(150, 96, 0), 1.5));
    p.setBrush(QColor(255, 204, 0));
    if (mouth == 0)
        p.drawEllipse(body);
    else
        p.drawPie(body, (angle + mouth / 2) * 16, (360 - mouth) * 16);
    // The eye sits a quarter turn ahead of the mouth, towards the top of the picture.
    const double eyeAngle = (angle < 0 ? 90 : (angle >= 90 && angle <= 270 ? angle - 60 : angle + 60)) * M_PI / 180.0;
    const QPointF centre = body.center();
    const QPointF eye(centre.x() + 8.5 * std::cos(eyeAngle), centre.y() - 8.5 * std::sin(eyeAngle));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 20));
    p.drawEllipse(eye, 2.6, 2.6);
    return image;
}

QImage goal()
{
    QImage image(MazePictures::kGoalSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 140, 70));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A door in a frame with an arrow: every pixel some shade of green, gold or brown.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(QRectF(9, 5, 22, 32));
    p.setBrush(QColor(120, 70, 30));
    p.drawRect(QRectF(12, 8, 16, 29));
    p.setBrush(QColor(240, 220, 90));
    p.drawEllipse(QPointF(24.5, 23), 1.8, 1.8);
    QPainterPath arrow;
    arrow.moveTo(17, 15);
    arrow.lineTo(23, 20);
    arrow.lineTo(17, 25);
    arrow.closeSubpath();
    p.setBrush(QColor(110, 220, 120));
    p.drawPath(arrow);
    return image;
}

QImage checkpoint(int frame)
{
    QImage image(MazePictures::kCheckpointSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The donut swells and its icing brightens over the blink frames.
    static const double grow[MazePictures::kCheckpointFrames] = {0.0, 0.6, 1.2, 0.6, 0.0};
    static const QColor icing[MazePictures::kCheckpointFrames] = {
        QColor(240, 110, 160), QColor(250, 140, 185), QColor(255, 175, 210), QColor(250, 140, 185),
        QColor(235, 90, 145)};
    const QPointF c(9.5, 9.5);
    const double outer = 7.8 + grow[frame], inner = 2.8;
    QPainterPath ring;
    ring.addEllipse(c, outer, outer);
    ring.addEllipse(c, inner, inner);
    p.setPen(QPen(QColor(150, 90, 40), 1.2));
    p.setBrush(QColor(205, 140, 70));
    p.drawPath(ring);
    QPainterPath top;
    top.addEllipse(c, outer - 1.8, outer - 1.8);
    top.addEllipse(c, inner + 1.0, inner + 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(icing[frame]);
    p.drawPath(top);
    // Sprinkles turn a little from frame to frame.
    static const QColor sprinkle[3] = {QColor(60, 170, 230), QColor(250, 230, 60), QColor(120, 210, 110)};
    for (int i = 0; i < 6; ++i) {
        const double a = (i * 60 + frame * 18) * M_PI / 180.0;
        const double r = (outer + inner) / 2.0 + 0.3;
        p.setBrush(sprinkle[i % 3]);
        p.drawEllipse(QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a)), 0.9, 0.9);
    }
    return image;
}

MazePictures paint()
{
    MazePictures pictures;
    for (int i = 0; i < MazePictures::kBallCount; ++i)
        pictures.balls.push_back(ball(i));
    pictures.goal.push_back(goal());
    for (int i = 0; i < MazePictures::kCheckpointFrames; ++i)
        pictures.checkpoints.push_back(checkpoint(i));
    return pictures;
}

} // namespace

const MazePictures& MazePictures::Painted()
{
    static const MazePictures pictures = paint();
    return pictures;
}
