#pragma once
// The rules of the Stepper game as pure code: a star marks one of the four corners of the platform
// picture, and the person must shift the centre of pressure far into that corner; each corner reached
// scores a point and a new corner, different from the last, is drawn at random. A marker follows the
// centre of pressure; the game ends at the first clock update at or after 60 seconds and its result is
// the number of points. CQelBStepperTrainerCtrl calls it once per game step and moves the results into
// its window.
//
// Corners (x, y in millimetres of the centre of pressure, positive y forward, shown as up):
//   0 front left   x <= -85 and y >=  85   star at (321, 259)
//   1 front right  x >=  85 and y >=  85   star at (601, 259)
//   2 back left    x <= -85 and y <= -85   star at (321, 562)
//   3 back right   x >=  85 and y <= -85   star at (601, 562)
// Both limits are inclusive. One millimetre is one pixel of the 840 x 652 platform picture at (96, 115).
// The game has no choices.
#include "training/GameClock.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>

namespace port {
class RandomSource;
}

class StepperGame {
public:
    static constexpr int kCornerCount = 4;
    static constexpr int kNoTarget = -1;
    static constexpr int kCornerLimit = 85;
    static constexpr int kGameSeconds = 60;
    static constexpr int kMeasurementSeconds = 300;

    // Window geometry (pixels of the game window's client area).
    static constexpr QRect kPlatformPicture{96, 115, 840, 652};
    static constexpr int kStarSize = 96;
    static constexpr int kMarkerSize = 36;
    // The marker is centred horizontally only: its left edge stands this far left of the position.
    static constexpr int kMarkerOffsetX = 18;

    // Whether (x, y) lies in `corner` (0..3); false for another value.
    static bool Reached(int corner, int x, int y);
    // Top-left of the star on `corner` (0..3).
    static QPoint StarPosition(int corner);
    // Top-left of the centre-of-pressure marker for (x, y).
    static QPoint MarkerPosition(int x, int y);
    // Draws random(4) until the value differs from `previous` (any value for -1).
    static int DrawCorner(int previous, port::RandomSource& random);

    // The process-wide stamp of the last second a Stepper game's clock showed (0 at program start).
    static std::uint32_t& LastSecondStamp();

    // What one game step changed, in the order the window shows it.
    struct Step {
        bool scored = false;       // points went up (the points panel shows PointsText())
        bool targetMoved = false;  // a new target was drawn (the star goes to StarPosition(target))
        QPoint marker;             // the marker's new top-left
        GameClockTick clock;       // the clock panel (when clock.tick)
        bool finished = false;     // the game is over: the end sequence runs
    };

    StepperGame() = default;

    // One game step at measurement time timeMs. Not running: only the marker moves. Running: the
    // target corner scores when reached and a new one is drawn; the first target is drawn at the first
    // running step; the clock moves the process-wide stamp and ends the game at 60 seconds or more.
    Step Sample(std::uint32_t timeMs, int x, int y, bool running, port::RandomSource& random,
                std::uint32_t& lastSecondStamp);

    // Back to the start state: no target, no points, first target pending, not finished.
    void Reset();
    // The corner to reach (a drawn corner, see DrawCorner).
    void SetTarget(int corner) { m_target = corner; }

    int Target() const { return m_target; }
    int Points() const { return m_points; }
    bool FirstTargetPending() const { return m_firstTargetPending; }
    bool Finished() const { return m_finished; }
    QPoint LastPosition() const { return {m_lastX, m_lastY}; }
    QString PointsText() const { return QString::number(m_points); }

private:
    // Game state.
    int m_target = kNoTarget;
    int m_points = 0;
    bool m_firstTargetPending = true;
    bool m_finished = false;
    // The centre of pressure of the last sample.
    int m_lastX = 0;
    int m_lastY = 0;
};
