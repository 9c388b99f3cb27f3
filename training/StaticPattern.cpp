/*
 * Models the Static Pattern game: a figure steered by x and y values moves over a fixed pattern of
 * targets and must visit them in a set order. Each Sample call moves the figure, records its path,
 * animates it, checks the current target for a hit, scores whether the figure is on the track and
 * steps the game clock. Coordinates are kept in game units and scaled into the picture by
 * ToPicture. On-track scoring compares the pixel of m_track under the figure with TrackColour, the
 * colour DrawTrack paints.
 */
#include "training/StaticPattern.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// One pattern's data: the targets in game units, the visiting order as target indices, and the
// figure's starting facing.
struct PatternInfo {
    std::vector<StaticPattern::Target> targets;
    std::vector<int> sequence;
    int facing;
};

const PatternInfo& Info(int pattern)
{
    static const PatternInfo patterns[StaticPattern::kPatternCount] = {
        {{{102, 62, 0}, {402, 62, 0}, {402, 362, 0}, {102, 362, 0}}, {0, 1, 2, 3}, 8},
        {{{248, 62, 0}, {392, 162, 0}, {392, 271, 0}, {248, 364, 0}, {112, 271, 0}, {112, 162, 0}},
         {0, 1, 2, 3, 4, 5},
         9},
        {{{253, 62, 0}, {253, 217, 0}, {253, 362, 0}, {402, 217, 0}, {102, 217, 0}}, {0, 1, 2, 1, 3, 1, 4, 1}, 1},
        {{{102, 62, 0}, {252, 212, 0}, {402, 62, 0}, {402, 362, 0}, {102, 362, 0}}, {0, 1, 3, 1, 4, 1, 2, 1}, 9},
    };
    if (pattern < 0 || pattern >= StaticPattern::kPatternCount)
        pattern = StaticPattern::Square;
    return patterns[pattern];
}

} // namespace

QPoint StaticPattern::ToPicture(int x, int y)
{
    // Scales game units to picture pixels and truncates: (100, 100) becomes (148, 139).
    return {int(double(x) * 1.48), int(double(y) * 1.39)};
}

QRect StaticPattern::PictureBox(int x, int y, int width, int height)
{
    return QRect(ToPicture(x, y), ToPicture(x + width, y + height));
}

std::vector<StaticPattern::Target> StaticPattern::Targets(int pattern)
{
    return Info(pattern).targets;
}

std::vector<int> StaticPattern::Sequence(int pattern)
{
    return Info(pattern).sequence;
}

void StaticPattern::DrawTrack(QImage& picture, int pattern)
{
    // A lane from target centre to target centre along the order of visits, closed back to the start.
    const PatternInfo& info = Info(pattern);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(TrackColour(), 48, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    auto centre = [&](int index) {
        const Target& t = info.targets[std::size_t(index)];
        // The +32 offset is the target centre, the same point CheckTargetHit measures to.
        return ToPicture(t.x + 32, t.y + 32);
    };
    const std::size_t n = info.sequence.size();
    for (std::size_t i = 0; i < n; ++i)
        painter.drawLine(centre(info.sequence[i]), centre(info.sequence[(i + 1) % n]));
}

std::uint32_t& StaticPattern::LastSecondStamp()
{
    // A single stamp for the whole process, shared by every StaticPattern instance.
    static std::uint32_t stamp = 0;
    return stamp;
}

StaticPattern::StaticPattern()
{
    Build(Square);
}

void StaticPattern::Build(int pattern)
{
    if (pattern < 0 || pattern >= kPatternCount)
        pattern = Square;
    m_pattern = pattern;
    const PatternInfo& info = Info(pattern);
    m_targets = info.targets;
    m_sequence = info.sequence;
    m_facing = info.facing;
    // Visits start at index 1 because the figure is placed on the target of the sequence's first
    // entry.
    m_current = 1;
    m_blink = 0;
    PlaceFigureAtStart();
}

void StaticPattern::PlaceFigureAtStart()
{
    const Target& first = m_targets[std::size_t(m_sequence.front())];
    m_figureX = first.x + 20;
    m_figureY = first.y + 20;
}

void StaticPattern::Reset()
{
    m_left = m_right = m_down = m_up = false;
    m_finished = false;
    m_pathX.clear();
    m_pathY.clear();
    m_hits = 0;
    m_current = 1;
    m_animation = 0;
    m_blink = 0;
    m_accuracy = 100.0f;
    m_onTrack = 0;
    m_offTrack = 0;
    // The figure goes back to the start, but the pattern, the facing and the blink direction are
    // kept.
    PlaceFigureAtStart();
}

// Moves at most one unit per axis when the value passes the threshold. A positive y moves the
// figure up by lowering its y, and the kMin and kMax bounds stop it.
void StaticPattern::StepCursor(int threshold, int x, int y)
{
    if (x > threshold && m_figureX < kMaxX) {
        ++m_figureX;
        m_right = true;
    }
    if (x < -threshold && m_figureX > kMinX) {
        --m_figureX;
        m_left = true;
    }
    if (y > threshold && m_figureY > kMinY) {
        --m_figureY;
        m_up = true;
    }
    if (y < -threshold && m_figureY < kMaxY) {
        ++m_figureY;
        m_down = true;
    }
}

void StaticPattern::AdvanceFrame()
{
    bool moved = true;
    // A diagonal facing wins over a straight one. With no movement, the facing and the animation
    // frame stay as they were.
    if (m_left)
        m_facing = m_down ? 13 : m_up ? 11 : 5;
    else if (m_right)
        m_facing = m_down ? 9 : m_up ? 15 : 7;
    else if (m_down)
        m_facing = 1;
    else if (m_up)
        m_facing = 3;
    else
        moved = false;
    if (moved) {
        ++m_animation;
        if (m_animation > 3)
            m_animation = 0;
    }
    // When running upward, the blink value climbs to 5, then falls to 0 and turns back; each turn
    // takes effect on the next frame.
    m_blink += m_blinkUp ? 1 : -1;
    if (m_blink > 4)
        m_blinkUp = false;
    if (m_blink < 1)
        m_blinkUp = true;
}

QPoint StaticPattern::FigureHitPoint() const
{
    return ToPicture(m_figureX + 16, m_figureY + 18);
}

QRect StaticPattern::FigureBox() const
{
    return PictureBox(m_figureX, m_figureY, kFigureSize.width(), kFigureSize.height());
}

QRect StaticPattern::CurrentTargetBox() const
{
    const Target& t = CurrentTarget();
    return PictureBox(t.x, t.y, kTargetBox.width(), kTargetBox.height());
}

bool StaticPattern::CheckTargetHit()
{
    const QPoint p = FigureHitPoint();
    const Target& t = CurrentTarget();
    // The centre is scaled in float rather than through ToPicture's truncation, so the distance is
    // measured to the exact centre.
    const float cx = float(t.x + 32) * 1.48f;
    const float cy = float(t.y + 32) * 1.39f;
    const float distance = std::hypot(std::fabs(float(p.x()) - cx), std::fabs(float(p.y()) - cy));
    if (!(distance < float(kHitDistance)))
        return false;
    ++m_current;
    ++m_hits;
    // After the last visit the order wraps to the first entry, so the pattern repeats for as long
    // as the game runs.
    if (m_current >= int(m_sequence.size()))
        m_current = 0;
    return true;
}

void StaticPattern::UpdateScore()
{
    const QPoint p = FigureHitPoint();
    // A hit point outside the track picture counts as off the track.
    const bool onTrack = m_track.valid(p) && QColor(m_track.pixel(p)).rgb() == TrackColour().rgb();
    if (onTrack)
        ++m_onTrack;
    else
        ++m_offTrack;
    // Example: 30 samples on the track and 10 off give 75 percent.
    m_accuracy = m_onTrack == 0 ? 0.0f : float(m_onTrack) / float(m_onTrack + m_offTrack) * 100.0f;
}

StaticPattern::Step StaticPattern::Sample(std::uint32_t timeMs, int x, int y, bool running, int durationSeconds,
                                          std::uint32_t& lastSecondStamp)
{
    Step step;
    if (!running)
        return step;
    step.ran = true;
    step.oldFigureBox = FigureBox();
    m_left = m_right = m_down = m_up = false;
    for (int threshold : {15, 30, 45, 60})
        StepCursor(threshold, x, y);
    // Path points are stored in game units with these offsets. PathData returns them unscaled and
    // PicturePath returns them scaled.
    m_pathX.push_back(m_figureX + 18);
    m_pathY.push_back(m_figureY + 16);
    step.targetBox = CurrentTargetBox();
    AdvanceFrame();
    // The box is read before CheckTargetHit advances m_current, so hitBox is the target just hit,
    // not the next one.
    const QRect before = CurrentTargetBox();
    if (CheckTargetHit()) {
        step.hit = true;
        step.hitBox = before;
    }
    UpdateScore();
    step.clock = GameClock(timeMs, lastSecondStamp);
    if (step.clock.tick) {
        lastSecondStamp = step.clock.secondStart;
        // The game finishes once the clock reaches durationSeconds, and m_finished stays set until
        // Reset.
        if (int(step.clock.seconds) >= durationSeconds)
            m_finished = true;
    }
    step.finished = m_finished;
    return step;
}

std::vector<QPoint> StaticPattern::PicturePath() const
{
    std::vector<QPoint> points;
    points.reserve(m_pathX.size());
    for (std::size_t i = 0; i < m_pathX.size(); ++i)
        points.push_back(ToPicture(m_pathX[i], m_pathY[i]));
    return points;
}

QString StaticPattern::ScoreText() const
{
    return QString::number(float(Result()), 'f', 0);
}

QString StaticPattern::SettingsText() const
{
    QString text;
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        const QString n = QString::number(i);
        // Example entry: Target0X=102/Target0Y=62/, one entry per target in index order.
        text += QStringLiteral("Target") + n + QStringLiteral("X=") + QString::number(m_targets[i].x) +
                QStringLiteral("/Target") + n + QStringLiteral("Y=") + QString::number(m_targets[i].y) +
                QLatin1Char('/');
    }
    return text;
}

std::vector<std::int32_t> StaticPattern::PathData() const
{
    std::vector<std::int32_t> data;
    data.reserve(m_pathX.size() * 2);
    for (std::size_t i = 0; i < m_pathX.size(); ++i) {
        data.push_back(m_pathX[i]);
        data.push_back(m_pathY[i]);
    }
    return data;
}
