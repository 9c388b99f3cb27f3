// The Chase windows offscreen: the settings window applies a choice once per change, a card game hides
// the settings picture, the course view draws the target where the controller placed it, the help
// window's texts; and a picture of the whole window over the simulated board for people to look at
// (build/screenshots/chase.png).
#include "tests/support/GameRig.h"
#include "tests/support/PictureRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/TrainerTestBed.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"
#include "port/ChartRenderer.h"
#include "port/ChartView.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/RadioGroup.h"
#include "training/forms/TChaseHelpForm.h"
#include "training/forms/TChaseSettingsForm.h"
#include "training/forms/TChaseTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Records each ApplySettings call in order and each course passed to DrawCourse, so the test can
// compare whole call histories; Translate returns "window/key", which lets the caption checks see
// exactly which key each text came from.
struct RecordingTarget : ChaseSettingsTarget {
    // One ApplySettings call's arguments, in the order duration, speed, course, size; the
    // defaulted equality lets two vectors of calls be compared as a whole.
    struct Apply {
        int duration, speed, course, size;
        bool operator==(const Apply&) const = default;
    };
    std::vector<Apply> applies;
    std::vector<int> draws;
    void ApplySettings(int d, int s, int c, int z) override { applies.push_back({d, s, c, z}); }
    void DrawCourse(int course) override { draws.push_back(course); }
    BeepThread* SoundThread() const override { return nullptr; }
    // For example ("ChaseSettingsForm", "CourseRadioGroup") gives
    // "ChaseSettingsForm/CourseRadioGroup", the title expected below.
    QString Translate(const QString& window, const QString& key) override { return window + QLatin1Char('/') + key; }
};

TEST(ChaseSettingsWindow, AppliesOncePerChangeAndNothingOnTheSameValue)
{
    RecordingTarget target;
    // As the checks below show, the form starts with course 1, duration 0, speed 1 and size 1.
    TChaseSettingsForm form(nullptr, 1, 0, 1, 1, &target);
    EXPECT_TRUE(target.applies.empty()); // building it applies nothing

    // Translated captions and items; the indices are those given, not the layout's.
    RadioGroup* course = form.GroupBox(ChaseSettingsView::Course);
    EXPECT_EQ(course->title(), "ChaseSettingsForm/CourseRadioGroup");
    EXPECT_EQ(course->items(), (QStringList{"ChaseSettingsForm/_Course_Circle", "ChaseSettingsForm/_Course_Cross",
                                            "ChaseSettingsForm/_Course_Axis", "ChaseSettingsForm/_Course_XAxis",
                                            "ChaseSettingsForm/_Course_YAxis"}));
    EXPECT_EQ(form.GroupBox(ChaseSettingsView::Duration)->items().at(2), "ChaseSettingsForm/_Duration_180");
    EXPECT_EQ(form.ItemIndex(ChaseSettingsView::Course), 1);
    EXPECT_EQ(form.ItemIndex(ChaseSettingsView::Duration), 0);
    EXPECT_EQ(form.ItemIndex(ChaseSettingsView::Speed), 1);
    EXPECT_EQ(form.ItemIndex(ChaseSettingsView::Size), 1);
    EXPECT_TRUE(course->button(1)->isChecked());

    // Setting the index a group already has must not call ApplySettings.
    form.SetItemIndex(ChaseSettingsView::Course, 1); // same value
    EXPECT_TRUE(target.applies.empty());

    // Trace of the expected calls: course 3 gives {0,1,3,1}; the first speed click gives
    // {0,2,3,1}; the second click on the same button gives nothing; size 0 gives {0,2,3,0};
    // duration 2 gives {2,2,3,0}.
    form.SetItemIndex(ChaseSettingsView::Course, 3); // set in code
    form.GroupBox(ChaseSettingsView::Speed)->button(2)->click(); // a touch
    form.GroupBox(ChaseSettingsView::Speed)->button(2)->click(); // the chosen item again
    form.SetItemIndex(ChaseSettingsView::Size, 0);
    form.SetItemIndex(ChaseSettingsView::Duration, 2);
    const std::vector<RecordingTarget::Apply> want{{0, 1, 3, 1}, {0, 2, 3, 1}, {0, 2, 3, 0}, {2, 2, 3, 0}};
    EXPECT_EQ(target.applies, want);
    // DrawCourse follows each apply and gets the current course, 3, whichever group changed.
    EXPECT_EQ(target.draws, (std::vector<int>{3, 3, 3, 3}));

    form.SetGroupsEnabled(false);
    // Group(g) for g from 0 to 3 covers all four groups, so disabling reaches each of them.
    for (int g = 0; g < 4; ++g)
        EXPECT_FALSE(form.GroupBox(ChaseSettingsView::Group(g))->isEnabled());
    form.SetGroupsEnabled(true);
    EXPECT_TRUE(form.GroupBox(ChaseSettingsView::Size)->isEnabled());
}

// Every test starts and ends with units set to true (millimetres, as the course test shows), so a
// test that switches to inches does not change the next one.
class ChaseWindowTest : public ::testing::Test, protected TrainerTestBed {
protected:
    ChaseWindowTest() { CQelSettings::GetInstance().SetUnits(true); }
    ~ChaseWindowTest() override { CQelSettings::GetInstance().SetUnits(true); }

    // Returns null when the game window is not a TChaseTrainerForm, which the tests check with
    // ASSERT_NE before using it.
    static TChaseTrainerForm* form(CQelBChaseTrainerCtrl& ctrl)
    {
        return dynamic_cast<TChaseTrainerForm*>(ctrl.GameWindow());
    }
};

TEST_F(ChaseWindowTest, CardGameHidesTheSettingsPictureAndSetsTheCardsChoices)
{
    {
        // The controller reads CardData, so it is written only while CardLock is held.
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(1, Training{});
        CardData.Exercises[0].Course = 0;
        CardData.Exercises[0].Size = 2;
        CardData.Exercises[0].Speed = 9; // not a speed: the default stays
        // A duration of 180 selects index 2, the "_Duration_180" item.
        CardData.Exercises[0].Duration = 180;
        CardData.CurrentExercise = 0;
    }
    // With the fifth argument 1 the controller takes its choices from the card's current exercise;
    // the free game below passes 0.
    CQelBChaseTrainerCtrl cardGame(nullptr, nullptr, nullptr, nullptr, 1, 1, env);
    TChaseTrainerForm* window = form(cardGame);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->SettingsImage()->isHidden());
    EXPECT_TRUE(window->SettingsLabel()->isHidden());
    auto* settings = dynamic_cast<TChaseSettingsForm*>(cardGame.SettingsWindow());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ItemIndex(ChaseSettingsView::Course), 0);
    EXPECT_EQ(settings->ItemIndex(ChaseSettingsView::Size), 2);
    EXPECT_EQ(settings->ItemIndex(ChaseSettingsView::Speed), 1);
    EXPECT_EQ(settings->ItemIndex(ChaseSettingsView::Duration), 2);
    EXPECT_EQ(cardGame.CourseChoice(), 0);
    // Size index 2 gives a target size of 80.
    EXPECT_EQ(cardGame.TargetSize(), 80.0f);
    {
        std::lock_guard<Mutex> lock(CardLock);
        // The exercises are cleared so the free game below finds no card data.
        CardData.Exercises.clear();
    }

    CQelBChaseTrainerCtrl freeGame(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
    EXPECT_FALSE(form(freeGame)->SettingsImage()->isHidden());
    // Before any score the percent panel shows "100.0%".
    EXPECT_EQ(form(freeGame)->PercentPanel()->text(), "100.0%");
    EXPECT_EQ(form(freeGame)->CountdownPlacement(), 1);
    EXPECT_EQ(form(freeGame)->ResultLabel()->text(), "ChaseTrainerForm/ResultLabel");
    EXPECT_EQ(form(freeGame)->Header()->text(), "ChaseTrainerForm/_Chase");
}

// The result window of a finished game reads the result as the window's result panel does, one decimal
// and a per cent sign, for a free game and for one from the card; the card keeps the whole number.
TEST_F(ChaseWindowTest, ResultWindowReadsTheResultAsThePanelAndTheCardKeepsItsWholeNumber)
{
    struct Row {
        int hits, misses;
        const char* shown; // on the panel and in the result window
        int onCard;
    };
    // Panel text is hits/(hits+misses) as a percentage with one decimal, while the card keeps only
    // the whole part: 2 of 3 gives 66.67, shown "66.7%" and stored as 66; 1 of 16 gives 6.25,
    // shown "6.3%" and stored as 6; 7 hits and no misses give "100.0%".
    const Row rows[] = {
        {276, 724, "27.6%", 27}, {2, 1, "66.7%", 66},   {879, 121, "87.9%", 87}, {1, 15, "6.3%", 6},
        {0, 5, "0.0%", 0},       {7, 0, "100.0%", 100}, {1, 199, "0.5%", 0},
    };
    auto person = TestPerson("Ana", "Kovac");
    for (const Row& row : rows) {
        for (const bool fromCard : {false, true}) {
            SCOPED_TRACE(std::string(row.shown) + (fromCard ? ", card game" : ", free game"));
            {
                std::lock_guard<Mutex> lock(CardLock);
                CardData.Exercises.assign(1, Training{});
                CardData.CurrentExercise = 0;
            }
            dialogs.trainingResults.clear();
            dialogs.cardResultTexts.clear();
            // The person and the card flag are passed only for card games, so each row is played
            // as both kinds of game.
            CQelBChaseTrainerCtrl ctrl(nullptr, fromCard ? person : nullptr, nullptr, nullptr, fromCard ? 1 : 0, 0, env);
            TChaseTrainerForm* window = form(ctrl);
            ASSERT_NE(window, nullptr);
            CQelPerson who(*person);
            CQelTraining training(&who);
            QString panel;
            // Queued so that it runs inside the window loop that Prepare starts; CloseWindow ends
            // that loop, so Prepare returns after the scoring has run.
            QTimer::singleShot(0, window, [&] {
                ctrl.DrawCourse(0); // the target on the circle's first point, (0, 60)
                for (int i = 0; i < row.hits; ++i)
                    ctrl.UpdateScore(0, 60);
                for (int i = 0; i < row.misses; ++i)
                    ctrl.UpdateScore(0, -60);
                // The panel is read before Finish, so the result window is compared with what the
                // game showed while it ran.
                panel = window->PercentPanel()->text();
                ctrl.Finish();
                window->CloseWindow();
            });
            ctrl.Prepare(&training);
            EXPECT_EQ(panel.toStdString(), row.shown);
            // Card games report their result text in cardResultTexts and free games in
            // trainingResults, each exactly once.
            const std::vector<QString>& shown = fromCard ? dialogs.cardResultTexts : dialogs.trainingResults;
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown.front().toStdString(), panel.toStdString());
            std::lock_guard<Mutex> lock(CardLock);
            // Only a card game writes back to the card: the whole-number result and Done set to 1.
            EXPECT_EQ(CardData.Exercises[0].Result, fromCard ? row.onCard : 0);
            EXPECT_EQ(CardData.Exercises[0].Done, fromCard ? 1 : 0);
            CardData.Exercises.clear();
        }
    }
}

TEST_F(ChaseWindowTest, CourseViewShowsTheTargetFillAtTheTargetCentre)
{
    for (bool si : {true, false}) {
        SCOPED_TRACE(si ? "millimetres" : "inches");
        CQelSettings::GetInstance().SetUnits(si);
        CQelBChaseTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
        TChaseTrainerForm* window = form(ctrl);
        ASSERT_NE(window, nullptr);
        // At 1280 by 1024 the course view is 904 by 753, as checked below.
        window->resize(1280, 1024);
        window->show();
        auto* settings = ctrl.SettingsWindow();
        settings->SetItemIndex(ChaseSettingsView::Course, 0);
        settings->SetItemIndex(ChaseSettingsView::Speed, 2);
        // A running sample at 10000 ms moves the target, and the point (-120, -120) keeps the
        // trail's pixels away from it.
        ctrl.OnSample(10000, -120, -120, true); // the trail lies far from the target

        port::ChartView* view = window->PosturogramChart();
        EXPECT_EQ(view->size(), QSize(904, 753));
        const TrackPoint centre = ctrl.TargetCentre();
        // At this time and speed the target sits on point 80 of the circle track.
        EXPECT_EQ(centre, ctrl.Course().track(ChaseCourse::Track::Circle)[80]);
        // ToChart converts track units for the chosen unit system before the mapper finds the
        // pixel, so the same check holds in millimetres and inches.
        const QPoint pixel = view->mapper().toPixelRounded(
            {ChaseCourse::ToChart(centre.x, si), ChaseCourse::ToChart(centre.y, si)});
        const QImage image = view->grab().toImage();
        // The colour constant is in Windows form, so it is converted before comparing with the
        // grabbed pixel.
        EXPECT_EQ(image.pixelColor(pixel), port::fromWindowsColor(ChaseChart::kTargetColour));
        // Outside the target, on the opposite side of the platform centre, the plot's own colour.
        const QPoint away = view->mapper().toPixelRounded(
            {ChaseCourse::ToChart(-centre.x, si), ChaseCourse::ToChart(-centre.y, si)});
        EXPECT_NE(image.pixelColor(away), port::fromWindowsColor(ChaseChart::kTargetColour));
        window->hide();
    }
}

TEST(ChaseHelpWindow, TranslatesItsTextsAndDrawsItsPictures)
{
    // The translator joins window and key with a slash, so each text shows which key it was looked
    // up with.
    TChaseHelpForm help(nullptr, [](const QString& w, const QString& k) { return w + QLatin1Char('/') + k; });
    for (const char* name : {"GoalLabel", "Goal1StaticText", "Goal2StaticText", "ObjectsLabel", "CopLabel", "TargetLabel",
                             "PositionStaticText"}) {
        ASSERT_NE(help.Text(name), nullptr) << name;
        EXPECT_EQ(help.Text(name)->text(), QStringLiteral("ChaseHelpForm/") + QLatin1String(name));
    }
    for (const char* name : {"Image1", "Image2", "Image4"}) {
        ASSERT_NE(help.Picture(name), nullptr) << name;
        const QImage image = help.Picture(name)->pixmap().toImage();
        ASSERT_FALSE(image.isNull()) << name;
        // The pictures are drawn: the middle is not transparent.
        EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0) << name;
    }
}

// ---- the whole window over the simulated board

// The bounding box of the target's fill in the chart as shown.
QRect targetBox(port::ChartView& view)
{
    const QImage image = view.grab().toImage();
    const QColor fill = port::fromWindowsColor(ChaseChart::kTargetColour);
    // The box starts empty and each fill pixel is joined to it as a 1 by 1 rectangle; with no fill
    // pixel it stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == fill)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ChaseWindowPicture, TheChartKeepsItsPlotAreaAndARoundTargetInEveryState)
{
    // The course view widens its range when the person leans far (the pointer on a button, with the
    // simulated board): the plot area stays where it is, and a millimetre stays as long across as up and
    // down, so the target stays round and the platform keeps its shape.
    PictureRig rig;
    CQelBChaseTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, rig.env);
    auto* window = dynamic_cast<TChaseTrainerForm*>(ctrl.GameWindow());
    ASSERT_NE(window, nullptr);
    window->resize(1280, 1024);
    window->show();
    port::ChartView* view = window->PosturogramChart();
    std::uint32_t elapsed = 0;
    // Puts a 700 load at (x, y), then moves on 160 ms in four 40 ms steps; the board's time is set
    // before each timer step so that new samples carry it, and events are processed so that the
    // chart repaints.
    auto standAt = [&](int x, int y) {
        rig.platform.stand(700.0, x, y);
        for (int i = 0; i < 4; ++i) {
            elapsed += 40;
            rig.platform.elapsed = elapsed;
            rig.timers.advance(40);
        }
        QApplication::processEvents();
    };
    auto expectOnePlotAreaAndARoundTarget = [&](const char* state) {
        SCOPED_TRACE(state);
        // The view keeps its place (64, 83) in the window and its size 904 by 753 in each state.
        EXPECT_EQ(QRect(view->mapTo(window, QPoint(0, 0)), view->size()), QRect(64, 83, 904, 753));
        // The plot area fills the whole view rectangle, with no margin taken off for axes.
        EXPECT_EQ(port::ChartRenderer::plotRect(ctrl.Chart().model(), view->rect(), view), view->rect());
        const port::ChartMapper mapper = view->mapper();
        // Pixels for 100 chart units across and up; y is taken the other way round because pixel
        // rows grow downward, and the two must agree within 1%.
        const double across = mapper.toPixelX(100.0) - mapper.toPixelX(0.0);
        const double upDown = mapper.toPixelY(0.0) - mapper.toPixelY(100.0);
        EXPECT_NEAR(across, upDown, 0.01 * upDown);
        const QRect target = targetBox(*view);
        ASSERT_FALSE(target.isEmpty());
        // A round target has a box with width and height within 2 pixels of each other.
        EXPECT_NEAR(target.width(), target.height(), 2);
    };
    struct Lean {
        const char* state;
        int x, y;
    };
    const Lean leans[] = {{"idle, standing in the middle", 0, 0},
                          {"idle, leaning far to the right", 240, 0},
                          {"idle, leaning far back", 0, -300},
                          {"idle, leaning far forward and left", -200, 260}};
    for (const Lean& lean : leans) {
        standAt(lean.x, lean.y);
        expectOnePlotAreaAndARoundTarget(lean.state);
    }
    // The settings window open, the course changed there, the pointer on the window's buttons.
    bool looked = false;
    // ShowSettings returns only after the settings window closes, so these checks are queued to
    // run while it is open, and the lambda closes it at the end.
    QTimer::singleShot(0, window, [&] {
        standAt(-300, -330);
        expectOnePlotAreaAndARoundTarget("settings open");
        ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Course, 0);
        standAt(40, -330);
        expectOnePlotAreaAndARoundTarget("course changed");
        looked = true;
        // The settings window is reached through its interface, so it is cast to QWidget to close
        // it.
        dynamic_cast<QWidget*>(ctrl.SettingsWindow())->close();
    });
    ctrl.ShowSettings();
    EXPECT_TRUE(looked);
    standAt(0, 0);
    expectOnePlotAreaAndARoundTarget("settings closed");
    window->hide();
}

TEST(ChaseWindowPicture, RendersWithTheSimulatedBoard)
{
    PictureRig rig;
    // Binds the rig's members by name; only platform, timers and messages are used below.
    auto& [dialogs, platform, clock, timers, messages, env] = rig;

    auto person = std::make_shared<CQelPerson>();
    person->SetFirstName(QStringLiteral("Ana"));
    person->SetLastName(QStringLiteral("Kovac"));
    CQelBChaseTrainerCtrl ctrl(nullptr, person, nullptr, nullptr, 0, 0, env);
    auto* window = dynamic_cast<TChaseTrainerForm*>(ctrl.GameWindow());
    ASSERT_NE(window, nullptr);
    // Course 0 is chosen before show, which starts the measurement.
    ctrl.SettingsWindow()->SetItemIndex(ChaseSettingsView::Course, 0);
    window->resize(1280, 1024);
    window->show(); // draws the sensors and starts the measurement
    ASSERT_TRUE(ctrl.IsScanning());
    ASSERT_EQ(ctrl.Chart().sensors().size(), 4u);

    // The game runs for 12.5 s; the person follows the target a little behind and off to one side.
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    ASSERT_TRUE(ctrl.StartMeasurement());
    // 30 ms steps up to 12500 ms; from 1500 ms on, the person stands where the target was 1500 ms
    // earlier, and before that at the target's starting point.
    for (std::uint32_t t = 0; t <= 12500; t += 30) {
        const TrackPoint target = ctrl.UpdateTarget(t > 1500 ? t - 1500 : 0);
        // A fixed offset of +8 and -6 from the target.
        platform.stand(700.0, target.x + 8, target.y - 6);
        // The board's time advances in whole 20 ms: t = 30 gives 20, t = 50 gives 40.
        platform.elapsed = t / 20 * 20;
        timers.advance(30);
    }
    QApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty());
    // 12500 ms shows as whole seconds, "00:12".
    EXPECT_EQ(window->TimePanel()->text(), "00:12");
    // The lag and the offset make the panel move away from its starting "100.0%".
    EXPECT_NE(window->PercentPanel()->text(), "100.0%");

    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 1024));
    // The folder is under the build directory given by KELVO_BINARY_DIR; mkpath creates it when it
    // is missing.
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/chase.png")));
    window->hide();
}

} // namespace
