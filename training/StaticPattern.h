#pragma once
// The rules of the Static Pattern game as pure code: a figure moves over a track picture by the lean of
// the centre of pressure and visits the targets of a pattern in a fixed order; a target is hit when the
// figure comes within 65 picture pixels of its centre. Accuracy is the share of samples in which the
// figure stood on the track's colour; the result is hits times accuracy. CQelBStaticTrainerCtrl calls it
// once per game step and moves what changed into its window.
//
// Two coordinate systems: game coordinates (targets, figure; the figure's top-left stays within x 8..528
// and y 8..451) and picture coordinates of the 829 x 672 background picture: (x, y) maps to
// (trunc(x * 1.48), trunc(y * 1.39)). The figure's hit point is (x + 16, y + 18), the point of its path
// (x + 18, y + 16): the two differ on purpose, results already stored rely on the path point.
#include "training/GameClock.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class StaticPattern {
public:
    enum Pattern { Square = 0, Circle = 1, Cross = 2, Axis = 3 };
    static constexpr int kPatternCount = 4;

    static constexpr int kPictureWidth = 829;
    static constexpr int kPictureHeight = 672;
    static constexpr QPoint kTrackOrigin{148, 83};
    static constexpr QSize kTrackSize{533, 500};
    static constexpr QSize kFigureSize{36, 33};
    // The target pictures are 76 wide and 81 high; the box restored around a target is 81 x 76 game units.
    static constexpr QSize kTargetPictureSize{76, 81};
    static constexpr QSize kTargetBox{81, 76};
    static constexpr int kBlinkFrames = 6;
    static constexpr int kStartPicture = 9;
    static constexpr int kHitDistance = 65;
    static constexpr int kMinX = 8, kMaxX = 528, kMinY = 8, kMaxY = 451;
    static constexpr int kMeasurementSeconds = 300;
    static constexpr int kDefaultDuration = 60;
    static constexpr int kMaxDuration = 600;
    static QColor TrackColour() { return QColor(192, 192, 255); }

    struct Target {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t flag = 0;
    };

    // Game point to picture point.
    static QPoint ToPicture(int x, int y);
    // A game box (top-left, size in game units) in picture coordinates.
    static QRect PictureBox(int x, int y, int width, int height);
    static std::vector<Target> Targets(int pattern);
    static std::vector<int> Sequence(int pattern);
    // Draws the pattern's lane in the track colour onto `picture` (picture coordinates); white ground is
    // not drawn. This is the artwork of the four track pictures.
    static void DrawTrack(QImage& picture, int pattern);
    // The process-wide stamp of the last second a Static Pattern game's clock showed.
    static std::uint32_t& LastSecondStamp();

    // What one game step changed.
    struct Step {
        bool ran = false;          // the step was a running one
        QRect oldFigureBox;        // picture box the figure left (restore from the restore picture)
        QRect targetBox;           // picture box of the target shown before the step (restore from track)
        bool hit = false;          // a target was hit (its box is restored from the restore picture)
        QRect hitBox;              // picture box of the target hit
        GameClockTick clock;       // the clock panel (when clock.tick)
        bool finished = false;
    };

    StaticPattern();

    // Selects the pattern (0..3; another value counts as Square), fills targets and sequence and puts
    // the game back to its start: current 1, blink frame 0 (direction kept), figure on the first target.
    void Build(int pattern);
    // The picture whose pixels the on-track test reads (picture coordinates); outside it is off track.
    void SetTrackPicture(const QImage& picture) { m_track = picture; }
    const QImage& TrackPicture() const { return m_track; }

    // One game step. Nothing happens unless running. `durationSeconds` ends the game at the first clock
    // update at or after it.
    Step Sample(std::uint32_t timeMs, int x, int y, bool running, int durationSeconds, std::uint32_t& lastSecondStamp);
    // Back to the start state (pattern kept).
    void Reset();

    // Single operations, public for tests.
    void StepCursor(int threshold, int x, int y);
    // The facing, animation step and blink frame of one frame after the movement flags are set.
    void AdvanceFrame();
    bool CheckTargetHit();
    void UpdateScore();

    int CurrentPattern() const { return m_pattern; }
    const std::vector<Target>& TargetList() const { return m_targets; }
    const std::vector<int>& SequenceList() const { return m_sequence; }
    const Target& CurrentTarget() const { return m_targets[std::size_t(m_sequence[std::size_t(m_current)])]; }
    int Current() const { return m_current; }
    int Hits() const { return m_hits; }
    QPoint Figure() const { return {m_figureX, m_figureY}; }
    void SetFigure(int x, int y) { m_figureX = x; m_figureY = y; }
    int FigurePicture() const { return m_facing + m_animation / 2; }
    int BlinkFrame() const { return m_blink; }
    float Accuracy() const { return m_accuracy; }
    int OnTrack() const { return m_onTrack; }
    int OffTrack() const { return m_offTrack; }
    bool Finished() const { return m_finished; }
    const std::vector<std::int32_t>& PathX() const { return m_pathX; }
    const std::vector<std::int32_t>& PathY() const { return m_pathY; }
    // The path in picture coordinates.
    std::vector<QPoint> PicturePath() const;

    // Picture boxes.
    QRect FigureBox() const;
    QRect CurrentTargetBox() const;
    QPoint FigureHitPoint() const;

    // hits x accuracy.
    double Result() const { return double(m_hits) * double(m_accuracy); }
    // The score panel text: hits x accuracy without decimals.
    QString ScoreText() const;
    // "Target<i>X=<x>/Target<i>Y=<y>/" for every target in index order.
    QString SettingsText() const;
    // x0, y0, x1, y1, ... of the path.
    std::vector<std::int32_t> PathData() const;

private:
    void PlaceFigureAtStart();

    QImage m_track;
    int m_pattern = Square;
    std::vector<Target> m_targets;
    std::vector<int> m_sequence;
    std::vector<std::int32_t> m_pathX;
    std::vector<std::int32_t> m_pathY;
    bool m_finished = false;
    int m_current = 1;
    int m_hits = 0;
    int m_figureX = 0;
    int m_figureY = 0;
    bool m_left = false, m_right = false, m_down = false, m_up = false;
    int m_animation = 0;
    int m_facing = 8;
    int m_blink = 0;
    bool m_blinkUp = true;
    float m_accuracy = 100.0f;
    int m_onTrack = 0;
    int m_offTrack = 0;
};
