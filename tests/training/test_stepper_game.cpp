// The Stepper rules without a window: the corner limits (inclusive), the star and marker places, the
// drawing of a new corner, scoring only on the target corner, the first target at the first running
// step, and the clock that ends the game at the first update at or after 60 seconds.
#include "tests/support/ScriptedRandom.h"

#include "port/Random.h"
#include "training/StepperGame.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testsupport;

namespace {

TEST(StepperCorners, LimitsAreInclusiveOnBothAxes)
{
    struct Case {
        const char* what;
        int corner, x, y;
        bool reached;
    };
    const Case cases[] = {
        {"front left on both limits", 0, -85, 85, true},
        {"front left one short on x", 0, -84, 200, false},
        {"front left one short on y", 0, -200, 84, false},
        {"front left on the y limit", 0, -200, 85, true},
        {"front right on both limits", 1, 85, 85, true},
        {"front right one short on x", 1, 84, 85, false},
        {"back left on both limits", 2, -85, -85, true},
        {"back left one short on y", 2, -85, -84, false},
        {"back right on both limits", 3, 85, -85, true},
        {"back right far out", 3, 300, -300, true},
        {"back right seen from the front", 3, 85, 85, false},
        {"the centre is no corner", 0, 0, 0, false},
        {"no target", StepperGame::kNoTarget, -200, 200, false},
        {"not a corner", 4, 200, -200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StepperGame::Reached(c.corner, c.x, c.y), c.reached);
    }
}

TEST(StepperCorners, StarAndMarkerPlaces)
{
    EXPECT_EQ(StepperGame::StarPosition(0), QPoint(321, 259));
    EXPECT_EQ(StepperGame::StarPosition(1), QPoint(601, 259));
    EXPECT_EQ(StepperGame::StarPosition(2), QPoint(321, 562));
    EXPECT_EQ(StepperGame::StarPosition(3), QPoint(601, 562));

    // At (0, 0) the marker's left edge stands 18 pixels left of the platform picture's centre and its
    // top edge on the centre line (96 + 420 = 516, 115 + 326 = 441).
    EXPECT_EQ(StepperGame::MarkerPosition(0, 0), QPoint(516 - 18, 441));
    // One millimetre is one pixel; forward (positive y) is up.
    EXPECT_EQ(StepperGame::MarkerPosition(100, 50), QPoint(516 - 18 + 100, 441 - 50));
    EXPECT_EQ(StepperGame::MarkerPosition(-85, -85), QPoint(516 - 18 - 85, 441 + 85));
}

// The scan loop hands on any centre of pressure that fits 32 bits; a parameter block with odd gains and
// offsets gives positions near its ends. The marker then stands far outside the window on the side of
// the lean (its box still fits 32 bits), never wrapped round to the other side.
TEST(StepperCorners, MarkerOfAPositionNearThe32BitEndsStaysOnItsSide)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kFarthest = kMax - StepperGame::kMarkerSize; // the marker's box still fits
    struct Case {
        const char* what;
        int x, y;
        QPoint marker;
    };
    const Case cases[] = {
        {"far right (the largest float below 2^31)", 2147483520, 0, QPoint(kFarthest, 441)},
        {"far right (the largest int)", kMax, 0, QPoint(kFarthest, 441)},
        {"far back (-2^31)", 0, kMin, QPoint(498, kFarthest)},
        {"far back (the next float)", 0, -2147483520, QPoint(498, kFarthest)},
        {"far left and forward stay exact", kMin, kMax, QPoint(kMin + 498, 441 - kMax)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StepperGame::MarkerPosition(c.x, c.y), c.marker);
    }
}

TEST(StepperCorners, ANewCornerAlwaysDiffersFromThePrevious)
{
    ScriptedRandom scripted({2, 2, 2, 1});
    EXPECT_EQ(StepperGame::DrawCorner(2, scripted), 1);
    EXPECT_EQ(scripted.requests, (std::vector<int>{4, 4, 4, 4}));
    scripted.setScript({3});
    EXPECT_EQ(StepperGame::DrawCorner(StepperGame::kNoTarget, scripted), 3); // any corner for -1

    port::EngineRandom engine(12345);
    int seen[4] = {};
    for (int i = 0; i < 400; ++i) {
        const int previous = i % 4;
        const int next = StepperGame::DrawCorner(previous, engine);
        ASSERT_NE(next, previous);
        ASSERT_GE(next, 0);
        ASSERT_LT(next, 4);
        ++seen[next];
    }
    for (int n : seen)
        EXPECT_GT(n, 0);
}

class StepperGameTest : public ::testing::Test {
protected:
    StepperGame::Step step(std::uint32_t t, int x, int y, bool running = true)
    {
        return game.Sample(t, x, y, running, random, stamp);
    }

    StepperGame game;
    ScriptedRandom random{{0}};
    std::uint32_t stamp = 0;
};

TEST_F(StepperGameTest, BeforeTheGameOnlyTheMarkerMoves)
{
    const auto s = step(5000, -200, 200, false);
    EXPECT_EQ(s.marker, StepperGame::MarkerPosition(-200, 200));
    EXPECT_FALSE(s.scored);
    EXPECT_FALSE(s.targetMoved);
    EXPECT_FALSE(s.clock.tick);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(game.Target(), StepperGame::kNoTarget);
    EXPECT_TRUE(game.FirstTargetPending());
    EXPECT_EQ(game.LastPosition(), QPoint(-200, 200));
    EXPECT_TRUE(random.requests.empty());
}

TEST_F(StepperGameTest, TheFirstTargetComesAtTheFirstRunningStepAndDoesNotScoreAtOnce)
{
    random.setScript({0, 3});
    // Standing in corner 0 already: the first target is drawn after the corners were checked.
    auto s = step(20, -150, 150);
    EXPECT_TRUE(s.targetMoved);
    EXPECT_FALSE(s.scored);
    EXPECT_EQ(game.Target(), 0);
    EXPECT_FALSE(game.FirstTargetPending());

    // The next step scores it, and the new target is another corner.
    s = step(40, -150, 150);
    EXPECT_TRUE(s.scored);
    EXPECT_TRUE(s.targetMoved);
    EXPECT_EQ(game.Points(), 1);
    EXPECT_EQ(game.Target(), 3);
    EXPECT_EQ(game.PointsText(), "1");
}

TEST_F(StepperGameTest, HoldingACornerThatIsNotTheTargetScoresNothing)
{
    random.setScript({1});
    step(20, 0, 0);
    ASSERT_EQ(game.Target(), 1);
    for (std::uint32_t t = 40; t < 2000; t += 40) {
        const auto s = step(t, -150, -150); // corner 2
        EXPECT_FALSE(s.scored);
        EXPECT_FALSE(s.targetMoved);
    }
    EXPECT_EQ(game.Points(), 0);
    EXPECT_EQ(game.Target(), 1);
}

TEST_F(StepperGameTest, ClockTicksOnWholeSecondsAndEndsAtTheFirstUpdateAtOrAfterSixty)
{
    struct Case {
        std::uint32_t stamp, t;
        bool tick;
        const char* text;
        std::uint32_t newStamp;
        bool finished;
    };
    const Case cases[] = {
        {0, 999, false, "", 0, false},
        {0, 1000, true, "00:01", 1000, false},
        {1000, 1999, false, "", 1000, false},
        {58000, 59980, true, "00:59", 59000, false},
        {59000, 59999, false, "", 59000, false},
        {59000, 60000, true, "01:00", 60000, true},
        {59000, 60720, true, "01:00", 60000, true}, // steps are 40 ms apart at best: the first after 60 s
        {60000, 60500, false, "", 60000, false},    // below a second since the stamp: no update, no end
        {70000, 500, true, "00:00", 0, false},      // a restarted measurement ticks at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        StepperGame g;
        std::uint32_t stampNow = c.stamp;
        const auto s = g.Sample(c.t, 0, 0, true, random, stampNow);
        EXPECT_EQ(s.clock.tick, c.tick);
        if (c.tick) {
            EXPECT_EQ(s.clock.text, c.text);
        }
        EXPECT_EQ(stampNow, c.newStamp);
        EXPECT_EQ(s.finished, c.finished);
        EXPECT_EQ(g.Finished(), c.finished);
    }
}

TEST_F(StepperGameTest, ResetReturnsToTheStartState)
{
    random.setScript({2, 0});
    step(20, 0, 0);
    step(40, -100, -100);
    step(60000, 0, 0);
    ASSERT_EQ(game.Points(), 1);
    ASSERT_TRUE(game.Finished());
    game.Reset();
    EXPECT_EQ(game.Points(), 0);
    EXPECT_EQ(game.Target(), StepperGame::kNoTarget);
    EXPECT_TRUE(game.FirstTargetPending());
    EXPECT_FALSE(game.Finished());
    EXPECT_EQ(game.PointsText(), "0");
}

} // namespace
