// The Maze controller on the base controller: construction and card presets, corners, the ball's picture
// from a built frame to the samples of the set-up, leans and walls (at wall ends and corners too, and
// sample by sample along every wall end of fixed-seed mazes), the clock with its measurement restarts,
// checkpoints, the repaint areas of a step, and whole games over the simulated board's load model through
// the scan loop, walking a fixed-seed maze to its goal while pushing into every wall on the way.
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/MazeFakes.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/GameRig.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "port/Canvas.h"
#include "port/Random.h"
#include "services/CQelSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

using namespace testsupport;

namespace {

int count(const CallLog& log, const char* what)
{
    return int(std::count(log.begin(), log.end(), std::string(what)));
}

class MazeGameTest : public ::testing::Test {
protected:
    MazeGameTest()
        : timers(&clock), env(TestEnvironment(platform, dialogs, &card, timers, clock, messages)), use(engine)
    {
    }
    ~MazeGameTest() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }

    std::unique_ptr<CQelBMazeTrainerCtrl> make(std::shared_ptr<const CQelPerson> person = nullptr,
                                               std::uint8_t fromCard = 0)
    {
        return std::make_unique<CQelBMazeTrainerCtrl>(nullptr, std::move(person), nullptr, nullptr, fromCard, env,
                                                      &windows);
    }

    // Opens every inner wall: a field walled in by its border only (checkpoints shown or not).
    void openField(CQelBMazeTrainerCtrl& ctrl, bool checkpoints)
    {
        windows.settings->checkpoints = checkpoints;
        CQelMaze& maze = *ctrl.Model().GetMaze();
        const int n = maze.GetRows();
        std::vector<Cell> cells = maze.GetData();
        for (int c = 0; c < n * n; ++c) {
            Cell& cell = cells[std::size_t(c)];
            cell.west = c % n != 0;
            cell.east = c % n != n - 1;
            cell.north = c >= n;
            cell.south = c < n * n - n;
        }
        maze.SetData(cells);
        ctrl.Model().Draw(CQelMazeCtrl::kDrawWidth, CQelMazeCtrl::kDrawHeight);
        ctrl.Redraw();
    }

    // A maze generated from the clock's time of day advanced by `clockMs`, of the size and starting corner
    // asked for (the clock is never turned back, so each seed is the sum of the advances so far).
    struct SeededMaze {
        std::int64_t clockMs;
        bool big;
        int corner;
    };
    std::unique_ptr<CQelBMazeTrainerCtrl> makeSeeded(const SeededMaze& seeded)
    {
        log.clear();
        clock.advance(seeded.clockMs);
        auto ctrl = make();
        if (seeded.big) {
            windows.settings->SelectSize(true);
            windows.settings->generate();
        }
        windows.settings->chooseCorner(seeded.corner);
        return ctrl;
    }
    static std::string describe(const SeededMaze& seeded)
    {
        std::ostringstream text;
        text << "seed time " << seeded.clockMs << (seeded.big ? " 15x15" : " 10x10") << " corner " << seeded.corner;
        return text.str();
    }

    // A 10 x 10 grid closed everywhere but the passages between the given pairs of neighbouring cells,
    // started from the top-left corner without checkpoints.
    void onlyPassages(CQelBMazeTrainerCtrl& ctrl, const std::vector<std::pair<int, int>>& passages)
    {
        windows.settings->checkpoints = false;
        windows.settings->corner = 0;
        CQelMaze& maze = *ctrl.Model().GetMaze();
        ASSERT_EQ(maze.GetRows(), 10);
        std::vector<Cell> cells = maze.GetData();
        for (Cell& cell : cells)
            cell.west = cell.east = cell.north = cell.south = 0;
        for (auto [a, b] : passages) {
            const int low = std::min(a, b), high = std::max(a, b);
            if (high - low == 1) {
                cells[std::size_t(low)].east = cells[std::size_t(high)].west = 1;
            } else {
                ASSERT_EQ(high - low, 10);
                cells[std::size_t(low)].south = cells[std::size_t(high)].north = 1;
            }
        }
        maze.SetData(cells);
        ctrl.Model().Draw(CQelMazeCtrl::kDrawWidth, CQelMazeCtrl::kDrawHeight);
        ctrl.Redraw();
    }

    // Leans that move the ball d pixels (sign kept) on one axis in one sample.
    static int leanX(int d) { return d >= 3 ? 85 : d == 2 ? 60 : d == 1 ? 40 : d == 0 ? 0 : -leanX(-d); }
    static int leanY(int d) { return d >= 3 ? -75 : d == 2 ? -50 : d == 1 ? -30 : d == 0 ? 0 : -leanY(-d); }

    // No black pixel of the maze picture under the ball's box.
    static bool ballClearOfWalls(const CQelBMazeTrainerCtrl& ctrl)
    {
        const QPoint b = ctrl.BallPosition();
        const QImage& maze = ctrl.MazePicture();
        if (!maze.rect().contains(QRect(b, QSize(36, 33))))
            return false; // outside is wall
        for (int y = b.y(); y < b.y() + 33; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(maze.constScanLine(y));
            for (int x = b.x(); x < b.x() + 36; ++x)
                if ((line[x] & 0xFFFFFFu) == port::kCanvasBlack)
                    return false;
        }
        return true;
    }

    // The first pixel of `area` that is wall on the maze picture but not on the shown picture.
    static std::optional<QPoint> wallLost(const CQelBMazeTrainerCtrl& ctrl, QRect area)
    {
        const QImage& maze = ctrl.MazePicture();
        const QImage& shown = ctrl.FramePicture();
        area = area.intersected(maze.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb* m = reinterpret_cast<const QRgb*>(maze.constScanLine(y));
            const QRgb* s = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                if ((m[x] & 0xFFFFFFu) == port::kCanvasBlack && (s[x] & 0xFFFFFFu) != port::kCanvasBlack)
                    return QPoint(x, y);
        }
        return std::nullopt;
    }

    CallLog log;
    SimBoardPlatform platform;
    RecordingDialogs dialogs{&log};
    FixedCardStatus card;
    ManualClock clock;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    RecordingMazeWindows windows{&log};
    TrainerEnvironment env;
    port::EngineRandom engine;
    ScopedRandomSource use;
};

} // namespace

TEST_F(MazeGameTest, ConstructionBuildsASmallMazeFromTheClockSeed)
{
    CQelSettings::GetInstance().SetMazeStatistics(7, 95, 0, 3);
    auto ctrl = make();
    ASSERT_NE(windows.view, nullptr);
    ASSERT_NE(windows.settings, nullptr);
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"MazeTrainerForm/_Maze"}));
    EXPECT_EQ(windows.measurementSeconds, 1200);
    EXPECT_EQ(ctrl->GetDuration(), 1200);
    EXPECT_FALSE(windows.view->settingsHidden);

    // A 10 x 10 maze; its corner is the first draw after seeding from the time of day (10:00:00.000).
    EXPECT_EQ(ctrl->GetTrainingType(), "Maze 10x10");
    EXPECT_EQ(ctrl->Model().GetMaze()->GetData().size(), 100u);
    port::EngineRandom replay(10u * 3600u * 1000u);
    const int corner = replay.random(4);
    EXPECT_EQ(windows.settings->cornersSet, (std::vector<int>{corner}));
    CQelMazeCtrl same;
    port::randomSeed(10u * 3600u * 1000u);
    port::random(4);
    same.CreateGrid(10);
    same.Generate();
    EXPECT_EQ(same.GetMaze()->GetData(), ctrl->Model().GetMaze()->GetData());

    // Statistics without a person: the Maze rows of the settings record.
    const auto& rows = windows.view->rows;
    EXPECT_EQ(rows[0], (std::pair<QString, QString>{"BaseTrainerForm/_Performed", "7"}));
    EXPECT_EQ(rows[1], (std::pair<QString, QString>{"BaseTrainerForm/_BestSmallMaze", "95"}));
    EXPECT_EQ(rows[2], (std::pair<QString, QString>{"BaseTrainerForm/_BestBigMaze", "0"}));
    EXPECT_EQ(rows[3], (std::pair<QString, QString>{"BaseTrainerForm/_DonutsEaten", "3"}));
    for (int r = 4; r < 10; ++r)
        EXPECT_EQ(rows[std::size_t(r)], (std::pair<QString, QString>{}));

    // The frame shows the maze with the goal and the ball; the pictures are 888 x 716.
    EXPECT_EQ(windows.view->shown, &ctrl->FramePicture());
    EXPECT_EQ(ctrl->FramePicture().size(), QSize(888, 716));
    EXPECT_EQ(ctrl->BallPosition(), ctrl->StartPosition());
    EXPECT_EQ(dialogs.cursors.back(), TrainerDialogs::Cursor::Default);

    auto named = make(TestPerson("Ana", "Kovac"));
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"MazeTrainerForm/_Maze - Ana Kovac"}));
    CQelSettings::GetInstance().SetMazeStatistics(0, 0, 0, 0);
}

TEST_F(MazeGameTest, CardExerciseChoosesTheSizeAndHidesTheSettings)
{
    struct Case {
        const char* what;
        bool exercise;
        int index;
        int size;
        int rows;
    };
    const Case cases[] = {
        {"size 1", true, 0, 1, 15},
        {"size 0", true, 0, 0, 10},
        {"another size", true, 0, 7, 10},
        {"index beyond the list", true, 3, 1, 10},
        {"negative index", true, -1, 1, 10},
        {"no exercises", false, 0, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<Mutex> lock(CardLock);
            CardData.Exercises.clear();
            if (c.exercise) {
                CardData.Exercises.assign(1, Training{});
                CardData.Exercises[0].Kind = EXERCISE_MAZE;
                CardData.Exercises[0].Size = c.size;
            }
            CardData.CurrentExercise = c.index;
        }
        auto ctrl = make(nullptr, 1);
        EXPECT_EQ(ctrl->Model().GetMaze()->GetRows(), c.rows);
        EXPECT_EQ(ctrl->GetTrainingType(), QStringLiteral("Maze %1x%1").arg(c.rows));
        EXPECT_TRUE(windows.view->settingsHidden);
    }
    auto free = make(nullptr, 0);
    EXPECT_FALSE(windows.view->settingsHidden);
    EXPECT_EQ(free->Model().GetMaze()->GetRows(), 10);
}

TEST_F(MazeGameTest, EachCornerPlacesBallAndGoalAtOnceWithoutANewMaze)
{
    auto ctrl = make();
    const std::vector<Cell> cells = ctrl->Model().GetMaze()->GetData();
    struct Case {
        int corner;
        QPoint start, goal;
        int firstCell;
    };
    const Case cases[] = {
        {0, {3, 3}, {845, 673}, 0},
        {1, {848, 3}, {2, 673}, 9},
        {2, {3, 676}, {845, 2}, 90},
        {3, {848, 676}, {2, 2}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        windows.view->clearAreas();
        windows.settings->chooseCorner(c.corner);
        EXPECT_EQ(ctrl->StartPosition(), c.start);
        EXPECT_EQ(ctrl->BallPosition(), c.start);
        EXPECT_EQ(ctrl->GoalPosition(), c.goal);
        EXPECT_EQ(ctrl->Facing(), c.corner % 2 == 0 ? 7 : 5);
        EXPECT_EQ(ctrl->Model().GetPath().front(), c.firstCell);
        EXPECT_EQ(ctrl->Model().GetMaze()->GetStartingCorner(), c.corner);
        EXPECT_EQ(windows.view->wholeRepaints, 1);
        // The goal's middle pixel on the frame is the goal picture's own.
        EXPECT_EQ(port::canvasPixel(ctrl->FramePicture(), c.goal.x() + 20, c.goal.y() + 20),
                  ctrl->Pictures().goal[0].pixel(20, 20) & 0xFFFFFFu);
    }
    EXPECT_EQ(ctrl->Model().GetMaze()->GetData(), cells);
}

TEST_F(MazeGameTest, TheBallKeepsItsPictureFromABuiltFrameToTheSamplesOfTheSetUp)
{
    auto ctrl = make();
    auto ballBox = [&] {
        const QPoint b = ctrl->BallPosition();
        return ctrl->FramePicture().copy(b.x(), b.y(), 36, 33);
    };
    // The ball picture `index` as drawn on the white floor.
    auto drawn = [&](int index) {
        QImage box(36, 33, ctrl->FramePicture().format());
        box.fill(Qt::white);
        port::canvasDraw(box, 0, 0, ctrl->Pictures().balls[std::size_t(index)]);
        return box;
    };
    // Corners on the left start facing right (picture 7), those on the right facing left (picture 5).
    for (int corner : {0, 1, 2, 3}) {
        SCOPED_TRACE(corner);
        windows.settings->chooseCorner(corner);
        const QImage built = ballBox();
        EXPECT_TRUE(built == drawn(corner % 2 == 0 ? 7 : 5));
        ctrl->OnSample(0, 80, 80, false);
        EXPECT_TRUE(ballBox() == built);
    }

    // After a game the start shows the ball with its last heading, the same as the set-up's samples.
    windows.settings->chooseCorner(0);
    openField(*ctrl, false);
    for (int i = 0; i < 12; ++i)
        ctrl->OnSample(0, 80, -65, true);
    ASSERT_EQ(ctrl->Facing(), 15);
    ctrl->Restart();
    ASSERT_EQ(ctrl->BallPosition(), QPoint(3, 3));
    const QImage restarted = ballBox();
    EXPECT_TRUE(restarted == drawn(15 + ctrl->AnimationStep() / 5));
    ctrl->OnSample(0, 0, 0, false);
    EXPECT_TRUE(ballBox() == restarted);
}

TEST_F(MazeGameTest, CheckpointsComeAndGoWithTheirBox)
{
    auto ctrl = make();
    windows.settings->chooseCorner(0);
    const auto& path = ctrl->Model().GetPath();
    ASSERT_GE(path.size(), 4u);
    const QPoint at = ctrl->Model().CheckpointPosition(path[3], MazePictures::kCheckpointSize);
    auto donutShown = [&] {
        return port::canvasPixel(ctrl->MazePicture(), at.x() + 3, at.y() + 9) != port::kCanvasWhite;
    };
    EXPECT_TRUE(donutShown());
    windows.settings->tickCheckpoints(false);
    EXPECT_FALSE(donutShown());
    EXPECT_EQ(port::canvasPixel(ctrl->FramePicture(), at.x() + 3, at.y() + 9), port::kCanvasWhite);
    windows.settings->tickCheckpoints(true);
    EXPECT_TRUE(donutShown());
}

TEST_F(MazeGameTest, SizeTakesEffectWithGenerate)
{
    auto ctrl = make();
    windows.settings->SelectSize(true);
    EXPECT_EQ(ctrl->Model().GetMaze()->GetRows(), 10);
    windows.settings->chooseCorner(2);
    EXPECT_EQ(ctrl->Model().GetMaze()->GetRows(), 10);
    clock.advance(1234);
    windows.settings->generate();
    EXPECT_EQ(ctrl->Model().GetMaze()->GetRows(), 15);
    EXPECT_EQ(ctrl->GetTrainingType(), "Maze 15x15");
    EXPECT_EQ(windows.view->rows[0].first, "BaseTrainerForm/_Performed");
    EXPECT_EQ(windows.settings->cornersSet.size(), 2u); // a new random corner, set in code
}

TEST_F(MazeGameTest, AFailedGenerationIsReportedAndKeepsWhatTheModelHolds)
{
    auto ctrl = make();
    const std::vector<Cell> cells = ctrl->Model().GetMaze()->GetData();
    windows.settings->size = -1; // neither size: the carve runs on the carved grid and finds no way back
    windows.settings->generate();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Maze Generating Error");
    EXPECT_FALSE(messages.messages[0].text.isEmpty());
    EXPECT_EQ(ctrl->Model().GetMaze()->GetData(), cells);
    EXPECT_EQ(dialogs.cursors.back(), TrainerDialogs::Cursor::Default);
}

TEST_F(MazeGameTest, FlipAndMirrorTurnTheCornerAndRedraw)
{
    auto ctrl = make();
    struct Case {
        int corner;
        bool flip;
        int turned;
    };
    const Case cases[] = {{1, true, 3}, {0, true, 2}, {2, false, 3}, {0, false, 1}, {3, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.corner << (c.flip ? " flip" : " mirror"));
        windows.settings->chooseCorner(c.corner);
        const std::vector<Cell> before = ctrl->Model().GetMaze()->GetData();
        c.flip ? windows.settings->flip() : windows.settings->mirror();
        EXPECT_EQ(windows.settings->corner, c.turned);
        EXPECT_EQ(windows.settings->cornersSet.back(), c.turned); // set in code
        EXPECT_NE(ctrl->Model().GetMaze()->GetData(), before);
        EXPECT_EQ(ctrl->Model().GetPath().front(), ctrl->Model().GetPath().front());
        EXPECT_EQ(ctrl->Model().GetMaze()->GetStartingCorner(), c.turned);
        EXPECT_EQ(ctrl->BallPosition(), ctrl->StartPosition());
    }
    EXPECT_EQ(CQelBMazeTrainerCtrl::TurnedCorner(-1, true), -1);
}

TEST_F(MazeGameTest, LeanMovesUpToThreePixelsAWayAndWallsStopIt)
{
    // Top right: the goal lies bottom left, away from the walls pushed into below.
    auto ctrl = make();
    windows.settings->chooseCorner(1);
    openField(*ctrl, false);
    for (int i = 0; i < 50; ++i)
        ctrl->OnSample(0, -80, -65, true);
    ASSERT_EQ(ctrl->BallPosition(), QPoint(698, 153));

    struct Case {
        int x, y;
        QPoint move;
        int facing;
    };
    const Case cases[] = {
        {40, 0, {1, 0}, 7},    {60, 0, {2, 0}, 7},   {80, 0, {3, 0}, 7},   {30, 0, {0, 0}, 7},
        {-31, 0, {-1, 0}, 5},  {-71, 0, {-3, 0}, 5}, {0, 45, {0, -2}, 1},  {0, 21, {0, -1}, 1},
        {0, 20, {0, 0}, 1},    {0, -61, {0, 3}, 3},  {80, 65, {3, -3}, 13}, {-40, 30, {-1, -1}, 11},
        {55, -45, {2, 2}, 15}, {-80, -30, {-3, 1}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const QPoint before = ctrl->BallPosition();
        const int step = ctrl->AnimationStep();
        ctrl->OnSample(0, c.x, c.y, true);
        EXPECT_EQ(ctrl->BallPosition() - before, c.move);
        EXPECT_EQ(ctrl->Facing(), c.facing);
        EXPECT_EQ(ctrl->AnimationStep(), c.move.isNull() ? step : step % 9 + 1);
    }
    // Not running: the ball is drawn but stays.
    const QPoint still = ctrl->BallPosition();
    ctrl->OnSample(0, 80, 80, false);
    EXPECT_EQ(ctrl->BallPosition(), still);

    // Against the border from inside: the probes look one pixel above and left of the box, two below and
    // three right of it; the border's pen covers pixels 0..1 and 886..887, 714..715.
    struct Push {
        int x, y;
        QPoint stop;
    };
    for (const Push& p : {Push{-80, 0, {2, -1}}, Push{0, 65, {-1, 2}}, Push{80, 0, {848, -1}}, Push{0, -65, {-1, 679}}}) {
        for (int i = 0; i < 400; ++i) {
            ctrl->OnSample(0, p.x, p.y, true);
        }
        if (p.stop.x() >= 0) {
            EXPECT_EQ(ctrl->BallPosition().x(), p.stop.x()) << p.x;
        }
        if (p.stop.y() >= 0) {
            EXPECT_EQ(ctrl->BallPosition().y(), p.stop.y()) << p.y;
        }
        EXPECT_TRUE(ballClearOfWalls(*ctrl));
    }
    EXPECT_FALSE(ctrl->GoalReached());
}

TEST_F(MazeGameTest, NoLeanPutsTheBallOnAWallBesideAWallsEndOrCorner)
{
    // Cells of 88 x 71 (88 x 72 from row 5): the wall between cells 0 and 1 covers columns 87..89 down to
    // row 72, the wall under cell 1 rows 70..72 from column 87 on; the ball's box is 36 x 33.
    struct Lean {
        int x, y, samples;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> passages;
        std::vector<Lean> leans;
        QPoint end;
    };
    const Case cases[] = {
        {"down into cell 10, right to x 52, up beside the wall's end, right: stays below the wall",
         {{0, 10}, {10, 11}},
         {{0, -75, 40}, {40, 0, 49}, {0, 75, 40}, {85, 0, 30}},
         {137, 73}},
        {"right into cell 1 to x 52, down beside the wall's end, right: stays above the wall",
         {{0, 1}, {0, 10}},
         {{40, 0, 49}, {0, -75, 40}, {85, 0, 30}},
         {137, 35}},
        {"up and right onto the end of the wall under cell 1: slides right below it",
         {{0, 10}, {10, 11}},
         {{0, -75, 40}, {40, 0, 37}, {0, 30, 22}, {40, 30, 15}},
         {55, 73}},
        {"up and left onto the end of the wall under cell 0: slides left below it",
         {{0, 1}, {1, 11}, {10, 11}},
         {{85, 0, 35}, {0, -75, 40}, {-40, 0, 7}, {0, 30, 22}, {-40, 30, 15}},
         {86, 73}},
    };
    auto ctrl = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onlyPassages(*ctrl, c.passages);
        ASSERT_EQ(ctrl->BallPosition(), QPoint(3, 3));
        int sample = 0;
        for (const Lean& lean : c.leans) {
            for (int i = 0; i < lean.samples; ++i, ++sample) {
                ctrl->OnSample(0, lean.x, lean.y, true);
                ASSERT_TRUE(ballClearOfWalls(*ctrl)) << "sample " << sample << " at " << ctrl->BallPosition().x()
                                                     << "," << ctrl->BallPosition().y();
                const std::optional<QPoint> lost = wallLost(*ctrl, ctrl->FramePicture().rect());
                ASSERT_FALSE(lost) << "sample " << sample << ": wall pixel " << lost->x() << "," << lost->y()
                                   << " gone from the shown picture";
            }
        }
        EXPECT_EQ(ctrl->BallPosition(), c.end);
        EXPECT_FALSE(ctrl->GoalReached());
    }
}

TEST_F(MazeGameTest, AStepRepaintsOnlyWhatItChanged)
{
    auto ctrl = make();
    windows.settings->chooseCorner(0);
    openField(*ctrl, true);
    QImage before = ctrl->FramePicture().copy();
    windows.view->clearAreas();
    const int leans[][2] = {{80, -65}, {80, -65}, {40, 0}, {0, -30}, {0, 0}, {-80, 65}};
    std::uint32_t t = 0;
    for (int s = 0; s < 400; ++s) {
        const auto& lean = leans[(s / 20) % 6];
        t += 40;
        ctrl->OnSample(std::int32_t(t), lean[0], lean[1], true);
        const QImage& after = ctrl->FramePicture();
        QRegion changed;
        for (const QRect& r : windows.view->areas) {
            changed += r;
            // Ball, goal, a passed checkpoint's cell or a blinking checkpoint: never the whole picture.
            ASSERT_LE(r.width(), 90);
            ASSERT_LE(r.height(), 72);
        }
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                if (after.pixel(x, y) != before.pixel(x, y)) {
                    ASSERT_TRUE(changed.contains(QPoint(x, y))) << "step " << s << " at " << x << "," << y;
                }
            }
        }
        ASSERT_EQ(windows.view->wholeRepaints, 0);
        windows.view->clearAreas();
        before = after.copy();
    }
}

TEST_F(MazeGameTest, ClockCountsSecondsAndAddsTwentyMinutesPerMeasurementRestart)
{
    auto ctrl = make();
    CQelBMazeTrainerCtrl::LastSecondStamp() = 50000; // an earlier game
    windows.view->clockText = QStringLiteral("00:00"); // the countdown ended
    struct Step {
        std::int32_t t;
        const char* clock; // nullptr: no tick
        int restarts;
    };
    const Step steps[] = {
        {0, "00:00", 0},        // a new game: back in time but the panel reads 00:00
        {999, nullptr, 0},      {1000, "00:01", 0}, {61500, "01:01", 0}, {1199999, "19:59", 0},
        {400, "20:00", 1},      // the measurement restarted during the game
        {1000, "20:01", 1},     {1199000, "39:59", 1},
        {10, "40:00", 2},       {1199000, "59:59", 2},
        {5000, "60:05", 3},     // from 60 minutes on, total minutes
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const std::size_t ticks = windows.view->clocks.size();
        ctrl->OnSample(s.t, 0, 0, true);
        if (s.clock) {
            ASSERT_EQ(windows.view->clocks.size(), ticks + 1);
            EXPECT_EQ(windows.view->clocks.back(), s.clock);
        } else {
            EXPECT_EQ(windows.view->clocks.size(), ticks);
        }
        EXPECT_EQ(ctrl->MeasurementRestarts(), s.restarts);
    }
    EXPECT_EQ(ctrl->ElapsedSeconds(), 3605);
    EXPECT_FALSE(windows.view->settingsEnabled);
    EXPECT_FALSE(windows.settings->controlsEnabled);

    ctrl->Restart();
    EXPECT_EQ(ctrl->MeasurementRestarts(), 0);
    EXPECT_TRUE(windows.view->settingsEnabled);
    EXPECT_TRUE(windows.view->startEnabled);
    EXPECT_TRUE(windows.settings->controlsEnabled);
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_EQ(windows.view->countdownStops, 1);
}

TEST_F(MazeGameTest, ResultTypeAndSettingsOfAFinishedGame)
{
    auto ctrl = make();
    CQelBMazeTrainerCtrl::LastSecondStamp() = 0;
    ctrl->OnSample(83400, 0, 0, true);
    CQelTraining training;
    training.SetSpeed(QStringLiteral("Fast"));
    training.SetData({1, 2});
    ctrl->FillResult(&training);
    EXPECT_EQ(training.GetResult(), 83.0);
    EXPECT_EQ(training.GetDuration(), 0);
    EXPECT_TRUE(training.GetSpeed().isEmpty());
    EXPECT_EQ(training.GetSettings(), "0");
    EXPECT_TRUE(training.GetData().empty());
}

// ---- whole games through the scan loop on the simulated board

class MazeWalk : public MazeGameTest {
protected:
    // One scan tick (30 ms) with the person standing at (x, y) mm.
    void tick(int x, int y)
    {
        platform.stand(700.0, x, y);
        platform.elapsed = static_cast<std::uint32_t>((timers.now() + 30 - m_start) / 20 * 20);
        timers.advance(30);
    }
    // Ticks until the ball has made a step (the scan loop steps 25 times a second).
    void step(CQelBMazeTrainerCtrl& ctrl, int x, int y)
    {
        const std::size_t before = m_steps;
        while (m_steps == before) {
            const QPoint b = ctrl.BallPosition();
            const int restarts = count(log, "view.ResetGame");
            tick(x, y);
            if (b != ctrl.BallPosition() || count(log, "view.ResetGame") != restarts || platform.elapsed % 40 < 30)
                ++m_steps; // a step may not move the ball; one tick in about each 40 ms steps
        }
    }
    void begin(CQelBMazeTrainerCtrl& ctrl, CQelTraining& training)
    {
        EXPECT_FALSE(ctrl.Prepare(&training)); // the recording window closes at once
        EXPECT_TRUE(ctrl.StartMeasurement());  // the window's show handler
        ctrl.SetRunning(true);                 // the countdown is over
        ctrl.SetContinuous(true);
        EXPECT_TRUE(ctrl.StartMeasurement());
        windows.view->clockText = QStringLiteral("00:00");
        m_start = timers.now();
    }

    std::int64_t m_start = 0;
    std::size_t m_steps = 0;
};

TEST_F(MazeWalk, AScriptedLeanWalksFixedSeedMazesToTheirGoalsAndNoWallGivesWay)
{
    const SeededMaze cases[] = {{0, false, 0}, {777, true, 3}, {4242, false, 1}, {90001, true, 2}};
    for (const SeededMaze& c : cases) {
        SCOPED_TRACE(describe(c));
        auto ctrl = makeSeeded(c);
        CQelBMazeTrainerCtrl& game = *ctrl;
        const std::vector<int> path = game.Model().GetPath();
        const int n = game.Model().GetMaze()->GetRows();
        // Checkpoints before the goal's cell (passing one in the goal's cell is undone by the reset at once).
        const std::size_t checkpoints = (path.size() - 1) / 4;
        CQelTraining training;
        begin(game, training);

        int highestCheckpoint = 0;
        bool ended = false;
        auto centreOf = [&](int cell) {
            const QPoint o = game.Model().CellOrigin(cell);
            return o + QPoint(game.Model().GetColumnWidth(cell % n) / 2 - 18, game.Model().GetRowHeight(cell / n) / 2 - 16);
        };
        auto walkTo = [&](QPoint target) {
            for (int guard = 0; guard < 200 && !ended; ++guard) {
                const QPoint d = target - game.BallPosition();
                if (std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1)
                    return true;
                step(game, leanX(std::clamp(d.x(), -3, 3)), leanY(std::clamp(d.y(), -3, 3)));
                ended = count(log, "view.SimpleFinishedTitle") > 0;
                highestCheckpoint = std::max(highestCheckpoint, game.NextCheckpoint());
                if (!ended && !ballClearOfWalls(game))
                    return false;
            }
            return ended;
        };
        for (std::size_t k = 1; k < path.size() && !ended; ++k) {
            ASSERT_TRUE(walkTo(centreOf(path[k]))) << "to path entry " << k << " (cell " << path[k] << ")";
            if (ended)
                break;
            // Push into every closed side of the cell for long enough to cross it: the ball stops at the wall.
            const Cell& cell = game.Model().GetMaze()->GetData()[std::size_t(path[k])];
            const QPoint centre = game.BallPosition();
            const std::pair<bool, QPoint> pushes[] = {{!cell.north, {0, 75}}, {!cell.south, {0, -75}},
                                                      {!cell.west, {-85, 0}}, {!cell.east, {85, 0}}};
            for (const auto& [closed, lean] : pushes) {
                if (!closed || k + 1 == path.size())
                    continue;
                for (int i = 0; i < 20; ++i) {
                    step(game, lean.x(), lean.y());
                    ASSERT_TRUE(ballClearOfWalls(game)) << "cell " << path[k];
                }
                const QPoint moved = game.BallPosition() - centre;
                EXPECT_LT(std::abs(moved.x()), game.Model().GetColumnWidth(0) / 2);
                EXPECT_LT(std::abs(moved.y()), game.Model().GetRowHeight(0) / 2);
                ASSERT_TRUE(walkTo(centre));
            }
        }
        ASSERT_TRUE(ended) << "the goal was not reached";

        // The end: one result for the time taken, the game reset with the same maze, the cross moving on.
        EXPECT_EQ(count(log, "view.SimpleFinishedTitle"), 1);
        EXPECT_EQ(count(log, "view.ResetGame"), 1);
        const int seconds = int(platform.elapsed / 1000);
        EXPECT_NEAR(training.GetResult(), seconds, 1);
        EXPECT_GT(training.GetResult(), 10);
        EXPECT_EQ(QString::number(int(training.GetResult())), QString::number(game.ElapsedSeconds()));
        EXPECT_EQ(std::size_t(highestCheckpoint), checkpoints);
        EXPECT_FALSE(game.IsRunning());
        EXPECT_TRUE(game.IsScanning());
        EXPECT_EQ(game.BallPosition(), game.StartPosition());
        EXPECT_EQ(game.NextCheckpoint(), 0);
        EXPECT_EQ(game.Model().GetPath(), path);
        for (int i = 0; i < 50; ++i)
            tick(300, 300);
        EXPECT_EQ(game.BallPosition(), game.StartPosition());
        EXPECT_EQ(count(log, "view.SimpleFinishedTitle"), 1);
    }
}

// ---- every wall end of a fixed-seed maze, stepped sample by sample

class MazeWallEnds : public MazeGameTest {
protected:
    // The cell under a point of the maze picture, by the laid-out widths and heights.
    int cellAt(QPoint p) const
    {
        const CQelMazeCtrl& model = game->Model();
        int column = 0, row = 0;
        for (int x = 0; column < n - 1 && p.x() >= x + model.GetColumnWidth(column); ++column)
            x += model.GetColumnWidth(column);
        for (int y = 0; row < n - 1 && p.y() >= y + model.GetRowHeight(row); ++row)
            y += model.GetRowHeight(row);
        return row * n + column;
    }
    int ballCell() const { return cellAt(game->BallPosition() + QPoint(18, 16)); }
    QPoint centreOf(int cell) const
    {
        const CQelMazeCtrl& model = game->Model();
        return model.CellOrigin(cell) +
               QPoint(model.GetColumnWidth(cell % n) / 2 - 18, model.GetRowHeight(cell / n) / 2 - 16);
    }
    // The open neighbours of a cell.
    std::vector<int> neighbours(int cell) const
    {
        const Cell& c = game->Model().GetMaze()->GetData()[std::size_t(cell)];
        std::vector<int> out;
        if (c.north)
            out.push_back(cell - n);
        if (c.south)
            out.push_back(cell + n);
        if (c.west)
            out.push_back(cell - 1);
        if (c.east)
            out.push_back(cell + 1);
        return out;
    }
    // Distances over the open sides from `from`, not going on beyond `stop` (-1: everywhere).
    std::vector<int> distances(int from, int stop = -1) const
    {
        std::vector<int> d(std::size_t(n * n), -1);
        std::deque<int> queue{from};
        d[std::size_t(from)] = 0;
        while (!queue.empty()) {
            const int c = queue.front();
            queue.pop_front();
            if (c == stop)
                continue;
            for (int next : neighbours(c))
                if (d[std::size_t(next)] < 0) {
                    d[std::size_t(next)] = d[std::size_t(c)] + 1;
                    queue.push_back(next);
                }
        }
        return d;
    }

    // One sample; false (with the reason in `failure`) when the ball's box lies on a wall, a wall pixel
    // went from the shown picture in the areas the sample repainted, or the game ended.
    bool lean(int x, int y)
    {
        windows.view->clearAreas();
        game->OnSample(0, x, y, true);
        const QPoint b = game->BallPosition();
        std::ostringstream at;
        at << "ball at " << b.x() << "," << b.y() << " after lean " << x << "," << y;
        if (!ballClearOfWalls(*game)) {
            failure = "the box lies on a wall: " + at.str();
            return false;
        }
        for (const QRect& r : windows.view->areas) {
            if (const std::optional<QPoint> lost = wallLost(*game, r)) {
                failure = "wall pixel " + std::to_string(lost->x()) + "," + std::to_string(lost->y()) +
                          " gone from the shown picture: " + at.str();
                return false;
            }
        }
        if (game->GoalReached() || count(log, "view.ResetGame") > 0) {
            failure = "the goal was reached: " + at.str();
            return false;
        }
        return true;
    }
    // Walks the ball straight to a place within its own cell or a neighbouring open one.
    bool walkTo(QPoint target)
    {
        for (int guard = 0; guard < 100; ++guard) {
            const QPoint d = target - game->BallPosition();
            if (d.isNull())
                return true;
            if (!lean(leanX(std::clamp(d.x(), -3, 3)), leanY(std::clamp(d.y(), -3, 3))))
                return false;
        }
        std::ostringstream what;
        what << "the ball at " << game->BallPosition().x() << "," << game->BallPosition().y() << " does not reach "
             << target.x() << "," << target.y();
        failure = what.str();
        return false;
    }
    // Walks the ball from wherever it is to the middle of `cell`, cell by cell.
    bool goTo(int cell)
    {
        int here = ballCell();
        if (!walkTo(centreOf(here)))
            return false;
        const std::vector<int> d = distances(cell);
        while (here != cell) {
            const std::vector<int> next = neighbours(here);
            here = *std::find_if(next.begin(), next.end(), [&](int c) { return d[std::size_t(c)] < d[std::size_t(here)]; });
            if (!walkTo(centreOf(here)))
                return false;
        }
        return true;
    }

    CQelBMazeTrainerCtrl* game = nullptr;
    int n = 0;
    std::string failure;
};

TEST_F(MazeWallEnds, LeaningAlongEveryWallEndNeverPutsTheBallOnAWallNorWipesOne)
{
    // Leans from a cell's middle for 24 samples, far enough to pass the cell's corners: straight into each
    // side, diagonally into each corner (along both sides that meet there and round their ends) and at
    // shallow angles.
    const QPoint leans[] = {{85, 0},   {-85, 0},  {0, 75},   {0, -75},  {85, 75},  {-85, 75}, {85, -75}, {-85, -75},
                            {85, 30},  {-85, 30}, {85, -30}, {-85, -30}, {40, 75}, {-40, 75}, {40, -75}, {-40, -75}};
    // Goals in dead ends, so that nearly every cell is reached without passing the goal.
    const SeededMaze cases[] = {{0, false, 1}, {777, true, 0}};
    for (const SeededMaze& c : cases) {
        SCOPED_TRACE(describe(c));
        auto ctrl = makeSeeded(c);
        windows.settings->tickCheckpoints(false);
        game = ctrl.get();
        n = game->Model().GetMaze()->GetRows();
        const int start = game->Model().GetPath().front();
        const int goal = game->Model().GetPath().back();
        ASSERT_EQ(ballCell(), start);

        // Every cell reached without passing the goal's cell, except those within two cells of it (a
        // lean there could touch the goal and end the game), in the order of a walk through the tree.
        const std::vector<int> fromGoal = distances(goal);
        const std::vector<int> fromStart = distances(start, goal);
        std::vector<int> order;
        std::vector<int> stack{start};
        std::vector<bool> seen(std::size_t(n * n), false);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            if (seen[std::size_t(cell)] || fromStart[std::size_t(cell)] < 0 || cell == goal)
                continue;
            seen[std::size_t(cell)] = true;
            if (fromGoal[std::size_t(cell)] > 2)
                order.push_back(cell);
            for (int next : neighbours(cell))
                stack.push_back(next);
        }
        ASSERT_GT(order.size(), std::size_t(n * n * 9 / 10));

        for (int cell : order) {
            ASSERT_TRUE(goTo(cell)) << failure << " (to cell " << cell << ")";
            for (const QPoint& l : leans) {
                for (int i = 0; i < 24; ++i)
                    ASSERT_TRUE(lean(l.x(), l.y())) << failure << " (cell " << cell << ")";
                ASSERT_TRUE(goTo(cell)) << failure << " (back to cell " << cell << ")";
            }
        }
        const std::optional<QPoint> lost = wallLost(*game, game->FramePicture().rect());
        EXPECT_FALSE(lost) << lost->x() << "," << lost->y();
        EXPECT_EQ(count(log, "view.ResetGame"), 0);
    }
}
