/*
 * Models the Chase game without windows. The constructor builds seven integer tracks once.
 * UpdateTarget maps a game time to a point on the track that TrackFor picks for the course and
 * half, using SpeedFactor, GameSeconds and LapIndex. The other static functions are independent
 * helpers the controller calls per frame or per setting: the hit test and percentage, the clock
 * step around GameClock, chart geometry converted by ToChart, and the texts and defaults of the
 * choices. Besides the tracks, the only state is LastSecondStart's process-wide value.
 */
#include "training/ChaseCourse.h"

#include "training/GameClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Relies on the enum's seven values counting from 0 in declaration order, which matches the seven
// slots of tracks_.
std::size_t slot(ChaseCourse::Track t)
{
    return static_cast<std::size_t>(t);
}

bool validCourse(int course)
{
    return course >= 0 && course <= 4;
}

// Truncates toward zero, so 59.9 becomes 59 and -0.5 becomes 0; the circle track's points depend
// on this.
TrackPoint truncated(double a, double b)
{
    return {static_cast<std::int32_t>(std::trunc(a)), static_cast<std::int32_t>(std::trunc(b))};
}

} // namespace

ChaseCourse::ChaseCourse()
{
    GenerateCourses();
}

void ChaseCourse::GenerateCourses()
{
    // Clearing first makes a second call rebuild the tracks rather than append to them.
    for (auto& t : tracks_)
        t.clear();
    auto& crossA = tracks_[slot(Track::CrossA)];
    auto& crossB = tracks_[slot(Track::CrossB)];
    auto& axisH = tracks_[slot(Track::AxisHorizontal)];
    auto& axisV = tracks_[slot(Track::AxisVertical)];
    auto& circle = tracks_[slot(Track::Circle)];
    auto& xAxis = tracks_[slot(Track::XAxis)];
    auto& yAxis = tracks_[slot(Track::YAxis)];

    // Out to +60 (or -60 for the diagonals), across to the other end, back to the centre.
    struct Leg {
        int steps;
        int delta;
    };
    // Each of these tracks gets 1 + 60 + 120 + 60 = 241 points: 0 to 60, across to -60, back to 0;
    // the diagonal legs run the other way, to -60 first.
    const Leg axisLegs[] = {{60, +1}, {120, -1}, {60, +1}};
    const Leg crossLegs[] = {{60, -1}, {120, +1}, {60, -1}};

    double a = 0.0, b = 0.0;
    // Because b stays 0 in this loop, AxisHorizontal and XAxis hold the same points, as do
    // AxisVertical and YAxis; TrackFor uses them differently.
    axisH.push_back(truncated(a, b));
    axisV.push_back(truncated(b, a));
    xAxis.push_back(truncated(a, 0.0));
    yAxis.push_back(truncated(0.0, a));
    for (const Leg& leg : axisLegs)
        for (int i = 0; i < leg.steps; ++i) {
            a += leg.delta;
            axisH.push_back(truncated(a, b));
            axisV.push_back(truncated(b, a));
            xAxis.push_back(truncated(a, 0.0));
            yAxis.push_back(truncated(0.0, a));
        }

    a = 0.0;
    b = 0.0;
    crossA.push_back(truncated(a, b));
    // CrossB mirrors CrossA in y: CrossA goes along y = x to (-60, -60), then to (60, 60) and
    // back, while CrossB goes along y = -x to (-60, 60) first.
    crossB.push_back(truncated(a, -b));
    for (const Leg& leg : crossLegs)
        for (int i = 0; i < leg.steps; ++i) {
            a += leg.delta;
            b += leg.delta;
            crossA.push_back(truncated(a, b));
            crossB.push_back(truncated(a, -b));
        }

    // Clockwise from the top: steps of pi/2 mm while the single-precision angle runs from 0 down
    // to -6.25 rad in steps of 0.026.
    constexpr double kStep = 1.5707963267948966;
    // Starts at the top (0, 60) and first moves toward +x; as the angle falls, the sine turns
    // negative, so the path turns clockwise. About 241 steps of 1.571 mm give a perimeter near
    // 378.6 mm and a radius near 60.
    a = 0.0;
    b = 60.0;
    circle.push_back(truncated(a, b));
    float t = 0.0f;
    // Written as !(t < -6.25f), so a step at exactly -6.25 still runs.
    while (!(t < -6.25f)) {
        a += std::cos(static_cast<double>(t)) * kStep;
        b += std::sin(static_cast<double>(t)) * kStep;
        circle.push_back(truncated(a, b));
        // The angle is rounded back to float after every step, so single-precision rounding builds
        // up; keeping t in double could shift the points or the step count.
        t = static_cast<float>(static_cast<double>(t) - 0.026);
    }
}

const std::vector<TrackPoint>& ChaseCourse::track(Track which) const
{
    return tracks_[slot(which)];
}

int ChaseCourse::SpeedFactor(int speedChoice)
{
    switch (speedChoice) {
    case 0:
        return 3;
    case 2:
        return 1;
    default:
        return 2;
    }
}

int ChaseCourse::GameSeconds(int durationChoice)
{
    switch (durationChoice) {
    case 1:
        return 120;
    case 2:
        return 180;
    default:
        return 60;
    }
}

// Circle, X-Axis and Y-Axis run the same track backward in the second half; Axis switches from
// horizontal to vertical and Cross from one diagonal to the other, both forward.
ChaseCourse::TrackUse ChaseCourse::TrackFor(int course, bool secondHalf)
{
    if (!validCourse(course))
        course = kDefaultCourse;
    switch (course) {
    case 0:
        return {Track::Circle, secondHalf};
    case 2:
        return {secondHalf ? Track::AxisVertical : Track::AxisHorizontal, false};
    case 3:
        return {Track::XAxis, secondHalf};
    case 4:
        return {Track::YAxis, secondHalf};
    default:
        return {secondHalf ? Track::CrossB : Track::CrossA, false};
    }
}

std::uint64_t ChaseCourse::LapIndex(std::uint32_t points, std::uint32_t factor, std::uint32_t t)
{
    // points * factor * t / 30000 computed with a factor slightly below 1/30000: a whole result
    // falls to the number below, any other result is truncated. In integers: (p - 1) / 30000.
    const std::uint64_t p = std::uint64_t(points) * factor * t;
    // For example, 241 points at factor 2 after 15000 ms give p = 7230000, an exact 241 laps'
    // worth, so the result is 240.
    return p == 0 ? 0 : (p - 1) / 30000u;
}

TrackPoint ChaseCourse::UpdateTarget(std::uint32_t timeMs, int course, int speedChoice, int durationChoice) const
{
    const std::uint32_t factor = std::uint32_t(SpeedFactor(speedChoice));
    const std::uint32_t seconds = std::uint32_t(GameSeconds(durationChoice));
    // GameSeconds returns only 60, 120 or 180, so half is 30000, 60000 or 90000 ms.
    const std::uint32_t half = (seconds / 2u) * 1000u;

    // From timeMs == half on, t restarts at 0 on the second half's track.
    const bool secondHalf = !(timeMs < half);
    const std::uint32_t t = secondHalf ? timeMs - half : timeMs;
    const TrackUse use = TrackFor(course, secondHalf);
    const auto& pts = track(use.track);
    const std::uint64_t n = pts.size();
    // An empty track returns the origin, which also keeps the % n below from dividing by zero.
    if (n == 0)
        return {};

    std::uint64_t index = LapIndex(std::uint32_t(n), factor, t);
    if (use.backward)
        index = n - (index % n);

    // Past the end of the half's laps the target waits on the first point.
    const std::uint32_t lateFrom = ((seconds - 2u) / 2u) * 1000u;
    const std::uint64_t lastIndex = n * factor * seconds / 60u;
    if (t >= lateFrom && index > lastIndex)
        return pts.front();
    return pts[std::size_t(index % n)];
}

TrackPoint ChaseCourse::FirstPoint(int course) const
{
    const auto& pts = track(TrackFor(course, false).track);
    return pts.empty() ? TrackPoint{} : pts.front();
}

bool ChaseCourse::IsHit(int x, int y, TrackPoint centre, float size)
{
    // Compared as squares: exact for whole millimetres, so the circle's edge itself is a hit.
    const double dx = double(x) - double(centre.x);
    const double dy = double(y) - double(centre.y);
    const double r = double(size) / 2.0;
    return dx * dx + dy * dy <= r * r;
}

float ChaseCourse::HitPercentage(int hits, int misses)
{
    // Zero hits returns 0 even with zero misses, so the division below never sees a zero
    // denominator.
    if (hits <= 0)
        return 0.0f;
    return static_cast<float>(double(hits) / (double(hits) + double(misses)) * 100.0);
}

QString ChaseCourse::PercentText(float percent)
{
    // A float times 10 (plus one half) is exact in double, so halves round up exactly.
    const double tenths = std::floor(double(percent) * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1) + QLatin1Char('%');
}

std::uint32_t& ChaseCourse::LastSecondStart()
{
    // A function-local static shared by every caller; it keeps its value between games until
    // written through the returned reference.
    static std::uint32_t start = 0;
    return start;
}

ChaseCourse::ClockStep ChaseCourse::Clock(std::uint32_t timeMs, std::uint32_t lastSecondStart, int gameSeconds)
{
    const GameClockTick tick = GameClock(timeMs, lastSecondStart);
    ClockStep step;
    if (!tick.tick)
        return step;
    step.tick = true;
    step.secondStart = tick.secondStart;
    step.seconds = tick.seconds;
    step.text = tick.text;
    const int sec = step.seconds;
    const int halfTime = gameSeconds / 2;
    // The alert colour shows at seconds equal to halfTime and to halfTime - 2 (30 and 28 in a 60 s
    // game); every other second gets colour 0.
    step.colour = port::fromWindowsColor((sec == halfTime || sec == halfTime - 2) ? 255u : 0u);
    // Any second at or past the game length finishes the game, so a skipped tick still ends it.
    step.finished = sec >= gameSeconds;
    return step;
}

ChaseCourse::Box ChaseCourse::TargetBox(TrackPoint centre, float size, bool si)
{
    const double h = double(size) / 2.0;
    // The side length equals size; a 60 mm target at (10, 0) spans -20..40 by -30..30 with SI.
    // Each edge is converted after adding, so both unit systems scale alike.
    return {ToChart(centre.x - h, si), ToChart(centre.x + h, si), ToChart(centre.y - h, si), ToChart(centre.y + h, si)};
}

ChaseCourse::Box ChaseCourse::CollapsedTargetBox(float size, bool si)
{
    const double v = ToChart(double(size) * 0.5, si);
    return {v, v, v, v};
}

ChaseCourse::Outline ChaseCourse::CourseOutline(int course, bool si)
{
    if (!validCourse(course))
        course = kDefaultCourse;
    switch (course) {
    case 0:
        return {port::ChartShapeStyle::Circle, ToChart(60, si)};
    case 2:
        return {port::ChartShapeStyle::Cross, ToChart(80, si)};
    case 3:
        return {port::ChartShapeStyle::HorizontalLine, ToChart(80, si)};
    case 4:
        return {port::ChartShapeStyle::VerticalLine, ToChart(80, si)};
    default:
        return {port::ChartShapeStyle::DiagonalCross, ToChart(73, si)};
    }
}

int ChaseCourse::RangeFor(int x, int y)
{
    // For example, (0, 200) gives 150 + 200 - 125 = 225. The long long absolute values and the
    // clamp keep INT_MIN and huge inputs from overflowing int.
    if (x >= -125 && x <= 125 && y >= -125 && y <= 125)
        return 150;
    const long long e = std::max(std::llabs(x), std::llabs(y)) - 125;
    return int(std::min<long long>(150 + e, 1000000000LL));
}

ChaseCourse::AxisRanges ChaseCourse::AxisRangesFor(int range, bool si)
{
    double r = range;
    double margin = 30.0;
    if (!si) {
        // Without SI units the range becomes whole inches: 150 mm gives 5.9, truncated to 5, while
        // the margin stays fractional at about 1.18.
        r = std::trunc(range * kInchesPerMm);
        margin = 30.0 * kInchesPerMm;
    }
    return {-(r + margin), r + margin, -r, r};
}

ChaseCourse::PlatformOutline ChaseCourse::PlatformOutlineFor(const std::vector<QPointF>& sensors, bool si)
{
    PlatformOutline out{false, port::ChartShapeStyle::Rectangle, {0, 0, 0, 0}};
    if (sensors.size() == 3) {
        out.visible = true;
        out.style = port::ChartShapeStyle::InvertedTriangle;
    } else if (sensors.size() == 4) {
        out.visible = true;
        out.style = port::ChartShapeStyle::Rectangle;
    }
    // The extremes start at 0, so the box always contains the origin; if every sensor has a
    // positive x, minX stays 0.
    double maxX = 0, minX = 0, maxY = 0, minY = 0;
    for (const QPointF& s : sensors) {
        maxX = std::max(maxX, s.x());
        minX = std::min(minX, s.x());
        maxY = std::max(maxY, s.y());
        minY = std::min(minY, s.y());
    }
    out.box = {ToChart(maxX, si), ToChart(minX, si), ToChart(minY, si), ToChart(maxY, si)};
    return out;
}

QString ChaseCourse::TrainingType(int course)
{
    // The array is indexed by course only after validCourse has passed.
    static const char* const names[] = {" - Circle", " - Cross", " - Axis", " - X-Axis", " - Y-Axis"};
    QString type = QStringLiteral("Chase");
    if (validCourse(course))
        type += QLatin1String(names[course]);
    return type;
}

QString ChaseCourse::SpeedWord(int speedChoice)
{
    switch (speedChoice) {
    case 0:
        return QStringLiteral("Fast");
    case 1:
        return QStringLiteral("Medium");
    case 2:
        return QStringLiteral("Slow");
    default:
        return {};
    }
}

QString ChaseCourse::SizeSetting(int sizeChoice)
{
    switch (sizeChoice) {
    case 0:
        return QStringLiteral("Target Size=Small/");
    case 1:
        return QStringLiteral("Target Size=Normal/");
    case 2:
        return QStringLiteral("Target Size=Large/");
    default:
        return {};
    }
}

float ChaseCourse::TargetSizeFor(int sizeChoice, float current)
{
    switch (sizeChoice) {
    case 0:
        return 40.0f;
    case 1:
        return 60.0f;
    case 2:
        return 80.0f;
    default:
        return current;
    }
}

ChaseCourse::StatisticsArgs ChaseCourse::Statistics(int course, int speedChoice, int durationChoice, float targetSize)
{
    // The duration choice is not range-checked here: choice 3 gives "240".
    return {TrainingType(course), SpeedWord(speedChoice), QString::number(60 + 60 * durationChoice),
            QString::number(static_cast<long long>(std::trunc(double(targetSize)))), QString()};
}

ChaseCourse::Choices ChaseCourse::CardPresets(int course, int size, int speed, int durationSeconds)
{
    Choices c{};
    c.course = validCourse(course) ? course : kDefaultCourse;
    c.size = (size >= 0 && size <= 2) ? size : kDefaultSize;
    c.speed = (speed >= 0 && speed <= 2) ? speed : kDefaultSpeed;
    // Any duration other than 120 or 180 seconds, including 60, maps to choice 0.
    c.duration = durationSeconds == 120 ? 1 : durationSeconds == 180 ? 2 : 0;
    return c;
}
