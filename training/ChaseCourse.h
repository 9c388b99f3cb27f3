#pragma once
// The course model of the Chase game: the seven tracks, the target's place along its track at a
// given game time, the hit test and percentage, the clock rule, the chart geometry (axis ranges,
// course outlines, target box, platform outline) and the texts and presets of the game's choices.
// Pure code: the Chase controller calls it and moves the results into its windows and chart.
//
// Choices (as the settings window's item indices):
//   course   0 Circle, 1 Cross, 2 Axis, 3 X-Axis, 4 Y-Axis (default 1)
//   duration 0 = 60 s, 1 = 120 s, 2 = 180 s (default 0)
//   speed    0 Fast, 1 Medium, 2 Slow (default 1)
//   size     0 Small (40 mm), 1 Normal (60 mm), 2 Large (80 mm) (default 1)
// The game works in millimetres; the chart shows millimetres with SI units and inches without.
#include "port/ChartModel.h"
#include "training/TrackPoint.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class ChaseCourse {
public:
    enum class Track { CrossA, CrossB, AxisHorizontal, AxisVertical, Circle, XAxis, YAxis };

    static constexpr int kDefaultCourse = 1;
    static constexpr int kDefaultDuration = 0;
    static constexpr int kDefaultSpeed = 1;
    static constexpr int kDefaultSize = 1;
    static constexpr float kDefaultTargetSize = 60.0f;

    // Millimetres -> inches of the chart without SI units (millimetres / 25.39), and back.
    static constexpr double kInchesPerMm = 0.03938558487593541;
    static constexpr double kMmPerInch = 25.39;
    static double ToChart(double mm, bool si) { return si ? mm : mm * kInchesPerMm; }
    static double FromChart(double value, bool si) { return si ? value : value * kMmPerInch; }

    // Builds the seven tracks (GenerateCourses).
    ChaseCourse();

    // The tracks, built once. Cross A/B and Axis horizontal/vertical and X-/Y-Axis have 241 points
    // (out to 60, across to -60, back to 0); the circle has 242 (clockwise from the top, radius ~60).
    void GenerateCourses();
    const std::vector<TrackPoint>& track(Track which) const;

    // ---- target along the track

    // 3 (Fast), 2 (Medium), 1 (Slow); any other choice counts as Medium.
    static int SpeedFactor(int speedChoice);
    // 60, 120, 180; any other choice counts as 60.
    static int GameSeconds(int durationChoice);

    // The track of a course in the first or second half, and whether it is run backward.
    // Another course value counts as the default course (Cross).
    struct TrackUse {
        Track track;
        bool backward;
    };
    static TrackUse TrackFor(int course, bool secondHalf);

    // The lap position (before wrapping) of a track of `points` points at speed factor `factor` after
    // t ms: the number below points * factor * t / 30000, where an exact whole number counts as the
    // number below it (so the first whole lap ends one point early); 0 at t = 0.
    static std::uint64_t LapIndex(std::uint32_t points, std::uint32_t factor, std::uint32_t t);

    // The target's centre at game time timeMs (ms since the game started) (UpdateTarget).
    TrackPoint UpdateTarget(std::uint32_t timeMs, int course, int speedChoice, int durationChoice) const;
    // Where the target rests before the game: the first point of the course's first-half track.
    TrackPoint FirstPoint(int course) const;

    // ---- score

    // A centre of pressure (x, y) hits when its distance to the target centre is at most half the
    // target size; exactly half is a hit.
    static bool IsHit(int x, int y, TrackPoint centre, float size);
    // hits / (hits + misses) * 100, or 0 with no hit.
    static float HitPercentage(int hits, int misses);
    // The percentage with one decimal (halves round up) and "%": "100.0%".
    static QString PercentText(float percent);

    // ---- clock

    // The process-wide start of the last whole second shown by a Chase game's clock (0 at start).
    static std::uint32_t& LastSecondStart();
    struct ClockStep {
        bool tick = false;              // the clock panel is updated
        std::uint32_t secondStart = 0;  // the new last second start (when tick)
        std::uint16_t seconds = 0;      // whole seconds of the game
        QString text;                   // "mm:ss"
        QColor colour;                  // red at the half-time switch and 2 s before it, else black
        bool finished = false;          // seconds >= game seconds
    };
    // One frame of the clock: a tick when timeMs - lastSecondStart >= 1000 in unsigned arithmetic
    // (so a clock that went back ticks too). Without a tick only `tick` is meaningful.
    static ClockStep Clock(std::uint32_t timeMs, std::uint32_t lastSecondStart, int gameSeconds);

    // ---- chart geometry

    struct Box {
        double x0, x1, y0, y1;
    };
    // The target's box around centre with side size, in chart units.
    static Box TargetBox(TrackPoint centre, float size, bool si);
    // After a settings change: all four corners at size * 0.5, so the target collapses until placed.
    static Box CollapsedTargetBox(float size, bool si);

    struct Outline {
        port::ChartShapeStyle style;
        double corner; // the outline's box is -corner .. +corner on both axes
    };
    // The course outline: circle +-60, diagonal cross +-73, cross / horizontal / vertical line +-80.
    static Outline CourseOutline(int course, bool si);

    // The chart range needed for a centre of pressure (x, y): 150 while both lie within -125..125,
    // else 150 + max(|x|, |y|) - 125.
    static int RangeFor(int x, int y);
    struct AxisRanges {
        double bottomMin, bottomMax, leftMin, leftMax;
    };
    // The axis ranges for a range: bottom +-(range + 30), left +-range; without SI units the range is
    // first truncated to whole inches and the margin is 30 mm in inches.
    static AxisRanges AxisRangesFor(int range, bool si);

    // The platform outline from the sensor positions (mm): an inverted triangle for 3 sensors, a
    // rectangle for 4, hidden otherwise; X0 = largest x, X1 = smallest x, Y0 = smallest y,
    // Y1 = largest y, each extreme starting from 0.
    struct PlatformOutline {
        bool visible;
        port::ChartShapeStyle style;
        Box box;
    };
    static PlatformOutline PlatformOutlineFor(const std::vector<QPointF>& sensors, bool si);
    // Each sensor is a circle of this diameter (20 mm) around its position.
    static double SensorDiameter(bool si) { return ToChart(20.0, si); }

    // ---- texts and choices

    // "Chase" with " - Circle", " - Cross", " - Axis", " - X-Axis" or " - Y-Axis"; "Chase" alone otherwise.
    static QString TrainingType(int course);
    // "Fast", "Medium", "Slow"; empty for another choice.
    static QString SpeedWord(int speedChoice);
    // "Target Size=Small/", "Target Size=Normal/", "Target Size=Large/"; empty for another choice.
    static QString SizeSetting(int sizeChoice);
    // 40, 60 or 80 mm for the size choice; `current` for another choice.
    static float TargetSizeFor(int sizeChoice, float current);

    // The arguments of the statistics display: training type, speed word, duration in seconds
    // (60 + 60 x duration choice), target size truncated to whole millimetres, empty format.
    struct StatisticsArgs {
        QString type, speed, duration, size, format;
    };
    static StatisticsArgs Statistics(int course, int speedChoice, int durationChoice, float targetSize);

    // The choices of a card exercise. The card's values are outside input: a course outside 0..4,
    // a size or speed outside 0..2 take the defaults; duration 120 s -> 1, 180 s -> 2, else 0.
    struct Choices {
        int course, duration, speed, size;
        friend bool operator==(const Choices&, const Choices&) = default;
    };
    static Choices CardPresets(int course, int size, int speed, int durationSeconds);

private:
    std::array<std::vector<TrackPoint>, 7> tracks_;
};

// The running score of one game: hit percentage 100 after a reset, 0 until the first hit.
struct ChaseScore {
    int hits = 0;
    int misses = 0;
    float percent = 100.0f;

    void Reset()
    {
        hits = misses = 0;
        percent = 100.0f;
    }
    // Counts one frame and returns whether it hit.
    bool Count(int x, int y, TrackPoint centre, float size)
    {
        const bool hit = ChaseCourse::IsHit(x, y, centre, size);
        (hit ? hits : misses)++;
        percent = ChaseCourse::HitPercentage(hits, misses);
        return hit;
    }
};
