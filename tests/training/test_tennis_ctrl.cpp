// The Tennis controller on the base controller: construction, the frame step (bat, serve, lives and
// score shown, only changed rectangles repainted), the end of a game with the score as result, a whole
// game through the scan loop on a stepped clock with the process-wide random source, card presets and
// the card's result, settings toggling and the points per brick.
#include "tests/support/ScriptedRandom.h"
#include "tests/support/TennisFakes.h"
#include "tests/support/TrainerTestBed.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "port/Random.h"
#include "services/CQelSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

using namespace testsupport;

namespace {

class TennisCtrlTest : public ::testing::Test, protected TrainerTestBed {
protected:
    TennisCtrlTest() { CQelSettings::GetInstance().SetTennisStatistics(4, 730, 212); }
    ~TennisCtrlTest() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }

    std::unique_ptr<CQelBTennisTrainerCtrl> make(std::shared_ptr<const CQelPerson> person = nullptr,
                                                 std::uint8_t fromCard = 0, std::uint8_t presets = 0)
    {
        return std::make_unique<CQelBTennisTrainerCtrl>(nullptr, std::move(person), nullptr, nullptr, fromCard, presets,
                                                        env, &windows);
    }


    static void setExercise(std::int32_t size, std::int32_t speed, std::int32_t current)
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(1, Training{});
        CardData.Exercises[0].Kind = EXERCISE_TENNIS;
        CardData.Exercises[0].Size = size;
        CardData.Exercises[0].Speed = speed;
        CardData.CurrentExercise = current;
    }

    RecordingTennisWindows windows{&log};
};

TEST_F(TennisCtrlTest, ConstructionSetsTheDefaultsTheWallAndTheStatistics)
{
    auto ctrl = make(namedPerson("Ana", "Kovac"));
    ASSERT_NE(windows.view, nullptr);
    ASSERT_NE(windows.settings, nullptr);
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"TennisTrainerForm/_Tennis - Ana Kovac"}));
    EXPECT_EQ(windows.measurementSeconds, 300);
    EXPECT_EQ(ctrl->GetDuration(), 300);
    EXPECT_EQ(ctrl->GetMaxFps(), 30);
    EXPECT_EQ(windows.createdWith, (std::array<int, 2>{0, 1}));
    EXPECT_EQ(windows.settingsOwner, windows.view); // the settings window belongs to the game window
    EXPECT_FALSE(windows.view->settingsHidden);
    EXPECT_EQ(ctrl->GetTrainingType(), "Tennis");

    const TennisCourt& court = ctrl->Court();
    EXPECT_EQ(court.WallBricks(), 60);
    EXPECT_EQ(court.Ball(), QPoint(475, 618));
    EXPECT_EQ(court.BatX(), 371);
    EXPECT_EQ(court.BatWidth(), 160);
    EXPECT_EQ(court.Lives(), 2);
    EXPECT_TRUE(court.IsServing());
    EXPECT_EQ(court.SpeedChoice(), 1);
    EXPECT_EQ(ctrl->PointsPerBrick(), 10);

    // Without a person: the overall Tennis statistics.
    auto anonymous = make();
    EXPECT_EQ(windows.view->rows[0], std::make_pair(QString("BaseTrainerForm/_Performed"), QString("4")));
    EXPECT_EQ(windows.view->rows[1], std::make_pair(QString("BaseTrainerForm/_BestResult"), QString("730")));
    EXPECT_EQ(windows.view->rows[2], std::make_pair(QString("BaseTrainerForm/_BlocksSmashed"), QString("212")));
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"TennisTrainerForm/_Tennis"}));
}

TEST_F(TennisCtrlTest, AFrameMovesTheBatAndWhileRunningServesAndShowsTheLives)
{
    ScriptedRandom random({7}); // dx 3
    ScopedRandomSource scoped(random);
    auto ctrl = make();
    windows.view->repaints.clear();

    ctrl->OnSample(0, 10, 80, false); // not running: the bat only
    EXPECT_EQ(ctrl->Court().BatX(), 381);
    EXPECT_TRUE(windows.view->lives.empty());
    EXPECT_TRUE(windows.settings->groupsEnabled);
    EXPECT_EQ(windows.view->repaints.size(), 1u);

    ctrl->OnSample(0, 10, 50, true); // 50 mm does not serve
    EXPECT_TRUE(ctrl->Court().IsServing());
    EXPECT_FALSE(windows.settings->groupsEnabled);
    ASSERT_EQ(windows.view->lives.size(), 1u);
    EXPECT_EQ(windows.view->lives[0], std::make_pair(QString("TennisTrainerForm/_Lives"), QString("2")));
    EXPECT_EQ(ctrl->Court().Ball(), QPoint(391 + 68, 618));

    ctrl->OnSample(0, 10, 51, true); // 51 does
    EXPECT_FALSE(ctrl->Court().IsServing());
    EXPECT_EQ(ctrl->Court().Dx(), 3);
    EXPECT_EQ(random.seeds.size(), 2u);

    // Each frame repaints the bat's and the ball's rectangles, never the whole field.
    ctrl->OnSample(0, 10, 51, true);
    ASSERT_EQ(windows.view->repaints.size(), 4u);
    for (const auto& frame : windows.view->repaints)
        for (const QRect& r : frame)
            EXPECT_LE(r.width() * r.height(), 170 * 40);
}

TEST_F(TennisCtrlTest, TheThirdLostBallEndsTheGameOnceWithTheScoreAsResult)
{
    auto ctrl = make();
    CQelTraining training;
    ctrl->Prepare(&training);
    ctrl->SetRunning(true);
    ctrl->SetContinuous(true);
    windows.settings->points = QStringLiteral("20");

    // One brick smashed: the score shows 20.
    TennisCourt& court = ctrl->Court();
    court.SetServing(false);
    court.SetBall(440, 274, 0, -3);
    ctrl->OnSample(0, 0, 0, true);
    EXPECT_EQ(court.Score(), 20);
    EXPECT_EQ(windows.view->scores.back(), "20");

    // The ball lost with no ball left: the end sequence, once.
    court.SetLives(0);
    court.SetBall(700, 679, 0, 3);
    ctrl->OnSample(0, 0, 0, true);
    EXPECT_EQ(logged("view.SimpleFinishedTitle"), 1);
    EXPECT_EQ(logged("view.ResetGame"), 1);
    EXPECT_DOUBLE_EQ(training.GetResult(), 20.0);
    EXPECT_EQ(training.GetDuration(), 0);
    EXPECT_EQ(training.GetSpeed(), "");
    EXPECT_EQ(training.GetSettings(), "0");
    EXPECT_TRUE(training.GetData().empty());
    EXPECT_TRUE(training.GetType().isEmpty()); // a free game's record gets no type
    EXPECT_EQ(windows.view->scoreAtReset, (std::vector<QString>{"20"}));

    // Reset: a new game waits; the measurement runs again for the balance cross.
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_FALSE(ctrl->IsContinuous());
    EXPECT_TRUE(ctrl->IsScanning());
    EXPECT_EQ(court.Score(), 0);
    EXPECT_EQ(court.Lives(), 2);
    EXPECT_EQ(court.WallBricks(), 60);
    EXPECT_EQ(court.Ball(), QPoint(415, 618));
    EXPECT_FALSE(court.IsOver());
    EXPECT_EQ(windows.view->scores.back(), "0");
    EXPECT_GE(windows.view->countdownStops, 1);
    EXPECT_TRUE(windows.settings->groupsEnabled);
}

TEST_F(TennisCtrlTest, AWholeGameThroughTheScanLoopEndsAfterThreeBalls)
{
    // The process-wide engine, reseeded from the stepped clock on every serving frame.
    port::randomSeed(1);
    auto ctrl = make();
    CQelTraining training;
    EXPECT_FALSE(ctrl->Prepare(&training));
    EXPECT_TRUE(ctrl->StartMeasurement());
    ctrl->SetRunning(true);
    ctrl->SetContinuous(true);
    EXPECT_TRUE(ctrl->StartMeasurement());

    // The person leans forward (serves) and stays far left, so the bat waits at the left wall.
    platform.standAt(-190, 80);
    const std::int64_t start = timers.now();
    int framesInFirstSecond = 0;
    int maxScore = 0;
    for (int tick = 0; tick < 200000 && logged("view.SimpleFinishedTitle") == 0; ++tick) {
        const auto elapsed = static_cast<std::uint32_t>((timers.now() + 30 - start) / 20 * 20);
        platform.hasSample = true;
        platform.elapsed = elapsed;
        const std::size_t before = windows.view->lives.size();
        timers.advance(30);
        clock.advance(30);
        if (elapsed < 1000)
            framesInFirstSecond += int(windows.view->lives.size() - before);
        maxScore = std::max(maxScore, ctrl->Court().Score());
    }
    ASSERT_EQ(logged("view.SimpleFinishedTitle"), 1);
    EXPECT_GE(framesInFirstSecond, 28);
    EXPECT_LE(framesInFirstSecond, 31);
    EXPECT_TRUE(messages.messages.empty());
    // The lives counted down to 0 and the result is the score when the last ball was lost.
    std::vector<QString> shown;
    for (const auto& l : windows.view->lives)
        if (shown.empty() || shown.back() != l.second)
            shown.push_back(l.second);
    EXPECT_EQ(shown.back(), "0");
    EXPECT_DOUBLE_EQ(training.GetResult(), windows.view->scoreAtReset.front().toDouble());
    EXPECT_EQ(training.GetResult(), maxScore);
    EXPECT_GT(maxScore, 0); // with this seed some bricks fall before the third ball
    EXPECT_EQ(std::lround(training.GetResult()) % 10, 0);
    EXPECT_EQ(ctrl->Court().Lives(), 2);
}

TEST_F(TennisCtrlTest, CardPresetsAreReadInsideTheListAndScoreTenPerBrick)
{
    struct Case {
        const char* name;
        std::int32_t size, speed, current;
        std::array<int, 2> want; // size, speed
        int batWidth;
    };
    const Case cases[] = {
        {"large and fast", 0, 0, 0, {0, 0}, 160},
        {"small and slow", 1, 1, 0, {1, 1}, 96},
        {"above 1 is the second choice", 2, 5, 0, {1, 1}, 96},
        {"negative is the second choice", -1, 0, 0, {1, 0}, 96},
        {"index past the list: defaults", 1, 0, 1, {0, 1}, 160},
        {"negative index: defaults", 1, 0, -1, {0, 1}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setExercise(c.size, c.speed, c.current);
        auto ctrl = make(nullptr, 1, 1);
        EXPECT_EQ(windows.settings->indices, c.want);
        EXPECT_EQ(ctrl->Court().BatWidth(), c.batWidth);
        EXPECT_EQ(ctrl->Court().SpeedChoice(), c.want[1]);
        EXPECT_TRUE(windows.view->settingsHidden);
        // The choices were set while the settings window was hidden: a brick scores 10.
        EXPECT_EQ(windows.settings->applies, 0);
        EXPECT_EQ(ctrl->PointsPerBrick(), 10);
    }
}

TEST_F(TennisCtrlTest, ACardGameMarksTheExerciseWithTheScore)
{
    setExercise(1, 0, 0);
    auto p = namedPerson("Ana", "Kovac");
    auto ctrl = make(p, 1, 1);
    CQelPerson shellPerson(*p);
    CQelTraining training(&shellPerson);
    ctrl->Prepare(&training);
    ctrl->Court().SetServing(false);
    ctrl->Court().SetBall(440, 274, 0, -3);
    ctrl->SetRunning(true);
    ctrl->OnSample(0, 0, 0, true);
    EXPECT_EQ(ctrl->Court().Score(), 10);
    EXPECT_TRUE(ctrl->Finish());
    EXPECT_EQ(training.GetType(), "Tennis");
    std::lock_guard<Mutex> lock(CardLock);
    EXPECT_EQ(CardData.Exercises[0].Result, 10);
    EXPECT_EQ(CardData.Exercises[0].Done, 1);
}

TEST_F(TennisCtrlTest, SettingsToggleAndTheirPointsCountForEveryLaterBrick)
{
    auto ctrl = make();
    ctrl->ShowSettings();
    EXPECT_TRUE(windows.settings->shown);
    // Small at Slow: 15; then Fast: 20. The bat changes at once.
    windows.settings->SetItemIndex(TennisSettingsView::Size, 1);
    EXPECT_EQ(windows.settings->points, "15");
    EXPECT_EQ(ctrl->Court().BatWidth(), 96);
    windows.settings->SetItemIndex(TennisSettingsView::Speed, 0);
    EXPECT_EQ(windows.settings->points, "20");
    EXPECT_EQ(ctrl->Court().SpeedChoice(), 0);
    ctrl->ShowSettings();
    EXPECT_FALSE(windows.settings->shown);
    EXPECT_EQ(windows.settings->indices, (std::array<int, 2>{1, 0}));
    EXPECT_EQ(ctrl->PointsPerBrick(), 20);

    struct Case {
        const char* caption;
        int points;
    };
    for (const Case& c : {Case{"20", 20}, Case{"not a number", 10}}) {
        SCOPED_TRACE(c.caption);
        windows.settings->points = QString::fromLatin1(c.caption);
        ctrl->Restart();
        TennisCourt& court = ctrl->Court();
        court.SetServing(false);
        court.SetBall(440, 274, 0, -3);
        ctrl->OnSample(0, 0, 0, true);
        court.SetBall(80, 274, 0, -3);
        ctrl->OnSample(0, 0, 0, true);
        EXPECT_EQ(court.Score(), 2 * c.points);
        EXPECT_EQ(windows.view->scores.back(), QString::number(2 * c.points));
    }
}

} // namespace
