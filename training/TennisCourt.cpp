/*
 * Models a brick-breaking game on one off-screen RGB picture that is also its collision map: any
 * pixel not in kField is solid. Frame is the per-step entry. It always redraws the bat toward the
 * lean, and while running it either serves the ball from the bat or moves it through probe tests
 * that smash bricks, bounce the ball and count lives. Every drawing step records its box through
 * Changed, and TakeChanged hands those boxes over and empties the list.
 */
#include "training/TennisCourt.h"

#include "port/Canvas.h"
#include "port/Random.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kFrameColour(0x30, 0x38, 0x48);
const QColor kWhite(0xFF, 0xFF, 0xFF);
// Past this many pending boxes the list collapses to one box of the whole picture.
constexpr int kMaxChangedRects = 64;

// The probes of the edge tests: six that reverse the edge's own component, then the two end probes.
const std::array<TennisCourt::Probe, 6> kBottomProbes{{{4, 24}, {7, 25}, {16, 25}, {19, 24}, {20, 21}, {3, 21}}};
const std::array<TennisCourt::Probe, 6> kTopProbes{{{4, 0}, {7, -1}, {16, -1}, {19, 0}, {2, 2}, {21, 2}}};
const std::array<TennisCourt::Probe, 6> kLeftProbes{{{0, 4}, {-1, 7}, {-1, 16}, {0, 19}, {2, 2}, {2, 21}}};
const std::array<TennisCourt::Probe, 6> kRightProbes{{{24, 4}, {25, 7}, {25, 16}, {24, 19}, {21, 21}, {21, 2}}};
// Tested by CheckBat near the bat: any solid probe means the ball met the bat's side.
const std::array<TennisCourt::Probe, 10> kBatSide{
    {{24, 19}, {0, 19}, {-1, 16}, {25, 16}, {24, 4}, {0, 4}, {25, 7}, {-1, 7}, {2, 20}, {21, 20}}};
// Tested only when no side probe is solid; any solid probe here bounces the ball back up.
const std::array<TennisCourt::Probe, 6> kBatBottom{{{4, 24}, {7, 25}, {16, 25}, {19, 24}, {3, 21}, {20, 21}}};

int clampDx(int dx)
{
    return std::clamp(dx, -TennisCourt::kMaxDx, TennisCourt::kMaxDx);
}

} // namespace

// ---- probe tables

const std::array<TennisCourt::Probe, 6>& TennisCourt::EdgeProbes(Edge edge)
{
    // Right, and any value outside the enum, gets the right-edge probes.
    switch (edge) {
    case Edge::Bottom: return kBottomProbes;
    case Edge::Top: return kTopProbes;
    case Edge::Left: return kLeftProbes;
    case Edge::Right: break;
    }
    return kRightProbes;
}

TennisCourt::Probe TennisCourt::EndProbe(Edge edge, bool towardRightOrBottom)
{
    // The end probe sits at the ball's leading corner along the edge; RunEdgeTest makes it reverse
    // the other speed component than the edge's own probes do.
    switch (edge) {
    case Edge::Bottom:
    case Edge::Top: return towardRightOrBottom ? Probe{23, 4} : Probe{0, 4};
    case Edge::Left: return towardRightOrBottom ? Probe{4, 23} : Probe{4, 0};
    case Edge::Right: break;
    }
    return towardRightOrBottom ? Probe{23, 23} : Probe{23, 0};
}

const std::array<TennisCourt::Probe, 10>& TennisCourt::BatSideProbes()
{
    return kBatSide;
}

const std::array<TennisCourt::Probe, 6>& TennisCourt::BatBottomProbes()
{
    return kBatBottom;
}

// ---- pictures

QImage TennisCourt::BallPicture()
{
    QImage image(kBall, kBall, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6E, 0x8A, 0x10), 1.5));
    p.setBrush(QColor(0xCF, 0xE8, 0x2E));
    p.drawEllipse(QRectF(1.0, 1.0, kBall - 2.0, kBall - 2.0));
    // The seam of a tennis ball.
    p.setPen(QPen(QColor(0xF2, 0xF5, 0xE0), 1.6));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree; both arcs reach past the image and are clipped,
    // leaving two curved seams.
    p.drawArc(QRectF(-9.0, 4.0, 16.0, 16.0), -60 * 16, 120 * 16);
    p.drawArc(QRectF(17.0, 4.0, 16.0, 16.0), 120 * 16, 120 * 16);
    return image;
}

QImage TennisCourt::BrickPicture(int index)
{
    // Only the index's parity counts, choosing one of two colour sets, each with a light top-left
    // and a dark bottom-right bevel.
    const bool first = index % 2 == 0;
    const QColor face = first ? QColor(0xC4, 0x4E, 0x3A) : QColor(0xE0, 0x9A, 0x2C);
    const QColor light = first ? QColor(0xE8, 0x86, 0x70) : QColor(0xF6, 0xC8, 0x6A);
    const QColor dark = first ? QColor(0x7A, 0x26, 0x1C) : QColor(0x8C, 0x58, 0x0E);
    QImage image(kCellWidth, kCellHeight, QImage::Format_RGB32);
    image.fill(face);
    QPainter p(&image);
    p.fillRect(0, 0, kCellWidth, 3, light);
    p.fillRect(0, 0, 3, kCellHeight, light);
    p.fillRect(0, kCellHeight - 3, kCellWidth, 3, dark);
    p.fillRect(kCellWidth - 3, 0, 3, kCellHeight, dark);
    p.fillRect(8, 17, kCellWidth - 16, 4, face.darker(115));
    return image;
}

QImage TennisCourt::BatPicture(bool large)
{
    const int w = large ? kLargeBatWidth : kSmallBatWidth;
    const int h = large ? kLargeBatHeight : kSmallBatHeight;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x23, 0x4E, 0x86));
    QPainter p(&image);
    p.fillRect(0, 0, w, 4, QColor(0x6C, 0x9C, 0xD8));
    p.fillRect(0, h - 4, w, 4, QColor(0x14, 0x2C, 0x4C));
    p.fillRect(0, 0, 4, h, QColor(0x14, 0x2C, 0x4C));
    p.fillRect(w - 4, 0, 4, h, QColor(0x14, 0x2C, 0x4C));
    p.fillRect(w / 2 - 12, h / 2 - 2, 24, 4, QColor(0xD8, 0xE4, 0xF0));
    return image;
}

// ---- the model

TennisCourt::TennisCourt(const port::Clock& clock)
    : m_picture(kWidth, kHeight, QImage::Format_RGB32),
      m_ball(BallPicture()),
      m_bricks{BrickPicture(0), BrickPicture(1)},
      m_largeBat(BatPicture(true)),
      m_smallBat(BatPicture(false)),
      m_clock(&clock)
{
    // Starts as the frame colour with a white field inset by kFrame on every side, and all of it
    // marked changed so the first TakeChanged repaints everything. The court keeps the clock's
    // address, so the clock must outlive it.
    m_picture.fill(kFrameColour);
    port::canvasFill(m_picture, kFrame, kFrame, kWidth - kFrame, kHeight - kFrame, kWhite);
    Changed(m_picture.rect());
}

bool TennisCourt::IsSolid(int x, int y) const
{
    // Collision reads the picture itself: bricks, bat, frame and anything else not in the field
    // colour stop the ball.
    return port::canvasPixel(m_picture, x, y) != kField;
}

std::vector<QRect> TennisCourt::TakeChanged()
{
    std::vector<QRect> changed;
    changed.swap(m_changed);
    return changed;
}

void TennisCourt::Changed(const QRect& area)
{
    const QRect inside = area.intersected(m_picture.rect());
    if (inside.isEmpty())
        return;
    // With 64 boxes pending, one more replaces them all by the whole picture; later boxes are
    // added after it again.
    if (m_changed.size() >= kMaxChangedRects) {
        m_changed.assign(1, m_picture.rect());
        return;
    }
    m_changed.push_back(inside);
}

void TennisCourt::FillWhite(int left, int top, int right, int bottom)
{
    port::canvasFill(m_picture, left, top, right, bottom, kWhite);
    Changed(port::canvasRect(left, top, right, bottom));
}

void TennisCourt::Paint(const QRect& area, QRgb colour)
{
    QPainter p(&m_picture);
    p.fillRect(area, QColor::fromRgb(colour));
    Changed(area);
}

void TennisCourt::EraseBall()
{
    // The eraser picture covers the ball's whole box.
    FillWhite(m_ballX, m_ballY, m_ballX + kBall, m_ballY + kBall);
}

void TennisCourt::DrawBall()
{
    QPainter p(&m_picture);
    p.drawImage(m_ballX, m_ballY, m_ball);
    Changed(QRect(m_ballX, m_ballY, kBall, kBall));
}

void TennisCourt::DrawBat()
{
    QPainter p(&m_picture);
    p.drawImage(m_batX, kBatTop, m_batWidth == kLargeBatWidth ? m_largeBat : m_smallBat);
    Changed(QRect(m_batX, kBatTop, m_batWidth, m_batHeight));
}

void TennisCourt::SetBall(int x, int y, int dx, int dy)
{
    m_ballX = x;
    m_ballY = y;
    m_dx = dx;
    m_dy = dy;
}

void TennisCourt::SetBat(int x, int move)
{
    m_batX = x;
    m_batMove = move;
}

// ---- frame

int TennisCourt::BatTarget(std::int32_t x, int batWidth)
{
    // Three pixels per unit of x, centred on 451 at x = 0, in 64 bits so 3 * x cannot overflow; x
    // = 50 gives 601 - batWidth / 2, kept within 2 .. 900 - batWidth.
    const std::int64_t target = 3 * std::int64_t(x) + 451 - batWidth / 2;
    return int(std::clamp<std::int64_t>(target, 2, 900 - batWidth));
}

int TennisCourt::NextBatX(std::int32_t x, int storedBatX, int batWidth)
{
    // The stored position is first pulled back inside 900 - batWidth, then the bat moves toward
    // its target by at most kBatStep per frame.
    const int stored = std::min(storedBatX, 900 - batWidth);
    return std::clamp(BatTarget(x, batWidth), stored - kBatStep, stored + kBatStep);
}

TennisCourt::FrameResult TennisCourt::Frame(std::int32_t x, std::int32_t y, bool running, int points)
{
    FrameResult result;
    const int stored = std::min(m_batX, 900 - m_batWidth);
    const int next = NextBatX(x, stored, m_batWidth);
    // The step actually taken this frame; CheckBat uses it as the bat's push and to undo the step.
    m_batMove = next - stored;
    FillWhite(stored, kBatTop, stored + m_batWidth, kBatTop + m_batHeight);
    m_batX = next;
    DrawBat();
    if (!running)
        return result;

    result.played = true;
    const int livesBefore = m_lives;
    m_scoredThisFrame = false;
    if (m_serving) {
        // Serving ends once y passes kServeLean, but this frame still puts the ball on the bat;
        // the next frame moves it.
        if (y > kServeLean)
            m_serving = false;
        // A new direction on every serving frame: -4 .. 3 without 0.
        port::randomize(*m_clock);
        do
            m_dx = port::random(8) - 4;
        while (m_dx == 0);
        m_dy = m_speedChoice == 0 ? kFastestDy : kStartDy;
        EraseBall();
        // The ball starts at a fixed offset from the bat's left edge: 68 pixels for the large bat,
        // 36 for the small.
        m_ballX = m_batX + (m_batWidth == kLargeBatWidth ? 68 : 36);
        m_ballY = kStartBall.y();
        DrawBall();
    } else {
        EraseBall();
        MoveBall(points);
        DrawBall();
    }
    result.scored = m_scoredThisFrame;
    result.livesChanged = m_lives != livesBefore;
    result.over = m_over;
    return result;
}

void TennisCourt::MoveBall(int points)
{
    // Bounces off the top at y 2 or less, and off the sides when the next x would reach 874 or
    // fall to 4, before any probe test.
    if (m_ballY <= 2)
        m_dy = -m_dy;
    if (m_ballX + m_dx >= 874 || m_ballX + m_dx <= 4)
        m_dx = -m_dx;

    m_lastPasses = 0;
    // Low and falling: only the bat is tested, so no brick can be hit here.
    if (m_ballY >= 600 && m_dy > 0) {
        CheckBat();
    } else {
        // Each pass that goes on has smashed a brick, and a smashed cell reads white afterwards, so the
        // passes end; the bound only guards that reasoning.
        do {
            m_smashedThisPass = false;
            ++m_lastPasses;
            // Directions are read again on each pass, since a smash in the previous pass may have
            // reversed them.
            const bool right = m_dx >= 0;
            const bool down = m_dy >= 0;
            RunEdgeTest(down ? Edge::Bottom : Edge::Top, right, points);
            RunEdgeTest(right ? Edge::Right : Edge::Left, down, points);
        } while (m_smashedThisPass && m_lastPasses < kMaxBrickPasses);
    }

    m_ballX += m_dx;
    m_ballY += m_dy;
    // After the move x stays within 2..874; y is not limited, and passing kLostBelow costs a life
    // and starts serving again, while fewer than zero lives ends the game.
    m_ballX = std::clamp(m_ballX, 2, 874);
    if (m_ballY > kLostBelow) {
        --m_lives;
        if (m_lives < 0)
            m_over = true;
        m_serving = true;
    }
}

bool TennisCourt::RunEdgeTest(Edge edge, bool towardRightOrBottom, int points)
{
    // Each probe reads m_dx and m_dy after any earlier reversal, so a later probe tests from the
    // new next position, and two solid probes on one component turn it back again.
    const bool edgeReversesDy = edge == Edge::Bottom || edge == Edge::Top;
    bool found = false;
    for (const Probe& p : EdgeProbes(edge))
        found |= TestProbe(p, edgeReversesDy, points);
    found |= TestProbe(EndProbe(edge, towardRightOrBottom), !edgeReversesDy, points);
    return found;
}

bool TennisCourt::TestProbe(const Probe& probe, bool reverseDy, int points)
{
    // Probe offsets are added to the ball's next top-left, its position plus its speed.
    const int px = m_ballX + m_dx + probe.x;
    const int py = m_ballY + m_dy + probe.y;
    if (!IsSolid(px, py))
        return false;
    Smash(px, py, points);
    if (reverseDy)
        m_dy = -m_dy;
    else
        m_dx = -m_dx;
    return true;
}

bool TennisCourt::Smash(int px, int py, int points)
{
    // Only a brick scores: the frame, the outside and the field below the wall reverse the ball and
    // nothing more.
    if (px < kGridLeft || px >= kGridRight || py < kGridTop || py >= kGridBottom)
        return false;
    // A point 5 pixels into the third cell from the grid's left gives column 2; that whole cell is
    // then filled white.
    const int column = (px - kGridLeft) / kCellWidth;
    const int row = (py - kGridTop) / kCellHeight;
    const int left = kGridLeft + kCellWidth * column;
    const int top = kGridTop + kCellHeight * row;
    FillWhite(left, top, left + kCellWidth, top + kCellHeight);
    // Each brick adds the caller's points; m_smashed counts this wall, m_smashedInGame the whole
    // game.
    m_score += points;
    ++m_smashed;
    ++m_smashedInGame;
    m_scoredThisFrame = true;
    m_smashedThisPass = true;
    return true;
}

bool TennisCourt::CheckBat()
{
    const auto solid = [this](const Probe& p) { return IsSolid(m_ballX + m_dx + p.x, m_ballY + m_dy + p.y); };

    // Side hit with dx 3: a bat move of 2 gives 5, of 0 gives -3, of -2 gives -5; the result is
    // capped to ±kMaxDx.
    if (std::any_of(kBatSide.begin(), kBatSide.end(), solid)) {
        // The side of the bat: the ball takes the bat's push; the bat goes back to where it was.
        if ((m_dx > 0 && m_batMove > 0) || (m_dx < 0 && m_batMove < 0))
            m_dx += m_batMove;
        else
            m_dx = m_batMove - m_dx;
        m_dx = clampDx(m_dx);
        FillWhite(m_batX, kBatTop, m_batX + m_batWidth, kBatTop + m_batHeight);
        // The bat goes back by the step it took this frame and is drawn there again; dy is left as
        // it was.
        m_batX -= m_batMove;
        m_batMove = 0;
        DrawBat();
        return true;
    }
    if (std::none_of(kBatBottom.begin(), kBatBottom.end(), solid))
        return false;

    // Adds half the bat's move, truncated toward zero, so a move of 3 or -3 adds 1 or -1.
    if (m_batMove != 0)
        m_dx = clampDx(m_dx + m_batMove / 2);
    m_dy = -m_dy;
    // CheckBat runs only while m_dy > 0, so dy is now negative, and lowering it while above
    // kFastestDy speeds the ball up; a new wall also gives a life.
    if (m_smashed >= m_wallBricks) {
        DrawBricks(port::random(3) + 1);
        m_smashed = 0;
        if (m_dy > kFastestDy)
            m_dy -= 1;
        ++m_lives;
    }
    return true;
}

// ---- walls

int TennisCourt::SlotCount(int pattern)
{
    // Patterns outside 0..3 have no slots and so no bricks.
    switch (pattern) {
    case 0: return 60;
    case 1:
    case 2: return 120;
    case 3: return 105;
    default: return 0;
    }
}

bool TennisCourt::SlotHasBrick(int pattern, int slot)
{
    if (slot < 0 || slot >= SlotCount(pattern))
        return false;
    const int row = slot / kColumns;
    switch (pattern) {
    case 0: return true;
    // Pattern 1 keeps three of every five slots, 72 of its 120.
    case 1: return slot % 5 >= 1 && slot % 5 <= 3;
    case 2: return row % 2 == 1;
    // Pattern 3 fills even rows and the even-numbered slots of odd rows.
    case 3: return row % 2 == 0 || slot % 2 == 0;
    default: return false;
    }
}

int TennisCourt::BrickCount(int pattern)
{
    int count = 0;
    for (int i = 0; i < SlotCount(pattern); ++i)
        count += SlotHasBrick(pattern, i) ? 1 : 0;
    return count;
}

void TennisCourt::DrawBricks(int pattern)
{
    // CheckBat compares m_smashed with this count to know the wall is cleared.
    m_wallBricks = 0;
    // The whole width of the grid, so that no column of an old brick survives.
    FillWhite(kGridLeft, kGridTop, kGridRight, kWallBottom);
    QPainter p(&m_picture);
    for (int i = 0; i < SlotCount(pattern); ++i) {
        if (!SlotHasBrick(pattern, i))
            continue;
        // Slot i goes to column i % kColumns and row i / kColumns.
        p.drawImage(kGridLeft + kCellWidth * (i % kColumns), kGridTop + kCellHeight * (i / kColumns),
                    m_bricks[std::size_t(i % 2)]);
        ++m_wallBricks;
    }
}

// ---- settings and restart

void TennisCourt::ApplySettings(int sizeChoice, int speedChoice)
{
    // Erases the old bat, one pixel wider than its width, before the size may change.
    FillWhite(m_batX, kBatTop, m_batX + m_batWidth + 1, kBatTop + m_batHeight);
    const bool small = sizeChoice != 0;
    m_batWidth = small ? kSmallBatWidth : kLargeBatWidth;
    m_batHeight = small ? kSmallBatHeight : kLargeBatHeight;
    m_speedChoice = speedChoice;
    // The new speed choice takes effect at the next serve.
    m_batX = std::min(m_batX, 734 - m_batWidth);
    DrawBat();
}

void TennisCourt::Restart()
{
    m_score = 0;
    m_smashed = 0;
    m_smashedInGame = 0;
    // The ball is erased before the new wall is drawn: a ball among the bricks must not leave a hole in it.
    FillWhite(m_ballX - 1, m_ballY - 1, m_ballX + kBall + 1, m_ballY + kBall + 1);
    // Always the full wall, pattern 0; the bat is left where it is.
    DrawBricks(0);
    m_ballX = kRestartBall.x();
    m_ballY = kRestartBall.y();
    m_dx = kStartDx;
    m_dy = kStartDy;
    m_serving = true;
    m_lives = kStartLives;
    m_over = false;
}

int TennisCourt::PointsFor(int sizeChoice, int speedChoice)
{
    // Example: size choice 1 with speed choice 0 gives kDefaultPoints + 10.
    return kDefaultPoints + (sizeChoice == 1 ? 5 : 0) + (speedChoice == 0 ? 5 : 0);
}

int TennisCourt::PointsFromCaption(const QString& caption)
{
    bool ok = false;
    // Decimal only; text that does not parse gives kDefaultPoints.
    const int points = caption.toInt(&ok, 10);
    return ok ? points : kDefaultPoints;
}

int TennisCourt::CardChoice(std::int32_t value)
{
    // A stored 0 selects choice 0; any other value selects choice 1.
    return value == 0 ? 0 : 1;
}
