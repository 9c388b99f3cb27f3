// The Chase controller on the base controller: construction, target and score through the game step,
// a scripted 60-second game through the scan loop, the end sequence, card presets, chart ranges.
#include "tests/support/ChaseFakes.h"
#include "tests/support/TrainerTestBed.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/GameRig.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "services/CQelSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace testsupport;

namespace {

// Runs the Chase controller over the shared trainer test bed (clock, timers, platform, message
// sink, call log), with recording fakes for its windows.
class ChaseCtrlTest : public ::testing::Test, protected TrainerTestBed {
protected:
    // The units setting is global; setting millimetres in both constructor and destructor keeps a
    // test that switches to inches from affecting the next one.
    ChaseCtrlTest() { CQelSettings::GetInstance().SetUnits(true); }
    ~ChaseCtrlTest() override { CQelSettings::GetInstance().SetUnits(true); }

    // fromCard and presets, when non-zero, make the controller read its choices from the card's
    // current exercise.
    std::unique_ptr<CQelBChaseTrainerCtrl> make(std::shared_ptr<const CQelPerson> person = nullptr,
                                                std::uint8_t fromCard = 0, std::uint8_t presets = 0)
    {
        auto ctrl = std::make_unique<CQelBChaseTrainerCtrl>(nullptr, std::move(person), nullptr, nullptr, fromCard,
                                                            presets, env, &windows);
        return ctrl;
    }


    // Records each window the controller creates, together with its calls, into the shared log.
    RecordingChaseWindows windows{&log};
};

// Counts exact matches of a recorded call name.
int count(const CallLog& log, const char* what)
{
    return int(std::count(log.begin(), log.end(), std::string(what)));
}

} // namespace

TEST_F(ChaseCtrlTest, ConstructionSetsDefaultsWindowsAndChart)
{
    // With a person, the title is the form's title with the person's name appended.
    auto ctrl = make(TestPerson("Ana", "Kovac"));
    ASSERT_NE(windows.view, nullptr);
    ASSERT_NE(windows.settings, nullptr);
    EXPECT_EQ(windows.view->titles, (std::vector<QString>{"ChaseTrainerForm/_Chase - Ana Kovac"}));
    EXPECT_EQ(windows.measurementSeconds, 300);
    EXPECT_EQ(ctrl->GetDuration(), 300);
    // Defaults in settings order {course, duration, speed, size}: Cross, 60 s, Medium, Normal.
    EXPECT_EQ(windows.createdWith, (std::array<int, 4>{1, 0, 1, 1}));
    EXPECT_EQ(windows.settings->applies, 0); // building the settings window applies nothing
    EXPECT_FALSE(windows.view->settingsHidden);

    EXPECT_EQ(ctrl->CourseChoice(), 1);
    EXPECT_EQ(ctrl->DurationChoice(), 0);
    EXPECT_EQ(ctrl->SpeedChoice(), 1);
    EXPECT_EQ(ctrl->TargetSize(), 60.0f);
    EXPECT_EQ(ctrl->GetTrainingType(), "Chase - Cross");

    // Cross course: diagonal-cross outline at +-73, the target on the track's first point.
    auto& chart = ctrl->Chart();
    // The outline follows the default Cross course: the diagonal cross at ±73 mm.
    EXPECT_EQ(chart.courseOutline().style(), port::ChartShapeStyle::DiagonalCross);
    EXPECT_EQ(chart.courseOutline().x0(), -73.0);
    EXPECT_EQ(chart.courseOutline().y1(), 73.0);
    EXPECT_EQ(ctrl->TargetCentre(), (TrackPoint{0, 0}));
    EXPECT_EQ(chart.target().x0(), -30.0);
    EXPECT_EQ(chart.target().x1(), 30.0);
    // The trail is filled to its 14 points from the start.
    EXPECT_EQ(chart.trail().points().size(), 14u);
    // Range 150 gives bottom ±180 and left ±150.
    EXPECT_EQ(chart.model().bottomAxis().maximum(), 180.0);
    EXPECT_EQ(chart.model().leftAxis().minimum(), -150.0);
}

TEST_F(ChaseCtrlTest, TargetAlongTheTrackThroughTheGameStep)
{
    auto ctrl = make();
    struct Case {
        int course, speed, duration;
        std::uint32_t timeMs;
        ChaseCourse::Track track;
        std::size_t index;
    };
    // Lap index = points × speed factor × ms / 30000, counted within each half; the second half of
    // the circle counts back from its last point.
    const Case cases[] = {
        // Circle, Slow: 242 x 10000 / 30000 = 80.67 -> 80.
        {0, 2, 0, 10000, ChaseCourse::Track::Circle, 80},
        // 242 x 15000 / 30000 is exactly 121: a whole number counts as the number below.
        {0, 2, 0, 15000, ChaseCourse::Track::Circle, 120},
        // Second half of 60 s: the circle backward from its first point.
        {0, 2, 0, 30000, ChaseCourse::Track::Circle, 0},
        {0, 2, 0, 40000, ChaseCourse::Track::Circle, 242 - 80},
        // Axis: horizontal in the first half, vertical in the second.
        {2, 1, 0, 5000, ChaseCourse::Track::AxisHorizontal, 80},
        {2, 1, 0, 35000, ChaseCourse::Track::AxisVertical, 80},
        // Cross, Fast, at the end of its first lap (10 s): 241 x 3 x 10000 / 30000 = 241 -> 240.
        {1, 0, 0, 10000, ChaseCourse::Track::CrossA, 240},
    };
    for (const Case& c : cases) {
        // Arguments in the order duration, speed, course, size.
        ctrl->ApplySettings(c.duration, c.speed, c.course, 1);
        ctrl->OnSample(static_cast<std::int32_t>(c.timeMs), 0, 0, true);
        const auto& pts = ctrl->Course().track(c.track);
        // The modulo wraps lap indices at or beyond the track length back onto the track.
        const TrackPoint want = pts[c.index % pts.size()];
        EXPECT_EQ(ctrl->TargetCentre(), want) << c.course << " at " << c.timeMs;
        // Reading the target again at the same time gives the point the sample step already
        // placed.
        EXPECT_EQ(ctrl->TargetCentre(), ctrl->UpdateTarget(c.timeMs));
        // The drawn target box sits at the centre ± 30 mm, half the default size 60.
        EXPECT_DOUBLE_EQ(ctrl->Chart().target().x0(), want.x - 30.0);
        EXPECT_DOUBLE_EQ(ctrl->Chart().target().y1(), want.y + 30.0);
    }
    // While the game runs, the settings groups are disabled.
    EXPECT_FALSE(windows.settings->groupsEnabled);
}

TEST_F(ChaseCtrlTest, ExactlyHalfTheSizeIsAHitInBothUnits)
{
    for (bool si : {true, false}) {
        SCOPED_TRACE(si ? "millimetres" : "inches");
        // Units are set before make, so the controller is built under each unit setting.
        CQelSettings::GetInstance().SetUnits(si);
        auto ctrl = make();
        ctrl->DrawCourse(1); // target at (0, 0), size 60
        // Both points are exactly 30 from the target centre (0,0), half of size 60, and count as
        // hits.
        ctrl->UpdateScore(30, 0);
        ctrl->UpdateScore(0, -30);
        EXPECT_EQ(ctrl->Score().hits, 2);
        ctrl->UpdateScore(30, 1);  // just outside
        // Distance √(22² + 22²) ≈ 31.1, past 30. The counts match in both unit settings.
        ctrl->UpdateScore(22, 22); // 31.1 mm
        EXPECT_EQ(ctrl->Score().misses, 2);
        EXPECT_EQ(windows.view->percents.back(), "50.0%");
    }
}

TEST_F(ChaseCtrlTest, NoHitYetShowsZeroAndRestartShowsHundred)
{
    auto ctrl = make();
    // One miss and no hit shows 0.0%, not the 100.0% of an empty score.
    ctrl->UpdateScore(100, 100);
    EXPECT_EQ(windows.view->percents.back(), "0.0%");
    ctrl->ApplySettings(0, 1, 0, 1);
    ctrl->OnSample(1234, 0, 0, true);
    // The flags are cleared by hand first so that Restart is what enables them again.
    windows.settings->groupsEnabled = false;
    windows.view->startEnabled = false;
    ctrl->Restart();
    EXPECT_EQ(windows.view->percents.back(), "100.0%");
    EXPECT_EQ(ctrl->Score().hits + ctrl->Score().misses, 0);
    EXPECT_TRUE(windows.settings->groupsEnabled);
    EXPECT_TRUE(windows.view->startEnabled);
    EXPECT_GE(windows.view->countdownStops, 1);
    EXPECT_FALSE(ctrl->IsRunning());
    EXPECT_FALSE(ctrl->IsContinuous());
    // Course 0 was applied, so the target goes back to the circle's first point.
    EXPECT_EQ(ctrl->TargetCentre(), ctrl->Course().FirstPoint(0));
}

namespace {

struct GameOutcome {
    // -1 until the training record's result is read, so an unset value shows.
    double result = -1;
    QString shownAtEnd;
    std::vector<std::pair<QString, QColor>> clocks;
    int endSteps = 0;
};

} // namespace

// Drives a whole game through the timers and the platform fake, as the scan loop sees it.
class ChaseScriptedGame : public ChaseCtrlTest {
protected:
    // Plays a 60-second Circle game at Medium through the scan loop (ticks every 30 ms, samples at 50 a
    // second): on the target all the time, or for the first half only.
    GameOutcome play(bool offInSecondHalf)
    {
        auto ctrl = make();
        // Course 0 selects the circle.
        windows.settings->SetItemIndex(ChaseSettingsView::Course, 0);
        CQelTraining training;
        // Prepare returns false when the recording window closes at once; StartMeasurement is then
        // called by hand, as its show handler would.
        EXPECT_FALSE(ctrl->Prepare(&training)); // the recording window closes at once
        EXPECT_TRUE(ctrl->StartMeasurement());  // the window's show handler

        // The countdown is over: running, continuous, measurement restarted.
        ctrl->SetRunning(true);
        // Running and continuous are set directly to skip the countdown, and measurement is
        // started again.
        ctrl->SetContinuous(true);
        EXPECT_TRUE(ctrl->StartMeasurement());
        const std::int64_t start = timers.now();

        GameOutcome out;
        // At most 2500 ticks of 30 ms (75 s), stopping once the finished title appears.
        for (int tick = 0; tick < 2500 && count(log, "view.SimpleFinishedTitle") == 0; ++tick) {
            // Samples are timed on a 20 ms grid (50 per second): time since start plus 30 ms,
            // rounded down to a multiple of 20.
            const auto elapsed = static_cast<std::uint32_t>((timers.now() + 30 - start) / 20 * 20);
            const TrackPoint target = ctrl->UpdateTarget(elapsed);
            // From 30 s the platform stands 45 mm right of the target, past the 30 mm half-size,
            // so every second-half sample misses.
            const bool off = offInSecondHalf && elapsed >= 30000;
            platform.standAt(target.x + (off ? 45 : 0), target.y);
            platform.hasSample = true;
            platform.elapsed = elapsed;
            timers.advance(30);
        }
        out.endSteps = count(log, "view.SimpleFinishedTitle");
        out.result = training.GetResult();
        // The first percent recorded at reset is the score shown when the game ends.
        out.shownAtEnd = windows.view->percentAtReset.empty() ? QString() : windows.view->percentAtReset.front();
        out.clocks = windows.view->clocks;

        // After the end: reset, measurement restarted so the trail keeps following; more samples with
        // running off end nothing again.
        EXPECT_FALSE(ctrl->IsRunning());
        EXPECT_FALSE(ctrl->IsFinished());
        EXPECT_TRUE(ctrl->IsScanning());
        EXPECT_EQ(windows.view->percents.back(), "100.0%");
        // Extra samples after the end must not finish the game or reset it a second time.
        for (int tick = 0; tick < 200; ++tick) {
            platform.hasSample = true;
            platform.elapsed = static_cast<std::uint32_t>(61000 + tick * 30);
            timers.advance(30);
        }
        EXPECT_EQ(count(log, "view.SimpleFinishedTitle"), 1);
        EXPECT_EQ(count(log, "view.ResetGame"), 1);
        // The record keeps 60 s, Medium and Normal size from the settings.
        EXPECT_EQ(training.GetDuration(), 60);
        EXPECT_EQ(training.GetSpeed(), "Medium");
        EXPECT_EQ(training.GetSettings(), "Target Size=Normal/");
        EXPECT_TRUE(training.GetType().isEmpty()); // a free game's record gets no type
        return out;
    }
};

TEST_F(ChaseScriptedGame, SixtySecondsOnTargetGiveOneHundredPercent)
{
    const GameOutcome out = play(false);
    EXPECT_EQ(out.endSteps, 1);
    EXPECT_EQ(out.shownAtEnd, "100.0%");
    EXPECT_DOUBLE_EQ(out.result, 100.0);

    // The clock: "00:01" to "01:00"; red at 28 and 30 seconds (half time and 2 s before), else black.
    ASSERT_FALSE(out.clocks.empty());
    // The last clock text is the full game length.
    EXPECT_EQ(out.clocks.back().first, "01:00");
    for (const auto& [text, colour] : out.clocks) {
        const bool red = text == "00:28" || text == "00:30";
        EXPECT_EQ(colour, red ? QColor(255, 0, 0) : QColor(0, 0, 0)) << text.toStdString();
    }
}

TEST_F(ChaseScriptedGame, OnTargetForTheFirstHalfGivesFiftyPercent)
{
    const GameOutcome out = play(true);
    EXPECT_EQ(out.endSteps, 1);
    EXPECT_EQ(out.shownAtEnd, "50.0%");
    // Allowed 0.05 off, since the two halves can differ by a sample.
    EXPECT_NEAR(out.result, 50.0, 0.05);
}

TEST_F(ChaseCtrlTest, CardGameMarksTheExerciseWithItsTypeAndResult)
{
    {
        // Card data is shared and guarded by CardLock; this exercise is Circle, 60 s, Medium,
        // Normal size.
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(1, Training{});
        CardData.Exercises[0].Course = 0;
        CardData.Exercises[0].Duration = 60;
        CardData.Exercises[0].Speed = 1;
        CardData.Exercises[0].Size = 1;
        CardData.CurrentExercise = 0;
    }
    auto p = TestPerson("Ana", "Kovac");
    // fromCard and presets are both 1, so the choices and the record come from the card exercise.
    auto ctrl = make(p, 1, 1);
    CQelPerson shellPerson(*p);
    CQelTraining training(&shellPerson);
    ctrl->Prepare(&training);
    ctrl->DrawCourse(0);
    // Target at the circle's first point (0,60): the first and third points hit; (0,0) is 60 away
    // and misses.
    ctrl->UpdateScore(0, 60);
    ctrl->UpdateScore(0, 0);
    ctrl->UpdateScore(0, 60); // 2 of 3: 66.7 %
    EXPECT_TRUE(ctrl->Finish());
    EXPECT_EQ(training.GetType(), "Chase - Circle");
    {
        std::lock_guard<Mutex> lock(CardLock);
        // The card keeps 66, the 66.7 % result with its fraction dropped, and marks the exercise
        // done.
        EXPECT_EQ(CardData.Exercises[0].Result, 66);
        EXPECT_EQ(CardData.Exercises[0].Done, 1);
        CardData.Exercises.clear();
    }
}

TEST_F(ChaseCtrlTest, CardPresetsAreCheckedAndApplyOnlyWhatChanges)
{
    struct Case {
        const char* name;
        bool exercise;
        std::int32_t course, size, speed, duration;
        std::array<int, 4> want; // course, duration, speed, size
        int applies;
        float targetSize;
    };
    // applies counts the fields that differ from the defaults {1,0,1,1}. A duration of 90 maps to
    // index 0 and leaves only the course changed (1 apply). Course 5 and size 3 fall back to 1
    // while duration 180 and speed 2 change (2 applies). CurrentExercise 3 with one exercise
    // loaded leaves every default.
    const Case cases[] = {
        {"defaults change nothing", true, 1, 1, 1, 60, {1, 0, 1, 1}, 0, 60.0f},
        {"all four", true, 4, 2, 0, 180, {4, 2, 0, 2}, 4, 80.0f},
        {"small at 120 s", true, 0, 0, 2, 120, {0, 1, 2, 0}, 4, 40.0f},
        {"other duration is 60 s", true, 3, 1, 1, 90, {3, 0, 1, 1}, 1, 60.0f},
        {"hostile values fall back", true, 77, -5, 1000, -120, {1, 0, 1, 1}, 0, 60.0f},
        {"course 5 and size 3", true, 5, 3, 2, 180, {1, 2, 2, 1}, 2, 60.0f},
        {"no current exercise", false, 0, 0, 0, 0, {1, 0, 1, 1}, 0, 60.0f},
    };
    // Each case loads its own exercise and builds a new controller, so presets apply at
    // construction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<Mutex> lock(CardLock);
            CardData.Exercises.assign(1, Training{});
            CardData.Exercises[0].Course = c.course;
            CardData.Exercises[0].Size = c.size;
            CardData.Exercises[0].Speed = c.speed;
            CardData.Exercises[0].Duration = c.duration;
            CardData.CurrentExercise = c.exercise ? 0 : 3;
        }
        auto ctrl = make(nullptr, 1, 1);
        EXPECT_EQ(windows.settings->indices, c.want);
        EXPECT_EQ(windows.settings->applies, c.applies);
        EXPECT_EQ(ctrl->CourseChoice(), c.want[0]);
        EXPECT_EQ(ctrl->DurationChoice(), c.want[1]);
        EXPECT_EQ(ctrl->SpeedChoice(), c.want[2]);
        EXPECT_EQ(ctrl->TargetSize(), c.targetSize);
        EXPECT_EQ(ctrl->Chart().courseOutline().style(), ChaseCourse::CourseOutline(c.want[0], true).style);
        // When the choices come from a card, the settings part of the view is hidden.
        EXPECT_TRUE(windows.view->settingsHidden);
    }
    std::lock_guard<Mutex> lock(CardLock);
    CardData.Exercises.clear();
    CardData.CurrentExercise = 0;
}

TEST_F(ChaseCtrlTest, FillResultAndTrainingTypeFollowTheChoices)
{
    auto ctrl = make();
    const char* const types[] = {"Chase - Circle", "Chase - Cross", "Chase - Axis", "Chase - X-Axis", "Chase - Y-Axis"};
    // The training type follows the course index set in the settings window.
    for (int course = 0; course < 5; ++course) {
        windows.settings->SetItemIndex(ChaseSettingsView::Course, course);
        EXPECT_EQ(ctrl->GetTrainingType(), types[course]);
    }
    windows.settings->SetItemIndex(ChaseSettingsView::Speed, 2);
    windows.settings->SetItemIndex(ChaseSettingsView::Size, 0);
    windows.settings->SetItemIndex(ChaseSettingsView::Duration, 2);
    // DrawCourse(4) places the target at the Y-Axis start (0,0), so the sample at (0,0) hits.
    ctrl->DrawCourse(4);
    ctrl->UpdateScore(0, 0);
    CQelTraining t;
    t.SetData({1, 2, 3});
    // FillResult copies the score, duration, speed text and size text into the record and empties
    // its data.
    ctrl->FillResult(&t);
    EXPECT_DOUBLE_EQ(t.GetResult(), 100.0);
    EXPECT_EQ(t.GetDuration(), 180);
    EXPECT_EQ(t.GetSpeed(), "Slow");
    EXPECT_EQ(t.GetSettings(), "Target Size=Small/");
    EXPECT_TRUE(t.GetData().empty());

    // Applying the settings collapses the target (all corners at half the size) until it is placed
    // again; the settings window places it on the course right after.
    EXPECT_EQ(ctrl->TargetSize(), 40.0f);
    // Size choice 2 makes the target 80; its box collapses to every corner at 40 until DrawCourse
    // places it again at ±40.
    ctrl->ApplySettings(2, 2, 4, 2);
    EXPECT_EQ(ctrl->TargetSize(), 80.0f);
    EXPECT_EQ(ctrl->Chart().target().x0(), 40.0);
    EXPECT_EQ(ctrl->Chart().target().y1(), 40.0);
    ctrl->DrawCourse(4);
    EXPECT_EQ(ctrl->Chart().target().x0(), -40.0);
    EXPECT_EQ(ctrl->Chart().target().y1(), 40.0);
}

TEST_F(ChaseCtrlTest, AxisRangesFollowTheCentreOfPressureInBothUnits)
{
    auto ctrl = make();
    auto& chart = ctrl->Chart().model();
    // x 140 gives range 165: bottom ±195 and left ±165, with the left axis no longer automatic.
    ctrl->OnSample(0, 140, 0, false);
    EXPECT_EQ(chart.bottomAxis().minimum(), -195.0);
    EXPECT_EQ(chart.bottomAxis().maximum(), 195.0);
    EXPECT_EQ(chart.leftAxis().maximum(), 165.0);
    EXPECT_FALSE(chart.leftAxis().automatic());
    // |y| 300 gives range 325.
    ctrl->OnSample(40, -20, -300, false);
    EXPECT_EQ(chart.leftAxis().minimum(), -325.0);
    // Range drops back to the 150 floor when the sample returns near the centre.
    ctrl->OnSample(80, 125, -125, false);
    EXPECT_EQ(chart.leftAxis().maximum(), 150.0);
    // The trail keeps 14 points; the newest is the last sample.
    EXPECT_EQ(ctrl->Chart().trail().points().size(), 14u);
    EXPECT_EQ(ctrl->Chart().trail().points().back(), QPointF(125, -125));

    // In inches, range 150 gives a left limit of 5 and a bottom limit of 5 plus 30 mm in inches,
    // about 6.18.
    CQelSettings::GetInstance().SetUnits(false);
    ctrl->SetAxisRange(150);
    EXPECT_EQ(chart.leftAxis().maximum(), 5.0);
    EXPECT_NEAR(chart.bottomAxis().maximum(), 5.0 + 30 * ChaseCourse::kInchesPerMm, 1e-12);
    EXPECT_NEAR(chart.bottomAxis().maximum(), 6.18, 0.01);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ChaseCtrlTest, ABadRangeIsReportedAsGraphZoomErrorAndChangesNothing)
{
    auto ctrl = make();
    auto& chart = ctrl->Chart().model();
    // Bottom limits would be -(range + 30) = 70 and range + 30 = -70, a minimum above the maximum.
    ctrl->SetAxisRange(-100); // bottom would run from 70 down to -70
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Graph Zoom Error");
    EXPECT_FALSE(messages.messages[0].text.isEmpty());
    // The axes keep the limits from range 150.
    EXPECT_EQ(chart.bottomAxis().minimum(), -180.0);
    EXPECT_EQ(chart.bottomAxis().maximum(), 180.0);
    EXPECT_EQ(chart.leftAxis().maximum(), 150.0);
}

TEST_F(ChaseCtrlTest, SensorsAndPlatformOutlineFromTheParameterBlock)
{
    auto ctrl = make();
    // The platform fake starts with four sensors, giving a rectangle outline.
    ctrl->DrawSensors();
    auto& chart = ctrl->Chart();
    EXPECT_EQ(chart.sensors().size(), 4u);
    EXPECT_TRUE(chart.platformArea().visible());
    EXPECT_EQ(chart.platformArea().style(), port::ChartShapeStyle::Rectangle);
    EXPECT_EQ(chart.platformArea().x0(), 200.0);
    EXPECT_EQ(chart.platformArea().x1(), -200.0);
    EXPECT_EQ(chart.platformArea().y0(), -150.0);
    EXPECT_EQ(chart.sensors()[0]->x0(), 190.0);
    EXPECT_EQ(chart.sensors()[0]->pen().color, port::fromWindowsColor(16711680));

    platform.sensorCount = 3;
    // Each call replaces the sensor circles and outline to match the sensor count: three give an
    // inverted triangle, none gives no outline.
    ctrl->DrawSensors(); // a second showing replaces the circles
    EXPECT_EQ(chart.sensors().size(), 3u);
    EXPECT_EQ(chart.platformArea().style(), port::ChartShapeStyle::InvertedTriangle);
    platform.sensorCount = 0;
    ctrl->DrawSensors();
    EXPECT_TRUE(chart.sensors().empty());
    EXPECT_FALSE(chart.platformArea().visible());
}
