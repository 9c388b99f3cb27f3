// The Static Pattern rules without a window: the four patterns, the start and the order of visits, the
// movement by lean, the hit distance, the on-track accuracy read from the track picture (outside it is
// off track), the result, the Settings text and path data, and the clock that ends the game.
#include "training/StaticPattern.h"

#include <gtest/gtest.h>

namespace {

// Builds the reference track for `pattern` on a white canvas of the game's picture size, so only
// the pixels DrawTrack paints count as on track.
QImage trackPicture(int pattern)
{
    QImage picture(StaticPattern::kPictureWidth, StaticPattern::kPictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The track colour must be the only thing drawn here; the score reads each figure point's
    // pixel from this picture and any other colour counts as off track.
    StaticPattern::DrawTrack(picture, pattern);
    return picture;
}

// A game on `pattern` with its track picture, and a running clock in 20 ms samples.
struct Game {
    explicit Game(int pattern)
    {
        game.Build(pattern);
        // The game scores against its own copy of the track picture; without this call every
        // sample reads as off track, as the no-picture test below shows.
        game.SetTrackPicture(trackPicture(pattern));
    }
    // `samples` running steps with the lean (x, y), never reaching the next clock second.
    void lean(int x, int y, int samples)
    {
        for (int i = 0; i < samples; ++i)
            game.Sample(100, x, y, true, 60, stamp);
    }
    StaticPattern game;
    // Carried between Sample calls as the game's own record of the last clock second; it starts at
    // 0 like a fresh game.
    std::uint32_t stamp = 0;
};

TEST(StaticPatternShapes, TargetsOrderAndStart)
{
    struct Case {
        int pattern;
        std::vector<QPoint> targets;
        std::vector<int> sequence;
        QPoint start;
        QPoint firstToHit;
    };
    // In every case the start is the first target moved by (20, 20), e.g. Square (102, 62) becomes
    // (122, 82), and the first target to hit is the second entry of the sequence.
    const Case cases[] = {
        {StaticPattern::Square, {{102, 62}, {402, 62}, {402, 362}, {102, 362}}, {0, 1, 2, 3}, {122, 82}, {402, 62}},
        {StaticPattern::Circle,
         {{248, 62}, {392, 162}, {392, 271}, {248, 364}, {112, 271}, {112, 162}},
         {0, 1, 2, 3, 4, 5},
         {268, 82},
         {392, 162}},
        {StaticPattern::Cross,
         {{253, 62}, {253, 217}, {253, 362}, {402, 217}, {102, 217}},
         {0, 1, 2, 1, 3, 1, 4, 1},
         {273, 82},
         {253, 217}},
        {StaticPattern::Axis,
         {{102, 62}, {252, 212}, {402, 62}, {402, 362}, {102, 362}},
         {0, 1, 3, 1, 4, 1, 2, 1},
         {122, 82},
         {252, 212}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        StaticPattern game;
        game.Build(c.pattern);
        std::vector<QPoint> targets;
        for (const auto& t : game.TargetList()) {
            targets.emplace_back(t.x, t.y);
            EXPECT_EQ(t.flag, 0);
        }
        EXPECT_EQ(targets, c.targets);
        EXPECT_EQ(game.SequenceList(), c.sequence);
        EXPECT_EQ(game.Figure(), c.start);
        // The game begins at sequence index 1, so the first target is never the one the figure
        // starts on.
        EXPECT_EQ(game.Current(), 1);
        EXPECT_EQ(QPoint(game.CurrentTarget().x, game.CurrentTarget().y), c.firstToHit);
    }
}

TEST(StaticPatternShapes, PictureMappingTruncates)
{
    EXPECT_EQ(StaticPattern::ToPicture(0, 0), QPoint(0, 0));
    // The mapping scales x by 1.48 and y by 1.39 and drops the fraction: 100 becomes 148 and 139.
    EXPECT_EQ(StaticPattern::ToPicture(100, 100), QPoint(148, 139));
    EXPECT_EQ(StaticPattern::ToPicture(391, 94), QPoint(578, 130)); // 578.68, 130.66
}

TEST(StaticPatternMove, LeanMovesUpToFourUnitsAndStopsAtTheEdges)
{
    struct Case {
        const char* what;
        QPoint from;
        int x, y;
        QPoint to;
    };
    const Case cases[] = {
        {"below every threshold", {200, 200}, 15, -15, {200, 200}},
        {"x 20: one unit right", {200, 200}, 20, 0, {201, 200}},
        {"x 50: three units right", {200, 200}, 50, 0, {203, 200}},
        {"x 70: four units right", {200, 200}, 70, 0, {204, 200}},
        {"x -70: four units left", {200, 200}, -70, 0, {196, 200}},
        {"positive y moves up", {200, 200}, 0, 31, {200, 198}},
        {"negative y moves down", {200, 200}, 0, -46, {200, 203}},
        {"right edge", {528, 200}, 70, 0, {528, 200}},
        {"one short of the right edge", {526, 200}, 70, 0, {528, 200}},
        {"left edge", {8, 200}, -70, 0, {8, 200}},
        {"top edge", {200, 8}, 0, 70, {200, 8}},
        {"bottom edge", {200, 451}, 0, -70, {200, 451}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaticPattern game;
        game.SetFigure(c.from.x(), c.from.y());
        // Each threshold the lean strictly exceeds adds one unit, so 15 moves nothing, 50 passes
        // 15, 30 and 45 for three units, and 70 passes all four; x stays within 8..528 and y
        // within 8..451.
        for (int threshold : {15, 30, 45, 60})
            game.StepCursor(threshold, c.x, c.y);
        EXPECT_EQ(game.Figure(), c.to);
    }
}

TEST(StaticPatternMove, FacingFollowsTheMoveAndTheBlinkRunsBackAndForth)
{
    struct Case {
        int x, y, picture;
    };
    // Each move advances the animation step (1, 2, 3, 0, ...); picture = facing + step / 2.
    const Case cases[] = {{-70, 0, 5 + 0},  {-70, -70, 13 + 1}, {-70, 70, 11 + 1}, {70, 0, 7 + 0},
                          {70, -70, 9 + 0}, {70, 70, 15 + 1},   {0, -70, 1 + 1},   {0, 70, 3 + 0}};
    StaticPattern game;
    game.SetFigure(200, 200);
    std::uint32_t stamp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // Negative x faces left and negative y moves down, matching the move test; the sign pair
        // picks a facing of 1, 3, 5, ... 15.
        game.Sample(0, c.x, c.y, true, 60, stamp);
        EXPECT_EQ(game.FigurePicture(), c.picture);
    }
    // Standing still keeps the picture.
    const int picture = game.FigurePicture();
    game.Sample(0, 0, 0, true, 60, stamp);
    EXPECT_EQ(game.FigurePicture(), picture);

    StaticPattern blink;
    std::vector<int> frames;
    for (int i = 0; i < 12; ++i) {
        blink.AdvanceFrame();
        frames.push_back(blink.BlinkFrame());
    }
    // The blink frame climbs to 5 and falls back to 0 before climbing again.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, 2}));
}

TEST(StaticPatternHit, WithinSixtyFivePictureUnitsOfTheCentre)
{
    // Square's target 1 (402, 62) has its centre at (642.32, 130.66); the figure point of (375, 76) is
    // (578, 130), 64.3 away; one unit further left (577, 130) is 65.3 away.
    StaticPattern game;
    // (375, 76) plus the figure offset (16, 18) is (391, 94), which maps to (578, 130); the target
    // centre (434, 94) maps to (642.32, 130.66).
    game.SetFigure(375, 76);
    EXPECT_TRUE(game.CheckTargetHit());
    EXPECT_EQ(game.Hits(), 1);
    EXPECT_EQ(game.Current(), 2);

    StaticPattern miss;
    // One unit left puts the figure point at 65.3, past the limit of 65, so neither the hit count
    // nor the current index moves.
    miss.SetFigure(374, 76);
    EXPECT_FALSE(miss.CheckTargetHit());
    EXPECT_EQ(miss.Hits(), 0);
    EXPECT_EQ(miss.Current(), 1);
}

TEST(StaticPatternHit, SequenceRepeatsFromItsFirstEntry)
{
    StaticPattern square;
    auto hitCurrent = [](StaticPattern& g) {
        // Offsets (16, 14) make the figure point land on the target centre (x + 32, y + 32), a
        // sure hit.
        g.SetFigure(g.CurrentTarget().x + 16, g.CurrentTarget().y + 14);
        ASSERT_TRUE(g.CheckTargetHit());
    };
    for (int i = 0; i < 3; ++i)
        hitCurrent(square);
    // Starting at index 1, three hits step through 2 and 3 and then wrap to 0.
    EXPECT_EQ(square.Current(), 0);
    EXPECT_EQ(QPoint(square.CurrentTarget().x, square.CurrentTarget().y), QPoint(102, 62));

    StaticPattern cross;
    cross.Build(StaticPattern::Cross);
    int centreVisits = 0;
    for (int i = 0; i < 8; ++i) {
        // The Cross sequence 0,1,2,1,3,1,4,1 returns to target 1, the centre, after every arm, so
        // eight hits pass it four times.
        if (cross.SequenceList()[std::size_t(cross.Current())] == 1)
            ++centreVisits;
        hitCurrent(cross);
    }
    EXPECT_EQ(cross.Hits(), 8);
    EXPECT_EQ(centreVisits, 4);
}

TEST(StaticPatternScore, TracingTheSquareExactlyKeepsFullAccuracy)
{
    Game g(StaticPattern::Square);
    // Start (122, 82): right to 422, down to 382, left to 122, up to 82, 4 units a sample.
    g.lean(70, 0, 75);
    EXPECT_EQ(g.game.Figure(), QPoint(422, 82));
    g.lean(0, -70, 75);
    g.lean(-70, 0, 75);
    g.lean(0, 70, 75);
    EXPECT_EQ(g.game.Figure(), QPoint(122, 82));
    EXPECT_EQ(g.game.OffTrack(), 0);
    // 4 sides × 75 samples give 300 samples, each read on the track.
    EXPECT_EQ(g.game.OnTrack(), 300);
    EXPECT_FLOAT_EQ(g.game.Accuracy(), 100.0f);
    EXPECT_EQ(g.game.Hits(), 4); // all four corners, the first one again at the end
    EXPECT_EQ(g.game.ScoreText(), "400");
    EXPECT_EQ(g.game.PathX().size(), 300u);
    // Path points are stored with a (18, 16) offset; the first sample already holds the moved
    // figure (126, 82), not the start.
    EXPECT_EQ(QPoint(g.game.PathX()[0], g.game.PathY()[0]), QPoint(126 + 18, 82 + 16));
}

TEST(StaticPatternScore, CuttingAcrossThePatternLowersAccuracy)
{
    Game g(StaticPattern::Square);
    // Right and down together leave the lane after the first corner, so later samples fall on
    // white.
    g.lean(70, -70, 50); // the diagonal through the empty middle
    EXPECT_GT(g.game.OffTrack(), 0);
    EXPECT_LT(g.game.Accuracy(), 100.0f);
    EXPECT_GT(g.game.Accuracy(), 0.0f);
    // Accuracy is on-track samples over all samples, as a percentage.
    EXPECT_FLOAT_EQ(g.game.Accuracy(),
                    float(g.game.OnTrack()) / float(g.game.OnTrack() + g.game.OffTrack()) * 100.0f);
}

TEST(StaticPatternScore, OutsideThePictureAndWithoutOnTrackSamplesScoresNothing)
{
    // A default game is built on the Square, so CurrentTarget is usable without Build.
    StaticPattern game; // no track picture at all: every read is off track
    for (int i = 0; i < 3; ++i) {
        game.SetFigure(game.CurrentTarget().x + 16, game.CurrentTarget().y + 14);
        game.CheckTargetHit();
        game.UpdateScore();
    }
    EXPECT_EQ(game.Hits(), 3);
    EXPECT_EQ(game.OnTrack(), 0);
    EXPECT_FLOAT_EQ(game.Accuracy(), 0.0f);
    EXPECT_EQ(game.Result(), 0.0);
    EXPECT_EQ(game.ScoreText(), "0");

    // Setting a picture smaller than the figure point still reads as off track rather than out of
    // bounds.
    QImage small(10, 10, QImage::Format_RGB32); // the figure point lies outside it
    small.fill(StaticPattern::TrackColour());
    game.SetTrackPicture(small);
    game.UpdateScore();
    EXPECT_EQ(game.OnTrack(), 0);
}

TEST(StaticPatternScore, TenHitsAtSeventyFivePercentGiveSevenHundredFifty)
{
    StaticPattern game;
    QImage track(StaticPattern::kPictureWidth, StaticPattern::kPictureHeight, QImage::Format_RGB32);
    track.fill(Qt::white);
    // (216, 218) is the figure point of figure (200, 200), so that position reads on track and
    // (300, 300) reads white.
    track.setPixel(StaticPattern::ToPicture(216, 218), StaticPattern::TrackColour().rgb());
    game.SetTrackPicture(track);
    game.SetFigure(200, 200);
    for (int i = 0; i < 3; ++i)
        game.UpdateScore();
    // Three on-track reads then one off gives 3 / 4 = 75 %.
    game.SetFigure(300, 300);
    game.UpdateScore();
    EXPECT_FLOAT_EQ(game.Accuracy(), 75.0f);
    for (int i = 0; i < 10; ++i) {
        game.SetFigure(game.CurrentTarget().x + 16, game.CurrentTarget().y + 14);
        game.CheckTargetHit();
    }
    // 10 hits × 100 points × 0.75 accuracy = 750.
    EXPECT_DOUBLE_EQ(game.Result(), 750.0);
    EXPECT_EQ(game.ScoreText(), "750");
}

TEST(StaticPatternResult, SettingsTextAndPathData)
{
    StaticPattern square;
    // Each target adds its X and Y, each ending in a slash, in target order.
    EXPECT_EQ(square.SettingsText(), "Target0X=102/Target0Y=62/Target1X=402/Target1Y=62/Target2X=402/"
                                     "Target2Y=362/Target3X=102/Target3Y=362/");
    StaticPattern cross;
    cross.Build(StaticPattern::Cross);
    EXPECT_EQ(cross.SettingsText(), "Target0X=253/Target0Y=62/Target1X=253/Target1Y=217/Target2X=253/"
                                    "Target2Y=362/Target3X=402/Target3Y=217/Target4X=102/Target4Y=217/");

    std::uint32_t stamp = 0;
    // A lean of 20 moves one unit right to (123, 82); the next sample's -20 moves one unit down to
    // (123, 83).
    square.Sample(0, 20, 0, true, 60, stamp);
    square.Sample(20, 0, -20, true, 60, stamp);
    EXPECT_EQ(square.PathData(), (std::vector<std::int32_t>{123 + 18, 82 + 16, 123 + 18, 83 + 16}));
    EXPECT_EQ(square.PicturePath(), (std::vector<QPoint>{StaticPattern::ToPicture(141, 98),
                                                         StaticPattern::ToPicture(141, 99)}));
}

TEST(StaticPatternClock, EndsAtTheFirstClockUpdateAtOrAfterTheDuration)
{
    struct Case {
        int duration;
        std::uint32_t endsAtMs;
    };
    // A duration of 0 still ends at the first whole second, 1000 ms; the others end exactly at
    // duration × 1000.
    for (const Case& c : {Case{0, 1000}, Case{60, 60000}, Case{600, 600000}}) {
        SCOPED_TRACE(c.duration);
        StaticPattern game;
        std::uint32_t stamp = 0;
        std::uint32_t endedAt = 0;
        // Samples every 20 ms up to 700 s, stopping at the first step that reports the end.
        for (std::uint32_t t = 20; t <= 700000 && !endedAt; t += 20) {
            const auto step = game.Sample(t, 0, 0, true, c.duration, stamp);
            if (step.finished)
                endedAt = t;
        }
        EXPECT_EQ(endedAt, c.endsAtMs);
    }
    StaticPattern idle;
    std::uint32_t stamp = 0;
    // A sample that is not running neither runs nor finishes: the figure stays at the Square start
    // and no path is kept.
    const auto step = idle.Sample(5000, 70, 70, false, 0, stamp);
    EXPECT_FALSE(step.ran);
    EXPECT_FALSE(step.finished);
    EXPECT_EQ(idle.Figure(), QPoint(122, 82));
    EXPECT_TRUE(idle.PathX().empty());
}

TEST(StaticPatternReset, BackToTheStartKeepingThePattern)
{
    Game g(StaticPattern::Circle);
    // 20 samples of a diagonal lean move the figure and record path before Reset is checked.
    g.lean(70, 70, 20);
    g.game.Reset();
    EXPECT_EQ(g.game.CurrentPattern(), StaticPattern::Circle);
    EXPECT_EQ(g.game.Figure(), QPoint(268, 82));
    EXPECT_EQ(g.game.Current(), 1);
    EXPECT_EQ(g.game.Hits(), 0);
    EXPECT_TRUE(g.game.PathX().empty());
    // With no samples the accuracy reads 100 after Reset, unlike a game whose samples were all off
    // track.
    EXPECT_FLOAT_EQ(g.game.Accuracy(), 100.0f);
    EXPECT_EQ(g.game.OnTrack() + g.game.OffTrack(), 0);
}

} // namespace
