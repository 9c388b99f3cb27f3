#pragma once
// The pictures of the Static Pattern game, painted in code: the figure (pictures 0 to 16: heading and
// stride, 36 x 33) and the target (blink frames 0 to 5, in its 81 x 76 box). The controller paints them
// onto the game's picture; the help window shows the same pictures, so the two cannot differ.
#include <QImage>
#include <QRect>

class QPainter;

struct StaticPictures {
    // Paint onto the game's picture in the given box; a frame outside 0..5 paints no target.
    static void DrawFigure(QPainter& painter, const QRect& box, int picture);
    static void DrawTarget(QPainter& painter, const QRect& box, int frame);

    // The same on their own, transparent around (the help window).
    static QImage Figure(int picture);
    static QImage Target(int frame);
};
