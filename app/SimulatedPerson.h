#pragma once
// The person on the simulated platform, steered by the mouse pointer: the screen centre is the platform
// centre, the screen's edges are the platform's sensor square (±200 mm), up on the screen is forward.
#include <QPoint>
#include <QRect>

struct SimulatedLoad {
    double forceN = 0.0;
    double xMm = 0.0;
    double yMm = 0.0;
};

inline constexpr double kSimulatedPersonN = 700.0;
inline constexpr double kSimulatedHalfRangeMm = 200.0;

// The load for a pointer position on a screen; a pointer outside the screen is held at its edge.
SimulatedLoad LoadFromPointer(QPoint pointer, const QRect& screen);
