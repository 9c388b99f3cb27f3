#pragma once
// The playing area of the Tennis game: its picture (904 by 753, a white field inside a thin dark frame)
// with the bricks, the bat and the ball drawn on it, and the rules that read that picture: the bat that
// follows the centre of pressure, the serve, the ball's flight with its pixel probes, the brick walls,
// lives, speed-up and score. Anything on the picture that is not pure white is solid; a read outside the
// picture is solid too. Pure code: the Tennis controller steps it once a frame and moves its results
// into the windows, which repaint only the rectangles that the model reports as changed.
//
// Choices (as the settings window's item indices):
//   size  0 Large bat (160 x 32), 1 Small bat (96 x 24) (default 0; any other value: Small)
//   speed 0 Fast (serve 5 px a frame upward), 1 Slow (3 px) (default 1; any other value: Slow)
// Wall patterns: 0 four full rows (60 bricks), 1 eight rows of columns 1-3 of every five (72),
// 2 the odd rows of eight (60), 3 seven rows, odd rows every second brick (81).
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace port {
class Clock;
}

class TennisCourt {
public:
    // ---- geometry
    static constexpr int kWidth = 904;
    static constexpr int kHeight = 753;
    static constexpr int kFrame = 2;                // dark frame around the white field
    static constexpr QRgb kField = 0xFFFFFF;        // the only colour that is not solid
    static constexpr int kBall = 24;                // the ball's box
    static constexpr int kBatTop = 642;
    static constexpr int kLargeBatWidth = 160, kLargeBatHeight = 32;
    static constexpr int kSmallBatWidth = 96, kSmallBatHeight = 24;
    static constexpr int kBatStep = 10;             // the bat moves at most this far a frame
    static constexpr int kCellWidth = 60, kCellHeight = 38;
    static constexpr int kGridLeft = 2, kGridTop = 120;
    static constexpr int kColumns = 15;
    static constexpr int kBrickRows = 8;            // the rows any wall uses
    static constexpr int kGridRight = kGridLeft + kColumns * kCellWidth;   // 902, excluded
    static constexpr int kGridBottom = kGridTop + kBrickRows * kCellHeight; // 424, excluded
    static constexpr int kWallBottom = 600;         // the wall drawing clears down to here
    static constexpr int kPatterns = 4;
    // A brick pass goes on only after it smashed a brick, so a frame holds at most one pass per cell
    // and one more.
    static constexpr int kMaxBrickPasses = kColumns * kBrickRows + 1;

    // ---- rules
    static constexpr QPoint kStartBall{475, 618};
    static constexpr QPoint kRestartBall{415, 618};
    static constexpr int kStartBatX = 371;
    static constexpr int kStartDx = 2, kStartDy = -3;
    static constexpr int kStartLives = 2;           // balls left after the one in play
    static constexpr int kServeLean = 50;           // leaning forward beyond this (mm) serves
    static constexpr int kMaxDx = 8;
    static constexpr int kFastestDy = -5;
    static constexpr int kLostBelow = 680;
    static constexpr int kDefaultPoints = 10;
    static constexpr int kDefaultSize = 0;
    static constexpr int kDefaultSpeed = 1;

    // One probe of the ball's edge, relative to the top-left corner of the ball's next place.
    struct Probe {
        int x, y;
    };
    enum class Edge { Bottom, Top, Left, Right };
    // The six probes of an edge test, and its end probe at one corner (`towardRightOrBottom`: the
    // "Right" end of a bottom/top test, the "Bottom" end of a left/right test).
    static const std::array<Probe, 6>& EdgeProbes(Edge edge);
    static Probe EndProbe(Edge edge, bool towardRightOrBottom);
    // The bat tests: ten side probes, then six bottom probes.
    static const std::array<Probe, 10>& BatSideProbes();
    static const std::array<Probe, 6>& BatBottomProbes();

    // `clock` reseeds the process-wide random source on serving frames.
    explicit TennisCourt(const port::Clock& clock);

    // ---- the picture
    const QImage& Picture() const { return m_picture; }
    // Solid: anything but the white field, and everything outside the picture.
    bool IsSolid(int x, int y) const;
    // The rectangles of the picture that changed since the last call (emptied by the call).
    std::vector<QRect> TakeChanged();

    // The pictures drawn on the field: ball, two bricks, large and small bat (no pure-white pixel).
    static QImage BallPicture();
    static QImage BrickPicture(int index);
    static QImage BatPicture(bool large);

    // ---- game operations
    struct FrameResult {
        bool played = false;      // running: the ball moved or was served
        bool scored = false;      // a brick was smashed
        bool livesChanged = false;
        bool over = false;        // the last ball was lost
    };
    // One frame: the bat follows x (mm); when running, the serve (y > 50 mm lets the ball go) or the
    // ball's flight. `points` is what a brick scores.
    FrameResult Frame(std::int32_t x, std::int32_t y, bool running, int points);
    // The new bat place for a centre-of-pressure x, from the stored bat place (10 px at most).
    static int BatTarget(std::int32_t x, int batWidth);
    static int NextBatX(std::int32_t x, int storedBatX, int batWidth);

    void MoveBall(int points);
    // The bat test on the ball's next place. Answers whether the ball touched the bat.
    bool CheckBat();
    // Clears the wall area and draws a wall of `pattern`; another value only clears.
    void DrawBricks(int pattern);
    // The bricks a pattern puts into slot i (row i div 15, column i mod 15), and their count.
    static bool SlotHasBrick(int pattern, int slot);
    static int SlotCount(int pattern);
    static int BrickCount(int pattern);
    // Bat size and speed choice; the bat is redrawn (kept left of 734 - width).
    void ApplySettings(int sizeChoice, int speedChoice);
    // Back to a new game: score and both brick counts 0, the ball erased, then wall 0 drawn whole, the ball at the
    // restart place, serving, lives 2.
    void Restart();

    // ---- score rules
    // 10, +5 for the small bat, +5 for the fast speed.
    static int PointsFor(int sizeChoice, int speedChoice);
    // The caption of the points label as a decimal number; 10 when it is not one.
    static int PointsFromCaption(const QString& caption);
    // A card exercise's size or speed as a choice: 0 stays 0, any other value is the second choice.
    static int CardChoice(std::int32_t value);

    // ---- state
    bool IsServing() const { return m_serving; }
    bool IsOver() const { return m_over; }
    int Lives() const { return m_lives; }
    int Score() const { return m_score; }
    int Smashed() const { return m_smashed; }       // in the current wall
    int SmashedInGame() const { return m_smashedInGame; }
    int WallBricks() const { return m_wallBricks; }
    QPoint Ball() const { return {m_ballX, m_ballY}; }
    int Dx() const { return m_dx; }
    int Dy() const { return m_dy; }
    int BatX() const { return m_batX; }
    int BatMove() const { return m_batMove; }
    int BatWidth() const { return m_batWidth; }
    int BatHeight() const { return m_batHeight; }
    int SpeedChoice() const { return m_speedChoice; }
    int BrickPasses() const { return m_lastPasses; }

    // For tests: place the ball and its velocity, the bat, the lives; draw or clear a rectangle.
    void SetBall(int x, int y, int dx, int dy);
    void SetBat(int x, int move);
    void SetLives(int lives) { m_lives = lives; }
    void SetServing(bool serving) { m_serving = serving; }
    void Paint(const QRect& area, QRgb colour);

private:
    bool RunEdgeTest(Edge edge, bool towardRightOrBottom, int points);
    bool TestProbe(const Probe& probe, bool reverseDy, int points);
    bool Smash(int px, int py, int points);
    void EraseBall();
    void DrawBall();
    void DrawBat();
    void FillWhite(int left, int top, int right, int bottom);
    void Changed(const QRect& area);

    // The picture and what is drawn on it.
    QImage m_picture;
    QImage m_ball;
    std::array<QImage, 2> m_bricks;
    QImage m_largeBat, m_smallBat;
    std::vector<QRect> m_changed;
    const port::Clock* m_clock;

    // Choices.
    int m_batWidth = kLargeBatWidth, m_batHeight = kLargeBatHeight;
    int m_speedChoice = kDefaultSpeed;

    // Game state.
    bool m_serving = true;
    bool m_over = false;
    int m_lives = kStartLives;
    int m_score = 0;
    int m_smashed = 0;       // bricks smashed in the current wall
    int m_smashedInGame = 0; // and in the whole game, every wall
    int m_wallBricks = 0;
    int m_ballX = kStartBall.x(), m_ballY = kStartBall.y();
    int m_dx = kStartDx, m_dy = kStartDy;
    int m_batX = kStartBatX;
    int m_batMove = 0;

    // Within one frame.
    bool m_smashedThisPass = false;
    bool m_scoredThisFrame = false;
    int m_lastPasses = 0;
};
