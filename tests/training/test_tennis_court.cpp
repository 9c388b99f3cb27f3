// The Tennis playing area without a window: the picture and its reads, the walls, the bat, the serve,
// the probe tables of the ball's flight (each probe one row), the bat's top and side, cleared walls,
// lost balls, and the mends: no brick is smashed outside the brick area, a read outside the picture is
// solid, the passes of a frame end, the wall drawing leaves nothing of an old brick, and a restart leaves
// the new wall whole wherever the ball was.
#include "port/Canvas.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedRandom.h"
#include "training/TennisCourt.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using namespace testsupport;

namespace {

constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;

QRgb at(const TennisCourt& court, int x, int y)
{
    return court.Picture().pixel(x, y) & 0xFFFFFF;
}

bool cellIsWhite(const TennisCourt& court, int column, int row)
{
    const int left = TennisCourt::kGridLeft + TennisCourt::kCellWidth * column;
    const int top = TennisCourt::kGridTop + TennisCourt::kCellHeight * row;
    for (int y = top; y < top + TennisCourt::kCellHeight; ++y)
        for (int x = left; x < left + TennisCourt::kCellWidth; ++x)
            if (at(court, x, y) != kWhite)
                return false;
    return true;
}

class CourtTest : public ::testing::Test {
protected:
    ManualClock clock{1000};
    TennisCourt court{clock};
};

TEST(CourtCanvas, RectanglesExcludeTheirRightAndBottomEdgesAndOutsideIsAWall)
{
    EXPECT_EQ(port::canvasRect(2, 120, 900, 600), QRect(2, 120, 898, 480));
    EXPECT_TRUE(port::canvasRect(5, 5, 5, 9).isEmpty());
    EXPECT_TRUE(port::canvasRect(5, 5, 4, 9).isEmpty());

    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    port::canvasFill(image, 2, 2, 4, 5, Qt::black);
    port::canvasFill(image, -5, -5, 1, 1, Qt::black); // clipped to the picture
    struct Case {
        int x, y;
        bool wall;
    };
    const Case cases[] = {{2, 2, true},  {3, 4, true},   {4, 2, false},  {2, 5, false}, {0, 0, true},
                          {1, 1, false}, {-1, 3, true},  {10, 3, true},  {3, -1, true}, {3, 8, true},
                          {9, 7, false}, {INT_MIN, 0, true}, {0, INT_MAX, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(port::canvasPixel(image, c.x, c.y) != kWhite, c.wall);
        if (!image.valid(c.x, c.y))
            EXPECT_EQ(port::canvasPixel(image, c.x, c.y), port::kCanvasBlack);
    }
}

TEST_F(CourtTest, ThePictureIsAWhiteFieldInADarkFrameAndOutsideIsSolid)
{
    EXPECT_EQ(court.Picture().size(), QSize(904, 753));
    struct Case {
        int x, y;
        bool solid;
    };
    const Case cases[] = {{0, 0, true},     {1, 400, true},   {2, 2, false},   {901, 750, false}, {902, 400, true},
                          {903, 752, true}, {450, 751, true}, {-1, 300, true}, {904, 300, true},  {450, -1, true},
                          {450, 753, true}, {450, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(court.IsSolid(c.x, c.y), c.solid);
    }
    // The pictures drawn on the field have no pure-white pixel, so every drawn pixel is solid.
    std::vector<QImage> pictures{TennisCourt::BrickPicture(0), TennisCourt::BrickPicture(1),
                                 TennisCourt::BatPicture(true), TennisCourt::BatPicture(false)};
    for (const QImage& picture : pictures)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_NE(picture.pixel(x, y) & 0xFFFFFF, kWhite) << x << "," << y;
    EXPECT_EQ(TennisCourt::BatPicture(true).size(), QSize(160, 32));
    EXPECT_EQ(TennisCourt::BatPicture(false).size(), QSize(96, 24));
    EXPECT_EQ(TennisCourt::BrickPicture(1).size(), QSize(60, 38));
    EXPECT_EQ(TennisCourt::BallPicture().size(), QSize(24, 24));
}

TEST_F(CourtTest, WallPatternsPutTheirBricksIntoTheirSlots)
{
    struct Case {
        int pattern, slots, bricks;
    };
    const Case cases[] = {{0, 60, 60}, {1, 120, 72}, {2, 120, 60}, {3, 105, 81}, {4, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        court.DrawBricks(c.pattern);
        EXPECT_EQ(TennisCourt::SlotCount(c.pattern), c.slots);
        EXPECT_EQ(court.WallBricks(), c.bricks);
        int drawn = 0;
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 15; ++column) {
                const int slot = row * 15 + column;
                const bool brick = !cellIsWhite(court, column, row);
                EXPECT_EQ(brick, TennisCourt::SlotHasBrick(c.pattern, slot)) << "slot " << slot;
                drawn += brick ? 1 : 0;
            }
        EXPECT_EQ(drawn, c.bricks);
    }
    // Examples of the rules: pattern 1 takes slots 1-3 of every five, 2 the odd rows, 3 the even rows
    // and the even slots of the odd rows.
    EXPECT_FALSE(TennisCourt::SlotHasBrick(1, 0));
    EXPECT_TRUE(TennisCourt::SlotHasBrick(1, 3));
    EXPECT_FALSE(TennisCourt::SlotHasBrick(1, 4));
    EXPECT_FALSE(TennisCourt::SlotHasBrick(2, 14));
    EXPECT_TRUE(TennisCourt::SlotHasBrick(2, 15));
    EXPECT_TRUE(TennisCourt::SlotHasBrick(3, 13));
    EXPECT_FALSE(TennisCourt::SlotHasBrick(3, 15));
    EXPECT_TRUE(TennisCourt::SlotHasBrick(3, 16));
}

TEST_F(CourtTest, TheWallDrawingClearsTheGridsWholeWidth)
{
    // Column 14 reaches x 901: a brick there must not leave its last two columns behind.
    court.DrawBricks(0);
    ASSERT_NE(at(court, 900, 125), kWhite);
    ASSERT_NE(at(court, 901, 125), kWhite);
    court.DrawBricks(2); // row 0 is empty in pattern 2
    EXPECT_TRUE(cellIsWhite(court, 14, 0));
    EXPECT_EQ(at(court, 901, 125), kWhite);
    EXPECT_TRUE(court.IsSolid(902, 125)); // the frame stays
}

TEST(TennisBat, FollowsTheCentreOfPressureTenPixelsAFrameAtMost)
{
    struct Case {
        const char* name;
        std::int32_t x;
        int width, target;
    };
    const Case cases[] = {
        {"centre, large", 0, 160, 371},       {"centre, small", 0, 96, 403},
        {"right, large", 100, 160, 671},      {"far right clamps", 1000, 160, 740},
        {"far right small", 1000, 96, 804},   {"far left clamps", -1000, 160, 2},
        {"no overflow", INT_MAX, 160, 740},   {"no overflow left", INT_MIN, 96, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TennisCourt::BatTarget(c.x, c.width), c.target);
    }
    // A target jump from 371 to 599 (x = 76) moves the bat 10 pixels a frame.
    int batX = 371;
    std::vector<int> places;
    for (int i = 0; i < 3; ++i)
        places.push_back(batX = TennisCourt::NextBatX(76, batX, 160));
    EXPECT_EQ(places, (std::vector<int>{381, 391, 401}));
    EXPECT_EQ(TennisCourt::NextBatX(76, 595, 160), 599); // the last step is shorter
    // A stored place beyond 900 - width is lowered first.
    EXPECT_EQ(TennisCourt::NextBatX(1000, 800, 160), 740);
}

TEST_F(CourtTest, TheBatIsRedrawnWhereItMovesAndOnlyThoseRectanglesChange)
{
    court.TakeChanged();
    const TennisCourt::FrameResult r = court.Frame(0, 0, false, 10);
    EXPECT_FALSE(r.played);
    EXPECT_EQ(court.BatX(), 371);
    EXPECT_NE(at(court, 371, 650), kWhite);
    court.Frame(76, 0, false, 10); // to 381
    EXPECT_EQ(court.BatX(), 381);
    EXPECT_EQ(court.BatMove(), 10);
    EXPECT_EQ(at(court, 375, 650), kWhite); // the old place is cleared
    EXPECT_NE(at(court, 540, 673), kWhite);
    const std::vector<QRect> changed = court.TakeChanged();
    ASSERT_FALSE(changed.empty());
    for (const QRect& r : changed)
        EXPECT_LE(r.width() * r.height(), 161 * 32) << "a frame repaints the bat, not the field";
}

TEST_F(CourtTest, ServingRidesOnTheBatAndLeaningBeyondFiftyServes)
{
    ScriptedRandom random({4, 4, 6, 0, 3});
    ScopedRandomSource scoped(random);
    // y = 50 does not serve: the ball rides on the large bat (+68), dx drawn again while 0.
    TennisCourt::FrameResult r = court.Frame(0, 50, true, 10);
    EXPECT_TRUE(r.played);
    EXPECT_TRUE(court.IsServing());
    EXPECT_EQ(court.Ball(), QPoint(371 + 68, 618));
    EXPECT_EQ(court.Dx(), 2);  // 4 - 4 = 0 twice, then 6 - 4
    EXPECT_EQ(court.Dy(), -3); // Slow
    EXPECT_EQ(random.seeds.size(), 1u); // reseeded from the clock on every serving frame
    EXPECT_NE(at(court, 371 + 68 + 12, 618 + 12), kWhite);

    // y = 51 serves after this frame: a new direction again (0 - 4 = -4, the lowest).
    clock.advance(33);
    court.Frame(0, 51, true, 10);
    EXPECT_FALSE(court.IsServing());
    EXPECT_EQ(court.Dx(), -4);
    EXPECT_EQ(random.seeds.size(), 2u);
    EXPECT_NE(random.seeds[0], random.seeds[1]);
    for (int n : random.requests)
        EXPECT_EQ(n, 8);

    // Fast: the serve goes up at 5 a frame; the small bat carries the ball at +36.
    court.ApplySettings(1, 0);
    court.SetServing(true);
    court.Frame(0, 0, true, 10);
    EXPECT_EQ(court.Dy(), -5);
    EXPECT_EQ(court.Ball(), QPoint(court.BatX() + 36, 618));
}

// ---- the ball's flight: every probe of the four quadrants, one row each

struct ProbeCase {
    int dx, dy;
    TennisCourt::Probe probe;
    bool reversesDy; // else dx
};

std::string describe(const ProbeCase& c)
{
    std::ostringstream s;
    s << "dx " << c.dx << " dy " << c.dy << " probe (" << c.probe.x << ", " << c.probe.y << ") reverses "
      << (c.reversesDy ? "dy" : "dx");
    return s.str();
}

std::vector<ProbeCase> probeTable()
{
    std::vector<ProbeCase> rows;
    auto add = [&rows](int dx, int dy, std::initializer_list<TennisCourt::Probe> reverseDy,
                       std::initializer_list<TennisCourt::Probe> reverseDx) {
        for (const auto& p : reverseDy)
            rows.push_back({dx, dy, p, true});
        for (const auto& p : reverseDx)
            rows.push_back({dx, dy, p, false});
    };
    // Down and right: bottom-edge test "Right", right-edge test "Bottom".
    add(2, 3, {{4, 24}, {7, 25}, {16, 25}, {19, 24}, {20, 21}, {3, 21}, {23, 23}},
        {{23, 4}, {24, 4}, {25, 7}, {25, 16}, {24, 19}, {21, 21}, {21, 2}});
    // Up and right: top-edge test "Right", right-edge test "Top".
    add(2, -3, {{4, 0}, {7, -1}, {16, -1}, {19, 0}, {2, 2}, {21, 2}, {23, 0}},
        {{23, 4}, {24, 4}, {25, 7}, {25, 16}, {24, 19}, {21, 21}});
    // Down and left: bottom-edge test "Left", left-edge test "Bottom".
    add(-2, 3, {{4, 24}, {7, 25}, {16, 25}, {19, 24}, {20, 21}, {3, 21}, {4, 23}},
        {{0, 4}, {-1, 7}, {-1, 16}, {0, 19}, {2, 2}, {2, 21}});
    // Up and left: top-edge test "Left", left-edge test "Top".
    // (4, 0) and (2, 2) of the left-edge test lie on probes of the top-edge test, which come first.
    add(-2, -3, {{4, 0}, {7, -1}, {16, -1}, {19, 0}, {2, 2}, {21, 2}},
        {{0, 4}, {-1, 7}, {-1, 16}, {0, 19}, {2, 21}});
    return rows;
}

class ProbeTest : public CourtTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, ASolidPixelInTheOpenFieldReversesItsComponentAndScoresNothing)
{
    const ProbeCase c = GetParam();
    SCOPED_TRACE(describe(c));
    court.DrawBricks(-1); // no wall
    const int x = 400, y = 480;
    court.Paint(QRect(x + c.dx + c.probe.x, y + c.dy + c.probe.y, 1, 1), kBlack);
    court.SetBall(x, y, c.dx, c.dy);
    court.MoveBall(10);
    const int dx = c.reversesDy ? c.dx : -c.dx;
    const int dy = c.reversesDy ? -c.dy : c.dy;
    EXPECT_EQ(court.Dx(), dx);
    EXPECT_EQ(court.Dy(), dy);
    EXPECT_EQ(court.Ball(), QPoint(x + dx, y + dy));
    EXPECT_EQ(court.Score(), 0);
    EXPECT_EQ(court.Smashed(), 0);
    EXPECT_EQ(court.BrickPasses(), 1);
}

TEST_P(ProbeTest, ABrickUnderTheProbeIsSmashedAndScoredOnce)
{
    const ProbeCase c = GetParam();
    SCOPED_TRACE(describe(c));
    court.DrawBricks(-1);
    // One brick in the cell (column 6, row 4: x 362..421, y 272..309) where the probe lands.
    const int cellLeft = 362, cellTop = 272;
    const int px = cellLeft + 30, py = cellTop + 19;
    const int x = px - c.dx - c.probe.x, y = py - c.dy - c.probe.y;
    court.Paint(QRect(px, py, 1, 1), kBlack);
    court.SetBall(x, y, c.dx, c.dy);
    court.MoveBall(15);
    EXPECT_EQ(court.Dx(), c.reversesDy ? c.dx : -c.dx);
    EXPECT_EQ(court.Dy(), c.reversesDy ? -c.dy : c.dy);
    EXPECT_EQ(court.Score(), 15);
    EXPECT_EQ(court.Smashed(), 1);
    EXPECT_TRUE(cellIsWhite(court, 6, 4));
    EXPECT_EQ(court.BrickPasses(), 2); // the pass after a smash finds nothing
}

INSTANTIATE_TEST_SUITE_P(EdgeTests, ProbeTest, ::testing::ValuesIn(probeTable()));

TEST_F(CourtTest, ABrickIsSmashedOnceAndScoredOnceWhenTwoProbesReachIt)
{
    court.DrawBricks(0);
    // Straight up under column 7 of row 3 (x 422..481, bottom at y 271): the top-edge probes (4, 0),
    // (7, -1), (16, -1), (19, 0) all reach the same brick.
    court.SetBall(440, 274, 0, -3);
    court.MoveBall(10);
    EXPECT_EQ(court.Score(), 10);
    EXPECT_EQ(court.Smashed(), 1);
    EXPECT_TRUE(cellIsWhite(court, 7, 3));
    EXPECT_EQ(court.Dy(), 3);
    EXPECT_EQ(court.WallBricks(), 60);
}

TEST_F(CourtTest, WallsReflectTheBallWithoutSmashingAnything)
{
    struct Case {
        const char* name;
        int x, y, dx, dy;
        int wantDx, wantDy;
    };
    const Case cases[] = {
        {"ceiling at y 2", 400, 2, 1, -3, 1, 3},
        {"ceiling through the top probes", 400, 4, 1, -3, 1, 3},
        {"ceiling from above the picture's edge", 400, 3, 1, -5, 1, 5},
        {"right wall", 872, 300, 3, 2, -3, 2},
        {"left wall", 5, 300, -2, 2, 2, 2},
        {"top-left corner", 2, 2, -3, -3, 3, 3},
        {"top-right corner", 874, 3, 4, -5, -4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        court.DrawBricks(0);
        court.SetBall(c.x, c.y, c.dx, c.dy);
        court.MoveBall(10);
        EXPECT_EQ(court.Dx(), c.wantDx);
        EXPECT_EQ(court.Dy(), c.wantDy);
        // Nothing outside the brick area is a brick: no score, no count, every brick still stands.
        EXPECT_EQ(court.Score(), 0);
        EXPECT_EQ(court.Smashed(), 0);
        EXPECT_LE(court.BrickPasses(), 1);
        int standing = 0;
        for (int i = 0; i < 60; ++i)
            standing += cellIsWhite(court, i % 15, i / 15) ? 0 : 1;
        EXPECT_EQ(standing, 60);
        EXPECT_GE(court.Ball().x(), 2);
        EXPECT_LE(court.Ball().x(), 874);
    }
}

TEST_F(CourtTest, ThePassesOfAFrameEndAmongMoreBricks)
{
    // A ball wedged between solid blocks on every side: every pass reverses something, but only a
    // smashed brick makes another pass, and each smash clears a cell.
    court.DrawBricks(0);
    court.Paint(QRect(300, 440, 80, 80), kBlack); // below the wall: solid but no brick
    court.SetBall(330, 470, 3, 3);
    court.MoveBall(10);
    EXPECT_EQ(court.BrickPasses(), 1);
    EXPECT_EQ(court.Score(), 0);

    court.SetBall(100, 150, 3, -3); // inside the wall
    court.MoveBall(10);
    EXPECT_GT(court.Smashed(), 0);
    EXPECT_LE(court.BrickPasses(), TennisCourt::kMaxBrickPasses);
    EXPECT_EQ(court.Score(), 10 * court.Smashed());
}

// ---- the bat

struct BatCase {
    const char* name;
    int ballX, dx, batMove;
    int wantDx, wantDy;
};

TEST_F(CourtTest, TheBatsTopReturnsTheBallWithHalfTheBatsMovement)
{
    const BatCase cases[] = {
        {"still bat", 440, 2, 0, 2, -3},
        {"moving right", 440, 2, 6, 5, -3},
        {"moving left truncates toward zero", 440, 2, -7, -1, -3},
        {"limited to 8", 440, 7, 10, 8, -3},
        {"limited to -8", 440, -7, -9, -8, -3},
    };
    for (const BatCase& c : cases) {
        SCOPED_TRACE(c.name);
        court.DrawBricks(0);
        court.SetBat(371, 0);
        court.Frame(0, 0, false, 10); // draws the bat at 371
        court.SetBat(371, c.batMove);
        court.SetBall(c.ballX, 618, c.dx, 3);
        court.MoveBall(10);
        EXPECT_EQ(court.Dx(), c.wantDx);
        EXPECT_EQ(court.Dy(), c.wantDy);
        EXPECT_EQ(court.Ball(), QPoint(c.ballX + c.wantDx, 618 + c.wantDy));
        EXPECT_EQ(court.WallBricks(), 60); // the wall is not cleared: no new wall
        EXPECT_EQ(court.Lives(), 2);
    }
}

TEST_F(CourtTest, TheBatsSideTakesThePushAndTheBatGoesBack)
{
    const BatCase cases[] = {
        // Ball right of the bat (371..530), moving left onto it while the bat moved right.
        {"against the push", 532, -2, 5, 7, 3},
        {"still bat", 532, -2, 0, 2, 3},
        // Ball left of the bat, moving right onto it while the bat moved right too.
        {"with the push", 344, 3, 4, 7, 3},
        {"limited to 8", 341, 6, 6, 8, 3},
    };
    for (const BatCase& c : cases) {
        SCOPED_TRACE(c.name);
        TennisCourt court(clock);
        court.SetBat(371, 0);
        court.Frame(0, 0, false, 10);
        court.SetBat(371, c.batMove);
        court.SetBall(c.ballX, 630, c.dx, 3);
        court.MoveBall(10);
        EXPECT_EQ(court.Dx(), c.wantDx);
        EXPECT_EQ(court.Dy(), c.wantDy); // unchanged
        EXPECT_EQ(court.BatX(), 371 - c.batMove);
        EXPECT_EQ(court.BatMove(), 0);
        EXPECT_NE(at(court, 371 - c.batMove + 80, 660), kWhite); // redrawn there
    }
}

TEST_F(CourtTest, ABallPastTheBatFallsThrough)
{
    court.SetBat(100, 0);
    court.Frame(-150, 0, false, 10);
    court.SetBall(600, 618, 1, 3);
    court.MoveBall(10);
    EXPECT_EQ(court.Dy(), 3);
    EXPECT_EQ(court.Ball(), QPoint(601, 621));
}

TEST_F(CourtTest, AClearedWallBringsANewWallAFasterBallAndAnExtraBall)
{
    struct Case {
        const char* name;
        int speed, dy, wantDy, randomValue, wantBricks;
    };
    const Case cases[] = {
        {"slow gets faster", 1, 3, -4, 0, 72},
        {"already at 5 stays", 0, 5, -5, 1, 60},
        {"pattern 3", 1, 4, -5, 2, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRandom random({c.randomValue});
        ScopedRandomSource scoped(random);
        court.Restart();
        court.ApplySettings(0, c.speed);
        court.Frame(0, 0, false, 10);
        // Smash every brick of the wall through the probes: a ball flying up under each column.
        for (int column = 0; column < 15; ++column)
            for (int row = 3; row >= 0; --row) {
                court.SetBall(2 + 60 * column + 18, 120 + 38 * row + 38 + 2, 0, -3);
                court.MoveBall(10);
            }
        ASSERT_EQ(court.Smashed(), 60);
        ASSERT_EQ(court.Score(), 600);
        court.SetBall(440, 619 - c.dy, 0, c.dy); // the next place touches only the bat's top
        court.MoveBall(10);
        EXPECT_EQ(court.Dy(), c.wantDy);
        EXPECT_EQ(court.Smashed(), 0);
        EXPECT_EQ(court.WallBricks(), c.wantBricks);
        EXPECT_EQ(court.Lives(), 3);
        EXPECT_EQ(random.requests, std::vector<int>{3});
    }
}

TEST_F(CourtTest, TheGameCountsItsBricksOverEveryWallTheWallOnlyItsOwn)
{
    ScriptedRandom random({0}); // the next wall: pattern 1
    ScopedRandomSource scoped(random);
    court.Restart();
    court.Frame(0, 0, false, 10);
    for (int column = 0; column < 15; ++column)
        for (int row = 3; row >= 0; --row) {
            court.SetBall(2 + 60 * column + 18, 120 + 38 * row + 38 + 2, 0, -3);
            court.MoveBall(10);
        }
    court.SetBall(440, 616, 0, 3); // back on the bat: the cleared wall is replaced
    court.MoveBall(10);
    ASSERT_EQ(court.WallBricks(), 72);
    court.SetBall(2 + 60 * 1 + 18, 120 + 38 * 7 + 38 + 2, 0, -3); // under the lowest brick of column 1
    court.MoveBall(10);
    EXPECT_EQ(court.Smashed(), 1);
    EXPECT_EQ(court.SmashedInGame(), 61);
    court.Restart();
    EXPECT_EQ(court.Smashed(), 0);
    EXPECT_EQ(court.SmashedInGame(), 0);
}

TEST_F(CourtTest, LostBallsServeAgainAndTheThirdEndsTheGame)
{
    struct Case {
        int lives;
        bool over;
    };
    for (const Case& c : {Case{2, false}, Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.lives);
        court.Restart();
        court.SetServing(false);
        court.SetLives(c.lives);
        court.SetBall(600, 679, 0, 3); // nothing below: the bat is elsewhere
        court.MoveBall(10);
        EXPECT_EQ(court.Lives(), c.lives - 1);
        EXPECT_TRUE(court.IsServing());
        EXPECT_EQ(court.IsOver(), c.over);
    }
    // At 680 exactly the ball is still in play.
    court.Restart();
    court.SetServing(false);
    court.SetBall(600, 677, 0, 3);
    court.MoveBall(10);
    EXPECT_EQ(court.Lives(), 2);
    EXPECT_FALSE(court.IsServing());
}

TEST_F(CourtTest, RestartAndSettingsPlaceBallAndBat)
{
    court.SetBall(500, 300, 5, 4);
    court.SetLives(-1);
    court.Restart();
    EXPECT_EQ(court.Ball(), QPoint(415, 618));
    EXPECT_EQ(court.Dx(), 2);
    EXPECT_EQ(court.Dy(), -3);
    EXPECT_EQ(court.Lives(), 2);
    EXPECT_TRUE(court.IsServing());
    EXPECT_FALSE(court.IsOver());
    EXPECT_EQ(court.WallBricks(), 60);

    struct Case {
        const char* name;
        int batX, size;
        int wantX, wantWidth;
    };
    const Case cases[] = {
        {"large near the right edge", 700, 0, 574, 160},
        {"small near the right edge", 700, 1, 638, 96},
        {"any other size is small", 300, 7, 300, 96},
        {"large in the middle", 300, 0, 300, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        court.SetBat(c.batX, 0);
        court.ApplySettings(c.size, 1);
        EXPECT_EQ(court.BatX(), c.wantX);
        EXPECT_EQ(court.BatWidth(), c.wantWidth);
        EXPECT_NE(at(court, c.wantX + 2, 645), kWhite);
    }
}

TEST_F(CourtTest, RestartLeavesTheNewWallWholeWhereverTheBallWas)
{
    // The wall area of a court that only drew wall 0.
    TennisCourt fresh{clock};
    fresh.DrawBricks(0);
    const QRect wall(TennisCourt::kGridLeft, TennisCourt::kGridTop, TennisCourt::kGridRight - TennisCourt::kGridLeft,
                     TennisCourt::kWallBottom - TennisCourt::kGridTop);
    const QImage expected = fresh.Picture().copy(wall);

    struct Case {
        const char* what;
        QPoint ball;
    };
    const Case cases[] = {
        {"inside a brick", {100, 150}},
        {"across four bricks", {50, 147}},
        {"in the wall's top left corner", {2, 120}},
        {"across the wall's lower edge", {400, 260}},
        {"below the wall", {500, 400}},
        {"above the wall", {300, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        court.DrawBricks(2); // another wall first: the restart draws wall 0 anew
        court.SetBall(c.ball.x(), c.ball.y(), 3, -3);
        court.Restart();
        EXPECT_EQ(court.WallBricks(), 60);
        const QImage shown = court.Picture().copy(wall);
        int holes = 0;
        for (int y = 0; y < wall.height(); ++y)
            for (int x = 0; x < wall.width(); ++x)
                holes += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(holes, 0);
    }
}

TEST(TennisPoints, PerBlockFromTheChoicesTheCaptionAndTheCard)
{
    EXPECT_EQ(TennisCourt::PointsFor(0, 1), 10);
    EXPECT_EQ(TennisCourt::PointsFor(0, 0), 15);
    EXPECT_EQ(TennisCourt::PointsFor(1, 1), 15);
    EXPECT_EQ(TennisCourt::PointsFor(1, 0), 20);

    struct Caption {
        const char* text;
        int points;
    };
    for (const Caption& c : {Caption{"10", 10}, Caption{"20", 20}, Caption{"", 10}, Caption{"abc", 10},
                             Caption{"1.5", 10}, Caption{"99999999999", 10}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TennisCourt::PointsFromCaption(QString::fromLatin1(c.text)), c.points);
    }

    struct Card {
        std::int32_t value;
        int choice;
    };
    for (const Card& c : {Card{0, 0}, Card{1, 1}, Card{2, 1}, Card{-1, 1}, Card{INT_MAX, 1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TennisCourt::CardChoice(c.value), c.choice);
    }
}

} // namespace
