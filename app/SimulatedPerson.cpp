/*
 * Turns a pointer position into a fixed 700 N load, placed by the pointer's offset from the
 * screen's centre.
 */
#include "app/SimulatedPerson.h"

#include <algorithm>

SimulatedLoad LoadFromPointer(QPoint pointer, const QRect& screen)
{
    SimulatedLoad load;
    load.forceN = kSimulatedPersonN;
    if (screen.width() < 2 || screen.height() < 2)
        return load;
    const double halfW = screen.width() / 2.0;
    const double halfH = screen.height() / 2.0;
    const double cx = screen.left() + halfW;
    const double cy = screen.top() + halfH;
    // For example, with a screen at left 0 and width 1280 and the pointer at x 960: (960 − 640) /
    // 640 = 0.5, so xMm is 100.
    const double dx = std::clamp((pointer.x() - cx) / halfW, -1.0, 1.0);
    const double dy = std::clamp((pointer.y() - cy) / halfH, -1.0, 1.0);
    load.xMm = dx * kSimulatedHalfRangeMm;
    load.yMm = -dy * kSimulatedHalfRangeMm;
    return load;
}
