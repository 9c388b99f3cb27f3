/*
 * Carries out the Stepper rules: corner tests against the ±85 limits, star and marker positions in
 * the window, and random targets. Sample is the per-step entry: it records the position, scores
 * the target corner and places the marker. Only while running does it also draw the first target
 * and advance the clock against the shared stamp from LastSecondStamp.
 */
#include "training/StepperGame.h"

#include "port/Random.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::array<QPoint, StepperGame::kCornerCount> kStars{
    QPoint(321, 259), QPoint(601, 259), QPoint(321, 562), QPoint(601, 562)};

} // namespace

bool StepperGame::Reached(int corner, int x, int y)
{
    const int l = kCornerLimit;
    switch (corner) {
    case 0: return x <= -l && y >= l;
    case 1: return x >= l && y >= l;
    case 2: return x <= -l && y <= -l;
    case 3: return x >= l && y <= -l;
    default: return false;
    }
}

QPoint StepperGame::StarPosition(int corner)
{
    // Any value outside 0..3, kNoTarget included, gives the point (0, 0).
    if (corner < 0 || corner >= kCornerCount)
        return {};
    return kStars[std::size_t(corner)];
}

QPoint StepperGame::MarkerPosition(int x, int y)
{
    // Worked out in 64 bits: a position near the ends of the 32-bit range keeps its side of the window
    // and the marker's box still fits 32 bits.
    const auto fit = [](std::int64_t v) {
        return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max() - kMarkerSize));
    };
    // x adds to and y subtracts from the picture's centre, so forward shows up: (0, 0) gives (96 +
    // 420 - 18, 115 + 326) = (498, 441). The upper clamp keeps room for the 36-pixel marker.
    return {fit(std::int64_t(kPlatformPicture.left()) + x + kPlatformPicture.width() / 2 - kMarkerOffsetX),
            fit(std::int64_t(kPlatformPicture.top()) - y + kPlatformPicture.height() / 2)};
}

int StepperGame::DrawCorner(int previous, port::RandomSource& random)
{
    int corner = random.random(kCornerCount);
    while (corner == previous)
        corner = random.random(kCornerCount);
    return corner;
}

std::uint32_t& StepperGame::LastSecondStamp()
{
    static std::uint32_t stamp = 0;
    return stamp;
}

StepperGame::Step StepperGame::Sample(std::uint32_t timeMs, int x, int y, bool running, port::RandomSource& random,
                                      std::uint32_t& lastSecondStamp)
{
    Step step;
    m_lastX = x;
    m_lastY = y;
    if (running) {
        for (int corner = 0; corner < kCornerCount; ++corner) {
            // The corner areas do not overlap and the new corner differs from the one reached, so
            // at most one point is scored per step; while the target is kNoTarget nothing scores.
            if (corner == m_target && Reached(corner, x, y)) {
                ++m_points;
                step.scored = true;
                m_target = DrawCorner(corner, random);
                step.targetMoved = true;
            }
        }
    }
    step.marker = MarkerPosition(x, y);
    if (!running)
        return step;

    // Drawn after the scoring test, so the first target cannot score on the step that draws it.
    if (m_firstTargetPending) {
        m_target = DrawCorner(kNoTarget, random);
        step.targetMoved = true;
        m_firstTargetPending = false;
    }
    step.clock = GameClock(timeMs, lastSecondStamp);
    if (step.clock.tick) {
        lastSecondStamp = step.clock.secondStart;
        if (step.clock.seconds >= kGameSeconds)
            m_finished = true;
    }
    step.finished = m_finished;
    return step;
}

void StepperGame::Reset()
{
    m_points = 0;
    m_target = kNoTarget;
    m_firstTargetPending = true;
    m_finished = false;
}
