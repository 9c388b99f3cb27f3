// The Static Pattern controller: construction on the Square pattern, a game stepped by hand through
// OnSample (the picture repaints only the boxes that moved, the path is drawn in red at the end), the
// end of games of 60 and 600 seconds, the result record, pattern changes that keep one copy of each
// picture, card presets read only for an exercise that exists, Restart with the start picture, and hit
// targets gone from the shown picture.
#include "tests/support/GameRig.h"
#include "tests/support/StaticFakes.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace testsupport;

namespace {

class StaticCtrlTest : public ::testing::Test, protected GameRig<> {
protected:
    ~StaticCtrlTest() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }
    std::unique_ptr<CQelBStaticTrainerCtrl> make(std::uint8_t fromCard = 0)
    {
        StaticPattern::LastSecondStamp() = 0;
        return std::make_unique<CQelBStaticTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, fromCard, env, &windows);
    }
    RecordingStaticWindows windows{&log};
};

TEST_F(StaticCtrlTest, StartsOnTheSquareWithFigureAndTargetDrawn)
{
    auto ctrl = make();
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"StaticTrainerForm/_Static"}));
    EXPECT_EQ(ctrl->GetTrainingType(), "Static Pattern - Square");
    EXPECT_EQ(ctrl->Game().Figure(), QPoint(122, 82));
    EXPECT_EQ(windows.measurementSeconds, 300);
    EXPECT_EQ(ctrl->GetDuration(), 300);
    ASSERT_FALSE(windows.view->picture.isNull());
    EXPECT_EQ(windows.view->picture.size(), QSize(829, 672));
    // The figure is drawn on the shown picture only: the pictures the game reads stay clean.
    const QRect figure = ctrl->Game().FigureBox();
    EXPECT_NE(ctrl->ShownPicture().copy(figure), ctrl->RestorePicture().copy(figure));
    // Not running: nothing moves.
    const auto changes = windows.view->changes.size();
    ctrl->OnSample(100, 70, 0, false);
    EXPECT_EQ(ctrl->Game().Figure(), QPoint(122, 82));
    EXPECT_EQ(windows.view->changes.size(), changes);
}

TEST_F(StaticCtrlTest, EachStepRepaintsOnlyWhatMovedAndDisablesTheSettings)
{
    auto ctrl = make();
    windows.view->changes.clear();
    ctrl->OnSample(20, 70, 0, true);
    EXPECT_FALSE(windows.view->startAndSettingsEnabled);
    EXPECT_FALSE(windows.settings->controlsEnabled);
    ASSERT_EQ(windows.view->changes.size(), 1u);
    const QRect changed = windows.view->changes[0];
    EXPECT_FALSE(changed.isNull());
    EXPECT_TRUE(changed.contains(ctrl->Game().FigureBox()));
    EXPECT_LT(changed.width() * changed.height(), 829 * 672 / 4);
    EXPECT_EQ(windows.view->scores.back(), "0"); // no hit yet
}

TEST_F(StaticCtrlTest, TracingTheSquareScoresFullAccuracyAndEndsAtTheDuration)
{
    auto ctrl = make();
    CQelTraining record;
    std::int32_t t = 20;
    auto lean = [&](int x, int y, int samples) {
        for (int i = 0; i < samples; ++i, t += 20)
            ctrl->OnSample(t, x, y, true);
    };
    lean(70, 0, 75);
    lean(0, -70, 75);
    lean(-70, 0, 75);
    lean(0, 70, 75);
    EXPECT_EQ(ctrl->Game().Hits(), 4);
    EXPECT_FLOAT_EQ(ctrl->Game().Accuracy(), 100.0f);
    ctrl->FillResult(&record);
    EXPECT_DOUBLE_EQ(record.GetResult(), 400.0);
    EXPECT_EQ(record.GetDuration(), 60);
    EXPECT_EQ(record.GetSettings(), "Target0X=102/Target0Y=62/Target1X=402/Target1Y=62/Target2X=402/"
                                    "Target2Y=362/Target3X=102/Target3Y=362/");
    ASSERT_EQ(record.GetData().size(), 600u);
    EXPECT_EQ(record.GetData()[0], 126 + 18);
    EXPECT_EQ(record.GetData()[1], 82 + 16);

    // Standing still until the clock reaches 60 s: the game ends there and starts over.
    std::int32_t ended = -1;
    for (; t <= 70000 && ended < 0; t += 20) {
        ctrl->OnSample(t, 0, 0, true);
        if (count("view.ResetGame") > 0)
            ended = t;
    }
    EXPECT_EQ(ended, 60000);
    EXPECT_EQ(count("view.ResetGame"), 1);
}

TEST_F(StaticCtrlTest, ASixHundredSecondGameEndsAtSixHundredSeconds)
{
    auto ctrl = make();
    windows.settings->SetDuration(600);
    EXPECT_GE(ctrl->GetDuration(), 601); // the measurement outlasts the game
    std::int32_t ended = -1;
    for (std::int32_t t = 20; t <= 700000 && ended < 0; t += 20) {
        ctrl->OnSample(t, 0, 0, true);
        if (count("view.ResetGame") > 0)
            ended = t;
    }
    EXPECT_EQ(ended, 600000);
    EXPECT_EQ(windows.view->clocks.back(), "10:00");
    windows.settings->SetDuration(60);
    EXPECT_EQ(ctrl->GetDuration(), 300);
}

TEST_F(StaticCtrlTest, PatternChangesReplaceThePicturesAndTheTargets)
{
    auto ctrl = make();
    for (int pattern : {2, 1, 3, 0, 2}) {
        SCOPED_TRACE(pattern);
        windows.view->changes.clear();
        windows.settings->SetPattern(pattern);
        EXPECT_EQ(ctrl->Game().CurrentPattern(), pattern);
        EXPECT_EQ(ctrl->Game().Current(), 1);
        EXPECT_EQ(ctrl->RestorePicture().size(), QSize(829, 672));
        // The whole picture is replaced once the new track is drawn.
        EXPECT_EQ(std::count(windows.view->changes.begin(), windows.view->changes.end(), QRect()), 2);
    }
    // Cross: the figure on the top target, the centre next.
    EXPECT_EQ(ctrl->Game().Figure(), QPoint(273, 82));
    EXPECT_EQ(QPoint(ctrl->Game().CurrentTarget().x, ctrl->Game().CurrentTarget().y), QPoint(253, 217));
    EXPECT_EQ(ctrl->GetTrainingType(), "Static Pattern - Cross");
    // The track the game reads is the cross, drawn in the track colour through the centre target.
    const QPoint centre = StaticPattern::ToPicture(253 + 32, 217 + 32);
    EXPECT_EQ(ctrl->Game().TrackPicture().pixel(centre), StaticPattern::TrackColour().rgb());
}

TEST_F(StaticCtrlTest, CardPresetsRunBothHandlersOnlyForAnExistingExercise)
{
    struct Case {
        const char* what;
        int course, duration, current;
        int pattern, seconds;
    };
    const Case cases[] = {
        {"circle for 90 s", 1, 90, 0, 1, 90},
        {"out of range values are limited", 9, 900, 0, 3, 600},
        {"negative values are limited", -2, -5, 0, 0, 0},
        {"index past the list: nothing read", 2, 90, 5, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<Mutex> lock(CardLock);
            Training exercise;
            exercise.Kind = 3;
            exercise.Course = c.course;
            exercise.Duration = c.duration;
            CardData.Exercises = {exercise};
            CardData.CurrentExercise = c.current;
        }
        auto ctrl = make(1);
        EXPECT_EQ(windows.settings->pattern, c.pattern);
        EXPECT_EQ(windows.settings->duration, c.seconds);
        EXPECT_EQ(ctrl->Game().CurrentPattern(), c.pattern); // the targets follow the stored pattern
        EXPECT_TRUE(windows.view->settingsHidden);
    }
}

TEST_F(StaticCtrlTest, RestartGoesBackToTheStart)
{
    auto ctrl = make();
    for (std::int32_t t = 20; t < 400; t += 20)
        ctrl->OnSample(t, 70, -70, true);
    ctrl->Restart();
    EXPECT_TRUE(windows.view->startAndSettingsEnabled);
    EXPECT_TRUE(windows.settings->controlsEnabled);
    EXPECT_EQ(windows.view->scores.back(), "0");
    EXPECT_EQ(ctrl->Game().Figure(), QPoint(122, 82));
    EXPECT_EQ(ctrl->Game().Hits(), 0);
    EXPECT_TRUE(ctrl->Game().PathX().empty());
    EXPECT_EQ(windows.view->changes.back(), QRect());
    EXPECT_FALSE(ctrl->IsRunning());
}

TEST_F(StaticCtrlTest, RestartShowsTheStartPictureWhateverTheLastHeading)
{
    const QImage fresh = make()->ShownPicture().copy();
    auto ctrl = make();
    struct Lean {
        int x, y;
    };
    // Each game ends with another heading: left, up, down and left, right and up.
    const Lean leans[] = {{-70, 0}, {0, 70}, {-70, -70}, {70, 70}};
    for (const Lean& lean : leans) {
        SCOPED_TRACE(testing::Message() << lean.x << "," << lean.y);
        for (std::int32_t t = 20; t < 400; t += 20)
            ctrl->OnSample(t, lean.x, lean.y, true);
        ctrl->Restart();
        EXPECT_TRUE(ctrl->ShownPicture() == fresh);
        EXPECT_TRUE(windows.view->picture == fresh);
    }
}

TEST_F(StaticCtrlTest, AHitTargetIsGoneFromTheShownPicture)
{
    // The figure is steered to each target of the sequence in turn; after every hit the window's
    // picture is the restore picture everywhere but under the figure and the next target.
    for (int pattern = 0; pattern < StaticPattern::kPatternCount; ++pattern) {
        SCOPED_TRACE(pattern);
        auto ctrl = make();
        windows.settings->SetPattern(pattern);
        windows.settings->SetDuration(600);
        const StaticPattern& game = ctrl->Game();
        std::int32_t t = 20;
        const int visits = int(game.SequenceList().size());
        for (int hit = 1; hit <= visits; ++hit) {
            for (int guard = 0; guard < 400 && game.Hits() < hit; ++guard, t += 20) {
                // The hit point (x + 16, y + 18) onto the target's centre (x + 32, y + 32).
                const StaticPattern::Target& target = game.CurrentTarget();
                const QPoint d = QPoint(target.x + 16, target.y + 14) - game.Figure();
                ctrl->OnSample(t, d.x() > 0 ? 70 : d.x() < 0 ? -70 : 0, d.y() > 0 ? -70 : d.y() < 0 ? 70 : 0, true);
            }
            ASSERT_EQ(game.Hits(), hit);
            const QRect figure = game.FigureBox();
            const QRect next = game.CurrentTargetBox();
            const QImage& shown = windows.view->picture;
            const QImage& restore = ctrl->RestorePicture();
            int stale = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (!figure.contains(x, y) && !next.contains(x, y) && shown.pixel(x, y) != restore.pixel(x, y))
                        ++stale;
            EXPECT_EQ(stale, 0) << "after hit " << hit;
        }
    }
}

} // namespace
