// The Stepper controller on the base controller: construction, a scripted 60-second game on the
// simulated board through the scan loop (each corner target reached scores, the game ends at the first
// clock update at or after 60 s with the points as result), the end sequence, a card game, Restart.
#include "tests/support/GameRig.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/StepperFakes.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "services/CQelSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace testsupport;

namespace {

class StepperCtrlTest : public ::testing::Test, protected GameRig<SimBoardPlatform> {
protected:
    StepperCtrlTest() : scopedRandom(random) { platform.stand(700.0, 0, 0); }
    ~StepperCtrlTest() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }

    std::unique_ptr<CQelBStepperTrainerCtrl> make(std::shared_ptr<const CQelPerson> person = nullptr,
                                                  std::uint8_t fromCard = 0)
    {
        return std::make_unique<CQelBStepperTrainerCtrl>(nullptr, std::move(person), nullptr, nullptr, fromCard, env,
                                                         &windows);
    }

    RecordingStepperWindows windows{&log};
    ScriptedRandom random{{0}};
    ScopedRandomSource scopedRandom;
};

TEST_F(StepperCtrlTest, ConstructionSeedsTheRandomSourceAndShowsTheStepperStatistics)
{
    CQelSettings::GetInstance().SetStepperStatistics(4, 17, 52);
    auto ctrl = make();
    ASSERT_NE(windows.view, nullptr);
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"StepperTrainerForm/_Stepper"}));
    EXPECT_EQ(windows.measurementSeconds, 300);
    EXPECT_EQ(ctrl->GetDuration(), 300);
    EXPECT_EQ(random.seeds.size(), 1u);
    EXPECT_EQ(ctrl->GetTrainingType(), "Stepper");
    EXPECT_EQ(ctrl->Game().Target(), StepperGame::kNoTarget);
    EXPECT_FALSE(windows.view->star);
    EXPECT_FALSE(windows.view->marker);

    const auto& rows = windows.view->rows;
    EXPECT_EQ(rows[0], std::make_pair(QString("BaseTrainerForm/_Performed"), QString("4")));
    EXPECT_EQ(rows[1], std::make_pair(QString("BaseTrainerForm/_BestResult"), QString("17")));
    EXPECT_EQ(rows[2], std::make_pair(QString("BaseTrainerForm/_StarsCollected"), QString("52")));
    EXPECT_EQ(rows[3], std::make_pair(QString(), QString()));

    auto named = make(TestPerson("Ana", "Kovac"));
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"StepperTrainerForm/_Stepper - Ana Kovac"}));
    CQelSettings::GetInstance().SetStepperStatistics(0, 0, 0);
}

TEST_F(StepperCtrlTest, ScoresOnlyTheTargetCornerAndShowsWhatChanged)
{
    auto ctrl = make();
    random.setScript({0, 0, 3});

    ctrl->OnSample(0, 0, 0, false); // set-up: the marker follows, no star
    EXPECT_EQ(windows.view->marker, StepperGame::MarkerPosition(0, 0));
    EXPECT_FALSE(windows.view->star);

    ctrl->OnSample(20, 0, 0, true); // the first running step chooses corner 0
    EXPECT_EQ(windows.view->star, QPoint(321, 259));
    ctrl->OnSample(40, -84, 200, true); // one short of the limit
    ctrl->OnSample(60, 200, 200, true);  // the wrong corner
    EXPECT_EQ(ctrl->Game().Points(), 0);
    EXPECT_TRUE(windows.view->points.empty());

    ctrl->OnSample(80, -85, 85, true);
    EXPECT_EQ(ctrl->Game().Points(), 1);
    EXPECT_EQ(windows.view->points, (std::vector<QString>{"1"}));
    // The drawing repeats 0 (the corner just reached) and takes the next value, 3.
    EXPECT_EQ(ctrl->Game().Target(), 3);
    EXPECT_EQ(windows.view->star, QPoint(601, 562));
    EXPECT_EQ(windows.view->marker, StepperGame::MarkerPosition(-85, 85));

    ctrl->NextTarget(3);
    EXPECT_NE(ctrl->Game().Target(), 3);
    EXPECT_EQ(windows.view->star, StepperGame::StarPosition(ctrl->Game().Target()));
}

class StepperScriptedGame : public StepperCtrlTest {
protected:
    // Where the person steps for a target corner: well inside it.
    static QPoint cornerPoint(int corner)
    {
        return {corner == 0 || corner == 2 ? -150 : 150, corner <= 1 ? 150 : -150};
    }

    // Plays a game through the scan loop (ticks every 30 ms, samples at 50 a second) on the simulated
    // board: the person stands in the middle, then steps into the target corner after `reachMs`, and
    // back to the middle once the star has moved.
    CQelTraining training;
    std::vector<int> reachedCorners;

    std::unique_ptr<CQelBStepperTrainerCtrl> play(std::uint8_t fromCard, std::shared_ptr<const CQelPerson> who,
                                                  std::uint32_t reachMs)
    {
        auto ctrl = make(who, fromCard);
        EXPECT_FALSE(ctrl->Prepare(&training)); // the recording window closes at once
        EXPECT_TRUE(ctrl->StartMeasurement());  // the window's show handler
        ctrl->SetRunning(true);                  // the countdown is over
        ctrl->SetContinuous(true);
        EXPECT_TRUE(ctrl->StartMeasurement());
        const std::int64_t start = timers.now();

        int target = StepperGame::kNoTarget;
        std::uint32_t since = 0;
        for (int tick = 0; tick < 2500 && count("dialogs.TrainingResult") + count("view.SimpleFinishedTitle") +
                                                      count("dialogs.CardResult") == 0;
             ++tick) {
            const auto elapsed = static_cast<std::uint32_t>((timers.now() + 30 - start) / 20 * 20);
            if (ctrl->Game().Target() != target) {
                if (target != StepperGame::kNoTarget && ctrl->Game().Points() > int(reachedCorners.size()))
                    reachedCorners.push_back(target);
                target = ctrl->Game().Target();
                since = elapsed;
            }
            const QPoint p = target != StepperGame::kNoTarget && elapsed - since >= reachMs ? cornerPoint(target)
                                                                                           : QPoint(0, 0);
            platform.stand(700.0, p.x(), p.y());
            platform.elapsed = elapsed;
            timers.advance(30);
        }
        return ctrl;
    }
};

TEST_F(StepperScriptedGame, EachCornerReachedScoresAndTheGameEndsAtSixtySecondsWithThePoints)
{
    random.setScript({0, 1, 3, 2});
    CQelSettings::GetInstance().SetStepperStatistics(4, 17, 52);
    auto ctrl = play(0, nullptr, 2000);

    // A corner every 2 s and a bit (the step after reaching it): every corner is reached, in the
    // scripted order, about 28 times in 60 s.
    EXPECT_EQ(count("view.SimpleFinishedTitle"), 1);
    const int points = int(reachedCorners.size());
    EXPECT_GE(points, 26);
    EXPECT_LE(points, 30);
    ASSERT_GE(reachedCorners.size(), 4u);
    EXPECT_EQ(std::vector<int>(reachedCorners.begin(), reachedCorners.begin() + 4), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_DOUBLE_EQ(training.GetResult(), points);
    EXPECT_EQ(training.GetDuration(), 0);
    EXPECT_EQ(training.GetSpeed(), "");
    EXPECT_EQ(training.GetSettings(), "0");
    EXPECT_TRUE(training.GetData().empty());
    EXPECT_TRUE(training.GetType().isEmpty()); // a free game's record gets no type

    // The clock ran "00:01" .. "01:00" and the points shown at the end were the result.
    ASSERT_FALSE(windows.view->clocks.empty());
    EXPECT_EQ(windows.view->clocks.back(), "01:00");
    EXPECT_EQ(windows.view->pointsAtReset, (std::vector<QString>{QString::number(points)}));

    // The end sequence: the game counted and the statistics shown again (its stars added, its points the
    // best), reset to set-up, the measurement restarted so the marker keeps following.
    EXPECT_EQ(windows.view->rows[2],
              std::make_pair(QString("BaseTrainerForm/_StarsCollected"), QString::number(52 + points)));
    EXPECT_EQ(CQelSettings::GetInstance().GetStepperStars(), 52 + points);
    EXPECT_EQ(CQelSettings::GetInstance().GetStepperBest(), points);
    EXPECT_EQ(CQelSettings::GetInstance().GetStepperCounter(), 5);
    EXPECT_EQ(count("view.ResetGame"), 1);
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_FALSE(ctrl->IsContinuous());
    EXPECT_TRUE(ctrl->IsScanning());
    EXPECT_FALSE(windows.view->star);
    EXPECT_EQ(windows.view->points.back(), "0");
    EXPECT_EQ(ctrl->Game().Points(), 0);
    EXPECT_TRUE(ctrl->Game().FirstTargetPending());

    // More samples with running off end nothing again; the marker still follows.
    const int moves = windows.view->markerMoves;
    for (int tick = 0; tick < 100; ++tick) {
        platform.stand(700.0, -150, 150);
        platform.elapsed = static_cast<std::uint32_t>(tick * 30);
        timers.advance(30);
    }
    EXPECT_EQ(count("view.SimpleFinishedTitle"), 1);
    EXPECT_GT(windows.view->markerMoves, moves);
    EXPECT_FALSE(windows.view->star);
    CQelSettings::GetInstance().SetStepperStatistics(0, 0, 0);
}

TEST_F(StepperScriptedGame, StandingStillScoresNothingAndStillEndsAtSixtySeconds)
{
    auto ctrl = play(0, nullptr, 100000);
    EXPECT_EQ(count("view.SimpleFinishedTitle"), 1);
    EXPECT_DOUBLE_EQ(training.GetResult(), 0.0);
    EXPECT_EQ(windows.view->clocks.back(), "01:00");
    EXPECT_EQ(std::count(windows.view->clocks.begin(), windows.view->clocks.end(), QString("01:00")), 1);
}

TEST_F(StepperScriptedGame, CardGameMarksTheCurrentExerciseWithThePoints)
{
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(2, Training{});
        CardData.Exercises[1].Kind = EXERCISE_STEPPER;
        CardData.CurrentExercise = 1;
    }
    auto p = TestPerson("Ana", "Kovac");
    CQelPerson shellPerson(*p);
    training.SetPerson(&shellPerson);
    random.setScript({3, 0});
    auto ctrl = play(1, p, 3000);
    EXPECT_EQ(count("dialogs.CardResult"), 1);
    EXPECT_EQ(training.GetType(), "Stepper");
    const int points = int(training.GetResult());
    EXPECT_GE(points, 15);
    std::lock_guard<Mutex> lock(CardLock);
    EXPECT_EQ(CardData.Exercises[1].Done, 1);
    EXPECT_EQ(CardData.Exercises[1].HasResult, 1);
    EXPECT_EQ(CardData.Exercises[1].Result, points);
    EXPECT_EQ(CardData.Exercises[0].Done, 0);
}

TEST_F(StepperCtrlTest, RestartReturnsTheWindowToSetUp)
{
    auto ctrl = make();
    random.setScript({1, 2});
    ctrl->SetRunning(true);
    ctrl->SetContinuous(true);
    ctrl->OnSample(20, 0, 0, true);
    ctrl->OnSample(40, 150, 150, true);
    ASSERT_EQ(ctrl->Game().Points(), 1);
    ASSERT_TRUE(windows.view->star);

    ctrl->Restart();
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_FALSE(ctrl->IsContinuous());
    EXPECT_FALSE(ctrl->IsScanning());
    EXPECT_TRUE(windows.view->startAndSettingsEnabled);
    EXPECT_GE(windows.view->countdownStops, 1);
    EXPECT_FALSE(windows.view->star);
    EXPECT_EQ(windows.view->points.back(), "0");
    EXPECT_EQ(ctrl->Game().Target(), StepperGame::kNoTarget);
    EXPECT_TRUE(ctrl->Game().FirstTargetPending());

    ctrl->ShowSettings(); // the game has no settings: nothing happens
    EXPECT_TRUE(dialogs.errorWindows.empty());
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
