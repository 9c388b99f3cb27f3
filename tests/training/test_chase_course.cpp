/*
 * Checks the rules of the Chase training without a controller: the fixed tracks the target
 * follows, which track point the target sits on at a given game time, the hit and percentage
 * rules, the one-second clock, the chart ranges and shapes, and the setting texts and card
 * presets. Most tests are tables of inputs and expected results run through one static ChaseCourse
 * function. A scripted 25-frames-a-second game ties the target, score and clock together. A final
 * test renders a chart and checks pixel colours at the target centre.
 */
#include "training/ChaseCourse.h"

#include "port/ChartRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Track = ChaseCourse::Track;

// One expected point of a track: the index to look up and the point that must be stored there.
struct PointCase {
    std::size_t index;
    TrackPoint point;
};

// Stops the current case before indexing when an expected index is past the track's end, so a
// short track fails cleanly instead of reading out of range.
void expectPoints(const std::vector<TrackPoint>& track, std::initializer_list<PointCase> cases)
{
    for (const auto& c : cases) {
        ASSERT_LT(c.index, track.size());
        EXPECT_EQ(track[c.index], c.point) << "index " << c.index;
    }
}

// Each test gets a fresh course whose tracks are ready on construction, with no GenerateCourses
// call first.
class ChaseCourseTest : public ::testing::Test {
protected:
    ChaseCourse course;
};

// ---- tracks

TEST_F(ChaseCourseTest, LineTracksRunOutAcrossAndBack)
{
    // Each of the six line tracks has 241 points: from the origin out 60 steps, across to the far
    // end at 180, and back to the origin at index 240.
    for (Track t : {Track::CrossA, Track::CrossB, Track::AxisHorizontal, Track::AxisVertical, Track::XAxis, Track::YAxis})
        EXPECT_EQ(course.track(t).size(), 241u) << int(t);

    // CrossA runs down-left first (index 1 is (-1,-1)); CrossB runs up-left, so the two diagonals
    // together form an X.
    expectPoints(course.track(Track::CrossA),
                 {{0, {0, 0}}, {1, {-1, -1}}, {60, {-60, -60}}, {120, {0, 0}}, {180, {60, 60}}, {240, {0, 0}}});
    expectPoints(course.track(Track::CrossB),
                 {{0, {0, 0}}, {1, {-1, 1}}, {60, {-60, 60}}, {180, {60, -60}}, {200, {40, -40}}, {240, {0, 0}}});
    expectPoints(course.track(Track::AxisHorizontal),
                 {{0, {0, 0}}, {60, {60, 0}}, {80, {40, 0}}, {180, {-60, 0}}, {240, {0, 0}}});
    expectPoints(course.track(Track::AxisVertical),
                 {{0, {0, 0}}, {60, {0, 60}}, {80, {0, 40}}, {180, {0, -60}}, {239, {0, -1}}});
    // XAxis and YAxis run the opposite way to the axis pair (index 1 is +1, index 161 is -41), so
    // 161 lies on the way back from -60.
    expectPoints(course.track(Track::XAxis), {{1, {1, 0}}, {60, {60, 0}}, {161, {-41, 0}}, {180, {-60, 0}}});
    expectPoints(course.track(Track::YAxis), {{1, {0, 1}}, {60, {0, 60}}, {161, {0, -41}}, {180, {0, -60}}});
}

TEST_F(ChaseCourseTest, CircleRunsClockwiseFromTheTop)
{
    const auto& circle = course.track(Track::Circle);
    // The circle has 242 points, one more than the line tracks, so lap arithmetic uses 242 for it.
    ASSERT_EQ(circle.size(), 242u);
    // Radius 60 with integer points: the track starts at the top (0,60), passes the right side
    // near index 60 and the bottom near 121, and its last points approach the top again from the
    // left.
    expectPoints(circle, {{0, {0, 60}},    {1, {1, 60}},     {2, {3, 59}},    {30, {42, 43}},  {60, {61, 1}},
                          {61, {61, 0}},   {80, {53, -29}},  {121, {1, -60}}, {160, {-50, -32}},
                          {180, {-59, -3}}, {200, {-52, 27}}, {240, {-2, 59}}, {241, {-1, 59}}});
    // The integer extremes are not symmetric in x (-59 to 61), so these bounds are pinned exactly
    // rather than taken as ±60.
    const auto [minX, maxX] = std::minmax_element(circle.begin(), circle.end(),
                                                  [](auto a, auto b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(circle.begin(), circle.end(),
                                                  [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(minX->x, -59);
    EXPECT_EQ(maxX->x, 61);
    EXPECT_EQ(minY->y, -60);
    EXPECT_EQ(maxY->y, 60);
    // Clockwise: the right-most x is first reached a quarter of the way round.
    EXPECT_EQ(std::find_if(circle.begin(), circle.end(), [](auto p) { return p.x == 61; }) - circle.begin(), 58);
    // Consecutive points are at most 2 apart on each axis, so the target never jumps during a lap.
    for (std::size_t i = 1; i < circle.size(); ++i) {
        EXPECT_LE(std::abs(circle[i].x - circle[i - 1].x), 2) << i;
        EXPECT_LE(std::abs(circle[i].y - circle[i - 1].y), 2) << i;
    }
}

TEST_F(ChaseCourseTest, GeneratingAgainGivesTheSameTracks)
{
    // A copy, not a reference, so the comparison after regenerating sees the old contents.
    const auto before = course.track(Track::Circle);
    course.GenerateCourses();
    EXPECT_EQ(course.track(Track::Circle), before);
    EXPECT_EQ(course.track(Track::CrossA).size(), 241u);
}

// ---- target along the track

TEST(ChaseLapIndex, AWholeLapCountsAsTheNumberBelow)
{
    struct Case {
        std::uint32_t points, factor, t;
        std::uint64_t index;
    };
    // Index = points × factor × t / 30000, rounded down, with an exact whole result taken one
    // lower. E.g. 242 × 1 × 10000 / 30000 = 80.67 gives 80, while 242 × 1 × 15000 / 30000 = 121
    // exactly gives 120. The last row needs 242 × 3 × 300000 = 217,800,000 in the product, giving
    // 7260 exactly and so 7259.
    const Case cases[] = {
        {242, 1, 0, 0},        {242, 1, 1, 0},          {242, 1, 10000, 80},    // 80.67
        {242, 1, 14999, 120},  {242, 1, 15000, 120},    {242, 1, 15001, 121},   // 121 exactly -> 120
        {242, 3, 9999, 241},   {242, 3, 10000, 241},    {242, 3, 10001, 242},   // 242 exactly -> 241
        {241, 2, 15000, 240},  {241, 2, 15001, 241},    {241, 1, 30000, 240},   // 241 exactly -> 240
        {241, 3, 30000, 722},  {241, 3, 30001, 723},    {242, 3, 90000, 2177},  // 2178 exactly -> 2177
        {242, 3, 300000, 7259},                                                  // 5 minutes, no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaseCourse::LapIndex(c.points, c.factor, c.t), c.index)
            << c.points << " x " << c.factor << " x " << c.t;
}

struct TargetCase {
    const char* what;
    // Indices into the choice lists: course 0 Circle to 4 Y-Axis, speed 0 Fast to 2 Slow, duration
    // 0 for 60 s.
    int course, speed, duration;
    std::uint32_t timeMs;
    TrackPoint target;
};

TEST_F(ChaseCourseTest, TargetTable)
{
    // Backward rows index from the end: at 40000 in a 60 s Slow circle, 10000 ms into the second
    // half gives lap index 80, so the point is track[242 - 80] = track[162]. In the Axis rows the
    // second half runs forward along the vertical line: at 59000, 241 × 29000 / 30000 = 232.97
    // gives 232, and AxisVertical[232] is (0,-8). X-Axis and Y-Axis instead run backward, e.g. 241
    // - 80 = 161.
    const TargetCase cases[] = {
        // Circle, Slow, 60 s: one lap in 30 s each half.
        {"circle start", 0, 2, 0, 0, {0, 60}},
        {"circle 10 s: index 80", 0, 2, 0, 10000, {53, -29}},
        {"circle just before half time", 0, 2, 0, 29999, {-1, 59}},
        {"circle half time: backward from the first point", 0, 2, 0, 30000, {0, 60}},
        {"circle backward one step", 0, 2, 0, 30125, {-1, 59}},
        {"circle backward 10 s: index 242 - 80", 0, 2, 0, 40000, {-51, -30}}, // track[162]
        // Circle, Fast: a lap every 10 s; the exact lap end stays on the last point.
        {"fast lap end", 0, 0, 0, 10000, {-1, 59}},
        {"fast after lap end", 0, 0, 0, 10001, {0, 60}},
        {"fast before lap end", 0, 0, 0, 9999, {-1, 59}},
        // Cross, Medium: diagonal A first, diagonal B second.
        {"cross first half", 1, 1, 0, 5000, {-40, -40}},
        {"cross second half", 1, 1, 0, 35000, {-40, 40}},
        // Axis: horizontal first, vertical second.
        {"axis first half", 2, 1, 0, 5000, {40, 0}},
        {"axis second half", 2, 1, 0, 35000, {0, 40}},
        // X-Axis and Y-Axis: the same line, backward in the second half.
        {"x-axis forward", 3, 2, 0, 125, {1, 0}},
        {"x-axis second half start", 3, 2, 0, 30000, {0, 0}},
        {"x-axis backward", 3, 2, 0, 30250, {-1, 0}},
        {"y-axis forward", 4, 1, 0, 5000, {0, 40}},
        {"y-axis backward", 4, 1, 0, 35000, {0, -41}},
        // Past the last lap of a half the target waits on the first point.
        {"axis past the end", 2, 2, 0, 60200, {0, 0}},
        {"axis at the end", 2, 2, 0, 60000, {0, 0}},
        {"axis last second", 2, 2, 0, 59000, {0, -8}},
        // 120 s: the half is 60 s, two laps at Slow.
        {"120 s first half second lap", 0, 2, 1, 40000, {53, -29}},
        {"120 s last second of the first half", 2, 2, 1, 59000, {-8, 0}}, // index 473 -> 232
        {"120 s second half", 2, 2, 1, 60000, {0, 0}},
        // Choices outside their range act as the defaults (Cross, Medium, 60 s).
        {"unknown course", 9, 1, 0, 5000, {-40, -40}},
        {"unknown speed", 1, 7, 0, 5000, {-40, -40}},
        {"unknown duration", 1, 1, -3, 35000, {-40, 40}},
    };
    // UpdateTarget takes the raw choice numbers, including values out of range, which the last
    // three rows show falling back to Cross, Medium and 60 s.
    for (const auto& c : cases)
        EXPECT_EQ(course.UpdateTarget(c.timeMs, c.course, c.speed, c.duration), c.target) << c.what;
}

TEST_F(ChaseCourseTest, FirstPointOfEachCourse)
{
    // Only the circle starts off the origin; every other course and an unknown course (-1) start
    // at (0,0).
    EXPECT_EQ(course.FirstPoint(0), (TrackPoint{0, 60}));
    for (int c : {1, 2, 3, 4, -1})
        EXPECT_EQ(course.FirstPoint(c), (TrackPoint{0, 0})) << c;
}

// ---- score

TEST(ChaseScoreRules, ExactlyHalfTheSizeIsAHit)
{
    struct Case {
        int x, y;
        TrackPoint centre;
        float size;
        bool hit;
    };
    // A point hits when its distance from the centre is at most half the size. For (28,44) against
    // (10,20), dx 18 and dy 24 give exactly 30 = 60/2, a hit; at x 29 the distance passes 30. With
    // size 40, (22,36) is 12 and 16 away, exactly 20.
    const Case cases[] = {
        {40, 20, {10, 20}, 60, true},   {41, 20, {10, 20}, 60, false}, {10, -10, {10, 20}, 60, true},
        {28, 44, {10, 20}, 60, true},   {29, 44, {10, 20}, 60, false}, // 18-24-30 and just outside
        {22, 36, {10, 20}, 40, true},   {22, 37, {10, 20}, 40, false}, {-14, 52, {10, 20}, 80, true},
        {-14, 53, {10, 20}, 80, false}, {10, 20, {10, 20}, 40, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaseCourse::IsHit(c.x, c.y, c.centre, c.size), c.hit) << c.x << "," << c.y << " size " << c.size;
}

TEST(ChaseScoreRules, PercentageAndItsText)
{
    struct Case {
        int hits, misses;
        const char* text;
    };
    // Percentage = hits / (hits + misses) × 100 with one decimal; no samples gives 0.0%. 1 of 16
    // is 6.25 and shows as 6.3%; 1 of 1500 is 0.067% and shows as 0.1%, while 1 of 3000 (0.033%)
    // shows as 0.0%.
    const Case cases[] = {
        {0, 0, "0.0%"},  {0, 5, "0.0%"},    {1, 0, "100.0%"}, {1, 1, "50.0%"},  {1, 2, "33.3%"},
        {2, 1, "66.7%"}, {1, 7, "12.5%"},   {1, 15, "6.3%"},  {3, 13, "18.8%"}, {1, 1499, "0.1%"},
        {1, 2999, "0.0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaseCourse::PercentText(ChaseCourse::HitPercentage(c.hits, c.misses)), c.text)
            << c.hits << "/" << c.misses;
    // 100 must print as "100.0%", three digits before the point.
    EXPECT_EQ(ChaseCourse::PercentText(100.0f), "100.0%");
}

// A scripted game at 25 frames a second, as the controller runs it: the target, the score and the
// clock together.
struct GameRun {
    // Running score fed one frame at a time; its percent field is what the view shows.
    ChaseScore score;
    int ticks = 0;
    // Game time in ms of the frame whose clock tick finished the game; -1 means it never finished.
    int finishedAt = -1;
    // Seconds whose clock text came out red.
    std::vector<int> redSeconds;
};

// Plays Circle at Medium for 60 s (UpdateTarget arguments 0, 1, 0), one frame every 40 ms. The cop
// stands on the target, or 31 mm to its right from 30 s on when asked, which is just past half of
// size 60.
GameRun playSixtySeconds(const ChaseCourse& course, bool offTargetInSecondHalf)
{
    GameRun run;
    // Starts from a known zero count rather than relying on the constructor's state.
    run.score.Reset();
    std::uint32_t last = 0;
    const float size = 60.0f;
    // No end condition in the loop header: only the clock's finished tick ends it.
    for (std::uint32_t t = 0;; t += 40) {
        const TrackPoint target = course.UpdateTarget(t, 0, 1, 0);
        TrackPoint cop = target;
        if (offTargetInSecondHalf && t >= 30000)
            cop = {target.x + 31, target.y};
        // Every frame is counted, including the one at which the clock finishes.
        run.score.Count(cop.x, cop.y, target, size);
        // last is the start of the previous ticked second; the clock compares it with t to decide
        // whether a new second has begun.
        const auto clock = ChaseCourse::Clock(t, last, 60);
        if (clock.tick) {
            ++run.ticks;
            // Keeping the tick's whole-second start, not t, stops the 40 ms frame grid from
            // drifting the following ticks.
            last = clock.secondStart;
            if (clock.colour == QColor(Qt::red))
                run.redSeconds.push_back(clock.seconds);
            if (clock.finished) {
                run.finishedAt = int(t);
                break;
            }
        }
    }
    return run;
}

TEST_F(ChaseCourseTest, ScriptedGameOnTargetAndHalfOnTarget)
{
    // Frames at 0, 40, …, 60000: the tick at exactly 60000 ends the game after 60 ticks.
    const GameRun full = playSixtySeconds(course, false);
    EXPECT_EQ(full.finishedAt, 60000);
    EXPECT_EQ(full.ticks, 60);
    EXPECT_EQ(ChaseCourse::PercentText(full.score.percent), "100.0%");
    // Red marks half time (30 s) and two seconds before it (28 s) in a 60 s game.
    EXPECT_EQ(full.redSeconds, (std::vector<int>{28, 30}));

    const GameRun half = playSixtySeconds(course, true);
    // Frames from 0 to 29960 are 750 hits; frames from 30000 to 60000 inclusive are 751 misses.
    EXPECT_EQ(half.score.hits, 750);
    EXPECT_EQ(half.score.misses, 751); // the frame at 60 s ends the game and counts too
    EXPECT_EQ(ChaseCourse::PercentText(half.score.percent), "50.0%");

    // A new score shows 100 before any sample, but 0 once samples exist with no hit.
    ChaseScore score;
    EXPECT_EQ(score.percent, 100.0f);
    score.Count(100, 100, {0, 0}, 40);
    EXPECT_EQ(score.percent, 0.0f); // no hit yet: 0, not 100
    score.Reset();
    EXPECT_EQ(score.percent, 100.0f);
    EXPECT_EQ(score.hits + score.misses, 0);
}

// ---- clock

TEST(ChaseClock, TicksEachSecondWithTextColourAndEnd)
{
    // One Clock call: start marks the second that tick begins, and the text, colour and finished
    // fields are checked only when tick is true.
    struct Case {
        std::uint32_t timeMs, last;
        int gameSeconds;
        bool tick;
        std::uint32_t start;
        const char* text;
        bool red, finished;
    };
    const QColor red = port::fromWindowsColor(255);
    // The tick comes once a full second has passed since last, and secondStart is rounded down to
    // the whole second (2040 gives 2000). Half time and two seconds before it are red: 28 and 30
    // for 60 s, 58 and 60 for 120 s. Finished is set when the count reaches the game length.
    const Case cases[] = {
        {0, 0, 60, false, 0, "", false, false},
        {999, 0, 60, false, 0, "", false, false},
        {1000, 0, 60, true, 1000, "00:01", false, false},
        {1999, 1000, 60, false, 0, "", false, false},
        {2040, 1000, 60, true, 2000, "00:02", false, false},
        {28000, 27000, 60, true, 28000, "00:28", true, false},
        {29000, 28000, 60, true, 29000, "00:29", false, false},
        {30000, 29000, 60, true, 30000, "00:30", true, false},
        {31000, 30000, 60, true, 31000, "00:31", false, false},
        {59000, 58000, 60, true, 59000, "00:59", false, false},
        {60000, 59000, 60, true, 60000, "01:00", false, true},
        {58000, 57000, 120, true, 58000, "00:58", true, false},
        {60020, 59000, 120, true, 60000, "01:00", true, false},
        {125400, 124000, 180, true, 125000, "02:05", false, false},
        {180000, 179000, 180, true, 180000, "03:00", false, true},
        // A clock that went back (a new game after an old one) ticks at once.
        {40, 60000, 60, true, 0, "00:00", false, false},
        // Seconds are kept to 16 bits.
        {65536u * 1000u + 5000u, 0, 60, true, 65536u * 1000u + 5000u, "00:05", false, false},
    };
    // A scoped trace labels every failure inside the loop with the case's time and last second.
    for (const auto& c : cases) {
        const auto step = ChaseCourse::Clock(c.timeMs, c.last, c.gameSeconds);
        SCOPED_TRACE(testing::Message() << c.timeMs << " after " << c.last);
        // A missing or extra tick stops the current case, since the other fields mean nothing
        // without one.
        ASSERT_EQ(step.tick, c.tick);
        if (!c.tick)
            continue;
        EXPECT_EQ(step.secondStart, c.start);
        EXPECT_EQ(step.text, c.text);
        EXPECT_EQ(step.colour, c.red ? red : QColor(Qt::black));
        EXPECT_EQ(step.finished, c.finished);
    }
}

// ---- chart geometry

TEST(ChaseAxes, RangeFollowsTheCentreOfPressure)
{
    struct Case {
        int x, y, range;
    };
    // Range = the larger of |x| and |y| plus 25, but not below 150: 126 gives 151, and -200 with
    // 130 gives 225.
    const Case cases[] = {{0, 0, 150},    {125, -125, 150}, {-125, 125, 150}, {126, 0, 151},
                          {140, 0, 165},  {0, -140, 165},   {-200, 130, 225}, {130, -200, 225}};
    for (const auto& c : cases)
        EXPECT_EQ(ChaseCourse::RangeFor(c.x, c.y), c.range) << c.x << "," << c.y;
}

TEST(ChaseAxes, RangesInMillimetresAndInches)
{
    // In millimetres the left axis spans ±range and the bottom axis ±(range + 30).
    const auto si150 = ChaseCourse::AxisRangesFor(150, true);
    EXPECT_EQ(si150.bottomMin, -180);
    EXPECT_EQ(si150.bottomMax, 180);
    EXPECT_EQ(si150.leftMin, -150);
    EXPECT_EQ(si150.leftMax, 150);

    const auto si165 = ChaseCourse::AxisRangesFor(165, true);
    EXPECT_EQ(si165.bottomMax, 195);
    EXPECT_EQ(si165.leftMin, -165);

    struct Case {
        int range;
        double inches;
    };
    // 30 mm converted to inches with kInchesPerMm.
    const double margin = 1.1815675462780622;
    // In inches the left limit is the range in inches rounded down to a whole number: 150 mm gives
    // 5 and 126 mm gives 4, while 127 mm gives exactly 5.
    for (const Case c : {Case{150, 5}, Case{127, 5}, Case{126, 4}, Case{165, 6}, Case{254, 10}}) {
        const auto us = ChaseCourse::AxisRangesFor(c.range, false);
        EXPECT_EQ(us.leftMax, c.inches) << c.range;
        EXPECT_EQ(us.leftMin, -c.inches) << c.range;
        EXPECT_DOUBLE_EQ(us.bottomMax, c.inches + margin) << c.range;
        EXPECT_DOUBLE_EQ(us.bottomMin, -(c.inches + margin)) << c.range;
    }
}

TEST(ChaseGeometry, CourseOutlines)
{
    struct Case {
        int course;
        port::ChartShapeStyle style;
        double mm, inches;
    };
    using S = port::ChartShapeStyle;
    // Half-widths of each course outline in mm: 60 for the circle, 73 for the diagonal cross and
    // 80 for the three line courses. The inch values are the same lengths converted.
    const Case cases[] = {
        {0, S::Circle, 60, 2.3631350925561243},         {1, S::DiagonalCross, 73, 2.875147695943285},
        {2, S::Cross, 80, 3.1508467900748327},          {3, S::HorizontalLine, 80, 3.1508467900748327},
        {4, S::VerticalLine, 80, 3.1508467900748327},
    };
    for (const auto& c : cases) {
        const auto si = ChaseCourse::CourseOutline(c.course, true);
        EXPECT_EQ(si.style, c.style) << c.course;
        EXPECT_EQ(si.corner, c.mm) << c.course;
        const auto us = ChaseCourse::CourseOutline(c.course, false);
        EXPECT_EQ(us.style, c.style) << c.course;
        EXPECT_DOUBLE_EQ(us.corner, c.inches) << c.course;
    }
}

TEST(ChaseGeometry, TargetBoxAndItsCollapse)
{
    // The box is the centre ± half the size: (10,-20) with size 60 spans x -20..40 and y -50..10.
    const auto box = ChaseCourse::TargetBox({10, -20}, 60, true);
    EXPECT_EQ(box.x0, -20);
    EXPECT_EQ(box.x1, 40);
    EXPECT_EQ(box.y0, -50);
    EXPECT_EQ(box.y1, 10);
    // In inches each corner is converted from millimetres, so converting the box centre back gives
    // the original centre.
    const auto us = ChaseCourse::TargetBox({10, -20}, 40, false);
    EXPECT_DOUBLE_EQ(us.x0, -10 * ChaseCourse::kInchesPerMm);
    EXPECT_DOUBLE_EQ(us.y1, 0.0);
    // The centre taken back from the inch box is the target centre again.
    EXPECT_NEAR((us.x0 + us.x1) / 2 * ChaseCourse::kMmPerInch, 10, 1e-9);
    EXPECT_NEAR((us.y0 + us.y1) / 2 * ChaseCourse::kMmPerInch, -20, 1e-9);

    // A collapsed box puts all four corners at half the size, which draws the target as a single
    // point.
    const auto collapsed = ChaseCourse::CollapsedTargetBox(80, true);
    EXPECT_EQ(collapsed.x0, 40);
    EXPECT_EQ(collapsed.x1, 40);
    EXPECT_EQ(collapsed.y0, 40);
    EXPECT_EQ(collapsed.y1, 40);
    EXPECT_DOUBLE_EQ(ChaseCourse::CollapsedTargetBox(40, false).y1, 20 * ChaseCourse::kInchesPerMm);
    EXPECT_NEAR(ChaseCourse::SensorDiameter(false), 0.7877117, 1e-7);
    EXPECT_EQ(ChaseCourse::SensorDiameter(true), 20);
}

TEST(ChaseGeometry, PlatformOutlineFromTheSensors)
{
    using S = port::ChartShapeStyle;
    // The box runs from the largest to the smallest x (x0 200, x1 -200) but from the smallest to
    // the largest y; four sensors give a rectangle.
    const auto four = ChaseCourse::PlatformOutlineFor({{-200, -150}, {200, -150}, {200, 150}, {-200, 150}}, true);
    EXPECT_TRUE(four.visible);
    EXPECT_EQ(four.style, S::Rectangle);
    // x0 and x1 come reversed with respect to y0 and y1.
    EXPECT_EQ(four.box.x0, 200);
    EXPECT_EQ(four.box.x1, -200);
    EXPECT_EQ(four.box.y0, -150);
    EXPECT_EQ(four.box.y1, 150);

    // Extremes start from 0, so the outline always includes the origin.
    const auto three = ChaseCourse::PlatformOutlineFor({{50, 60}, {100, 80}, {70, 120}}, true);
    EXPECT_TRUE(three.visible);
    EXPECT_EQ(three.style, S::InvertedTriangle);
    EXPECT_EQ(three.box.x0, 100);
    EXPECT_EQ(three.box.x1, 0);
    EXPECT_EQ(three.box.y0, 0);
    EXPECT_EQ(three.box.y1, 120);
    EXPECT_DOUBLE_EQ(ChaseCourse::PlatformOutlineFor({{50, 60}, {100, 80}, {70, 120}}, false).box.y1,
                     120 * ChaseCourse::kInchesPerMm);

    // Fewer than three sensors, or none, give no outline.
    EXPECT_FALSE(ChaseCourse::PlatformOutlineFor({{1, 1}, {2, 2}}, true).visible);
    EXPECT_FALSE(ChaseCourse::PlatformOutlineFor({}, true).visible);
}

// ---- texts and presets

TEST(ChaseTexts, TrainingTypeSpeedAndSize)
{
    // Course index 0–4 selects the type text; anything else gives the bare "Chase".
    const char* types[] = {"Chase - Circle", "Chase - Cross", "Chase - Axis", "Chase - X-Axis", "Chase - Y-Axis"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(ChaseCourse::TrainingType(c), types[c]);
    EXPECT_EQ(ChaseCourse::TrainingType(5), "Chase");
    EXPECT_EQ(ChaseCourse::TrainingType(-1), "Chase");

    EXPECT_EQ(ChaseCourse::SpeedWord(0), "Fast");
    EXPECT_EQ(ChaseCourse::SpeedWord(1), "Medium");
    EXPECT_EQ(ChaseCourse::SpeedWord(2), "Slow");
    EXPECT_EQ(ChaseCourse::SpeedWord(3), "");
    EXPECT_EQ(ChaseCourse::SizeSetting(0), "Target Size=Small/");
    EXPECT_EQ(ChaseCourse::SizeSetting(1), "Target Size=Normal/");
    EXPECT_EQ(ChaseCourse::SizeSetting(2), "Target Size=Large/");
    EXPECT_EQ(ChaseCourse::SizeSetting(-1), "");

    // Size choice 0 gives 40 and 2 gives 80; an unknown choice returns the current size unchanged.
    EXPECT_EQ(ChaseCourse::TargetSizeFor(0, 60), 40);
    EXPECT_EQ(ChaseCourse::TargetSizeFor(2, 60), 80);
    EXPECT_EQ(ChaseCourse::TargetSizeFor(3, 40), 40); // unknown choice keeps the size

    // Speed choice 0 (Fast) triples the lap rate, and 2 (Slow) keeps factor 1.
    EXPECT_EQ(ChaseCourse::SpeedFactor(0), 3);
    EXPECT_EQ(ChaseCourse::SpeedFactor(1), 2);
    EXPECT_EQ(ChaseCourse::SpeedFactor(2), 1);
    // Duration choice n gives (n + 1) × 60 seconds.
    EXPECT_EQ(ChaseCourse::GameSeconds(0), 60);
    EXPECT_EQ(ChaseCourse::GameSeconds(1), 120);
    EXPECT_EQ(ChaseCourse::GameSeconds(2), 180);
}

TEST(ChaseTexts, StatisticsArguments)
{
    // Arguments are course, speed, duration choice and target size; the size text drops the
    // fraction, so 40.9 shows as "40".
    const auto a = ChaseCourse::Statistics(1, 1, 0, 60.0f);
    EXPECT_EQ(a.type, "Chase - Cross");
    EXPECT_EQ(a.speed, "Medium");
    EXPECT_EQ(a.duration, "60");
    EXPECT_EQ(a.size, "60");
    EXPECT_EQ(a.format, "");
    const auto b = ChaseCourse::Statistics(0, 2, 2, 80.0f);
    EXPECT_EQ(b.type, "Chase - Circle");
    EXPECT_EQ(b.speed, "Slow");
    EXPECT_EQ(b.duration, "180");
    EXPECT_EQ(b.size, "80");
    EXPECT_EQ(ChaseCourse::Statistics(0, 0, 1, 40.9f).size, "40");
}

TEST(ChasePresets, CardValuesAreCheckedAndDurationsMapped)
{
    struct Case {
        int course, size, speed, duration;
        ChaseCourse::Choices want; // course, duration, speed, size
    };
    // Returns {course, duration index, speed, size}. Durations 60, 120 and 180 map to 0, 1 and 2,
    // and any other duration to 0. A course outside 0–4 and a size or speed outside 0–2 each fall
    // back to 1, on their own: {255, -7, 2, -120} keeps speed 2.
    const Case cases[] = {
        {1, 1, 1, 60, {1, 0, 1, 1}},       {4, 2, 0, 180, {4, 2, 0, 2}},     {0, 0, 2, 120, {0, 1, 2, 0}},
        {3, 1, 1, 121, {3, 0, 1, 1}},      {2, 1, 1, 0, {2, 0, 1, 1}},       {5, 3, -1, 90, {1, 0, 1, 1}},
        {-1, 255, 3, 120, {1, 1, 1, 1}},   {255, -7, 2, -120, {1, 0, 2, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaseCourse::CardPresets(c.course, c.size, c.speed, c.duration), c.want)
            << c.course << " " << c.size << " " << c.speed << " " << c.duration;
}

} // namespace

// ---- drawn course

namespace {

TEST(ChaseCourseView, TargetFillIsDrawnAtTheTargetCentre)
{
    // Draws a course outline and a target the way the view would, for both units, then reads
    // pixels back from a rendered image.
    const ChaseCourse course;
    for (bool si : {true, false}) {
        SCOPED_TRACE(si ? "millimetres" : "inches");
        port::ChartModel chart;
        // Axis labels and lines are hidden so only the two shapes can colour the checked pixels.
        for (auto* axis : {&chart.bottomAxis(), &chart.leftAxis()}) {
            axis->setLabelsVisible(false);
            axis->setLineVisible(false);
        }
        const auto ranges = ChaseCourse::AxisRangesFor(150, si);
        chart.bottomAxis().setMinMax(ranges.bottomMin, ranges.bottomMax);
        chart.leftAxis().setMinMax(ranges.leftMin, ranges.leftMax);

        const auto outline = ChaseCourse::CourseOutline(0, si);
        auto& course0 = chart.add<port::ChartShapeSeries>(outline.style);
        course0.setTransparent(true);
        course0.setPen({Qt::white, 1, Qt::SolidLine, true});
        // The outline is square and centred on the origin, ±corner on both axes.
        course0.setBounds(-outline.corner, -outline.corner, outline.corner, outline.corner);

        auto& target = chart.add<port::ChartShapeSeries>(port::ChartShapeStyle::Circle);
        target.setColor(port::fromWindowsColor(16700348));
        // Circle, Slow, 10 s gives lap index 80, centre (53,-29). With size 60 the box spans x
        // 23..83, so the origin lies outside the target.
        const TrackPoint centre = course.UpdateTarget(10000, 0, 2, 0);
        const auto box = ChaseCourse::TargetBox(centre, 60, si);
        target.setBounds(box.x0, box.y0, box.x1, box.y1);

        const QSize size(904, 753);
        const QImage image = port::ChartRenderer::renderImage(chart, size);
        // Maps chart coordinates to pixels of the same rectangle the image was rendered into, so
        // the two agree.
        const auto mapper = port::ChartRenderer::mapper(chart, QRect(QPoint(0, 0), size));
        // The centre is converted to the chart's units before mapping, since the axes are in
        // inches when si is false.
        const QPointF c(ChaseCourse::ToChart(centre.x, si), ChaseCourse::ToChart(centre.y, si));
        EXPECT_EQ(image.pixelColor(mapper.toPixelRounded(c)), port::fromWindowsColor(16700348));
        // The platform centre is outside the target and inside the transparent outline.
        EXPECT_EQ(image.pixelColor(mapper.toPixelRounded({0, 0})), QColor(Qt::white));
    }
}

} // namespace
