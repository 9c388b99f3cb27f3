// The Tennis windows offscreen: the settings window (points only from choices made while shown, a close
// is a hide, it belongs to the game window), a card game hiding the settings picture, the playing area
// showing the court's picture, the help window's texts; and a picture of a game in progress for people
// to look at (build/screenshots/tennis.png).
#include "tests/support/TrainerTestBed.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "services/TextCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/RadioGroup.h"
#include "training/forms/TMazeHelpForm.h"
#include "training/forms/TTennisHelpForm.h"
#include "training/forms/TTennisSettingsForm.h"
#include "training/forms/TTennisTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <mutex>

using namespace testsupport;

namespace {

// A fake settings target that keeps a record of what the form asks of it. It stores each
// ApplySettings pair in call order and counts ShowSettings calls. When view is set, each
// ShowSettings call also flips that view between shown and hidden, so an OK or a close that goes
// through the target really hides the form.
struct RecordingTarget : TennisSettingsTarget {
    std::vector<std::pair<int, int>> applies;
    int toggles = 0;
    // This stays null until the test sets it. The form takes the target in its constructor, so the
    // target can only learn the form afterwards; while it is null, ShowSettings only counts.
    TennisSettingsView* view = nullptr;
    void ApplySettings(int size, int speed) override { applies.push_back({size, speed}); }
    void ShowSettings() override
    {
        ++toggles;
        if (view)
            view->IsShown() ? view->HideWindow() : view->ShowWindow();
    }
    // Returns no sound thread, so nothing in these tests plays a beep.
    BeepThread* SoundThread() const override { return nullptr; }
    // Joins window and key with a slash: "TennisSettingsForm" and "SizeRadioGroup" give
    // "TennisSettingsForm/SizeRadioGroup". The caption checks below can therefore see which text
    // key each caption asked for.
    QString Translate(const QString& window, const QString& key) override { return window + QLatin1Char('/') + key; }
};

TEST(TennisSettingsWindow, ChoicesCountOnlyWhileShownAndACloseIsAHide)
{
    QWidget owner;
    RecordingTarget target;
    // The 0 and 1 come back below as the starting item indexes for Size and Speed: Large and Slow.
    TTennisSettingsForm form(&owner, 0, 1, &target);
    target.view = &form;
    // The form is a child of the owner without being modal, so the game window stays usable while
    // it is open.
    EXPECT_EQ(form.parentWidget(), &owner); // stays above the game window that owns it
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.size(), QSize(224, 447));

    EXPECT_EQ(form.GroupBox(TennisSettingsView::Size)->title(), "TennisSettingsForm/SizeRadioGroup");
    EXPECT_EQ(form.GroupBox(TennisSettingsView::Size)->items(),
              (QStringList{"TennisSettingsForm/_Platform_Large", "TennisSettingsForm/_Platform_Small"}));
    EXPECT_EQ(form.GroupBox(TennisSettingsView::Speed)->items(),
              (QStringList{"TennisSettingsForm/_Speed_Fast", "TennisSettingsForm/_Speed_Slow"}));
    EXPECT_EQ(form.PointsPerGroupBox()->title(), "TennisSettingsForm/PointsPerGroupBox");
    // The item lists are ordered Large, Small and Fast, Slow. Index 0 on Size is therefore Large,
    // and index 1 on Speed is Slow.
    EXPECT_EQ(form.ItemIndex(TennisSettingsView::Size), 0);
    EXPECT_EQ(form.ItemIndex(TennisSettingsView::Speed), 1);
    // Large at Slow is worth 10 points, the value the later clicks move away from.
    EXPECT_EQ(form.PointsCaption(), "10");

    // Hidden: a choice set in code takes no effect (a card's choices).
    form.SetItemIndex(TennisSettingsView::Size, 1);
    // A hidden form ignores choices made in code: no ApplySettings call, and the caption stays at
    // 10.
    EXPECT_TRUE(target.applies.empty());
    EXPECT_EQ(form.PointsCaption(), "10");
    // Back to Large, so the clicks below start from the same state as the constructor left.
    form.SetItemIndex(TennisSettingsView::Size, 0);

    // Shown: Small at Slow 15, at Fast 20, Large at Fast 15.
    form.ShowWindow();
    ASSERT_TRUE(form.IsShown());
    // Each step clicks one radio button and names the points caption expected right after that
    // click.
    struct Step {
        TennisSettingsView::Group group;
        int index;
        const char* points;
    };
    for (const Step& s : {Step{TennisSettingsView::Size, 1, "15"}, Step{TennisSettingsView::Speed, 0, "20"},
                          Step{TennisSettingsView::Size, 0, "15"}}) {
        // The trace: Size 1 gives Small/Slow and "15"; Speed 0 gives Small/Fast and "20"; Size 0
        // gives Large/Fast and "15".
        form.GroupBox(s.group)->button(s.index)->click();
        EXPECT_EQ(form.PointsCaption(), s.points);
    }
    // Each click applied once, as (size index, speed index), in click order, matching the trace
    // above.
    EXPECT_EQ(target.applies, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {0, 0}}));

    // OK closes through the controller's toggle; the window and its choices survive.
    form.OKButton()->click();
    EXPECT_FALSE(form.IsShown());
    // OK hides the form by calling the target's ShowSettings, not by closing the form itself, so
    // the toggle count goes to 1.
    EXPECT_EQ(target.toggles, 1);
    form.ShowWindow();
    // On reopening, the form still shows the last shown choices: 15 points at Fast.
    EXPECT_EQ(form.PointsCaption(), "15");
    EXPECT_EQ(form.ItemIndex(TennisSettingsView::Speed), 0);
    form.close();
    EXPECT_FALSE(form.IsShown());
    // close() also goes through the target's toggle, which brings the count to 2. The form object
    // lives on afterwards, so a close only hides it.
    EXPECT_EQ(target.toggles, 2);

    // Disabling the groups turns off both radio group boxes together.
    form.SetGroupsEnabled(false);
    EXPECT_FALSE(form.GroupBox(TennisSettingsView::Size)->isEnabled());
    EXPECT_FALSE(form.GroupBox(TennisSettingsView::Speed)->isEnabled());
}

// Uses TrainerTestBed for the env, platform, timers, clock and messages that the tests below use.
class TennisWindowTest : public ::testing::Test, protected TrainerTestBed {
protected:
    // Gives null when the game window is not a TTennisTrainerForm, which is why each test asserts
    // the result.
    static TTennisTrainerForm* form(CQelBTennisTrainerCtrl& ctrl) { return dynamic_cast<TTennisTrainerForm*>(ctrl.GameWindow()); }
};

TEST_F(TennisWindowTest, TheSettingsPictureTogglesTheSettingsWindowAboveTheGame)
{
    // The 0, 0 here stand against the 1, 1 of the card test below. Here the settings picture stays
    // usable.
    CQelBTennisTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
    TTennisTrainerForm* window = form(ctrl);
    ASSERT_NE(window, nullptr);
    auto* settings = dynamic_cast<TTennisSettingsForm*>(ctrl.SettingsWindow());
    ASSERT_NE(settings, nullptr);
    // The settings window is parented to the game window, so it stays above the game.
    EXPECT_EQ(settings->parentWidget(), window);
    EXPECT_EQ(window->Header()->text(), "TennisTrainerForm/_Tennis");
    EXPECT_EQ(window->ScorePanel()->text(), "0");
    EXPECT_EQ(window->ScoreLabel()->text(), "TennisTrainerForm/ScoreLabel");

    // The first touch shows the settings window. Picking Small there gives a 96-pixel bat and 15
    // points per brick. The second touch hides the window, and the points stay at 15.
    window->SettingsImage()->touch();
    EXPECT_TRUE(settings->isVisible());
    settings->GroupBox(TennisSettingsView::Size)->button(1)->click();
    EXPECT_EQ(ctrl.Court().BatWidth(), 96);
    EXPECT_EQ(ctrl.PointsPerBrick(), 15);
    window->SettingsImage()->touch();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(ctrl.PointsPerBrick(), 15);
}

TEST_F(TennisWindowTest, ACardGameHidesTheSettingsPictureAndKeepsTenPoints)
{
    {
        // CardData is shared, so it is filled under CardLock. The controller is built after this
        // block so that it sees this one tennis exercise.
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(1, Training{});
        CardData.Exercises[0].Kind = EXERCISE_TENNIS;
        CardData.Exercises[0].Size = 1;
        CardData.Exercises[0].Speed = 0;
        CardData.CurrentExercise = 0;
    }
    CQelBTennisTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 1, 1, env);
    TTennisTrainerForm* window = form(ctrl);
    window->show();
    EXPECT_FALSE(window->SettingsImage()->isVisible());
    EXPECT_FALSE(window->SettingsLabel()->isVisible());
    EXPECT_EQ(ctrl.SettingsWindow()->ItemIndex(TennisSettingsView::Size), 1);
    EXPECT_EQ(ctrl.SettingsWindow()->ItemIndex(TennisSettingsView::Speed), 0);
    // The card's choices show up in the settings window (Small, Fast, which would score 20 there),
    // yet the points stay at 10.
    EXPECT_EQ(ctrl.PointsPerBrick(), 10);
    window->hide();
    // Clears the shared card data again so later tests start without an exercise. The lock is held
    // to the end of the test.
    std::lock_guard<Mutex> lock(CardLock);
    CardData.Exercises.clear();
}

TEST_F(TennisWindowTest, ThePlayingAreaShowsTheCourtsPicture)
{
    CQelBTennisTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
    TTennisTrainerForm* window = form(ctrl);
    QWidget* area = window->BackImage();
    EXPECT_EQ(area->geometry(), QRect(64, 83, 904, 753));
    ctrl.OnSample(0, 0, 0, false); // the bat at 371
    const QImage shown = area->grab().toImage();
    const QImage& picture = ctrl.Court().Picture();
    // Masking with 0xFFFFFF drops the alpha byte, so only the colour of each of the five points is
    // compared.
    for (const QPoint p : {QPoint(30, 130), QPoint(880, 250), QPoint(450, 500), QPoint(380, 650), QPoint(1, 1)})
        EXPECT_EQ(shown.pixel(p) & 0xFFFFFF, picture.pixel(p) & 0xFFFFFF) << p.x() << "," << p.y();
}

TEST(TennisHelpWindow, TranslatesItsTexts)
{
    // The same slash-joining translator as RecordingTarget, so each label's text names its own
    // key.
    TTennisHelpForm help(nullptr, [](const QString& window, const QString& key) { return window + QLatin1Char('/') + key; });
    EXPECT_EQ(help.size(), QSize(591, 712));
    for (const char* name : {"GoalLabel", "GoalStaticText", "ObjectsLabel", "BallLabel", "BlocksLabel", "PlatformLabel",
                             "PositionStaticText"}) {
        // Text returns null for an unknown name, hence the check before reading the label.
        QLabel* label = help.Text(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QStringLiteral("TennisHelpForm/") + QString::fromLatin1(name));
    }
}

// With the English texts, each line of the help shows whole in its box, the boxes stand apart, and the
// rows of the things on the playing area are as far apart as the rows of the other help windows.
TEST(TennisHelpWindow, ItsLinesStandApartLikeThoseOfTheOtherHelpWindows)
{
    // Loads real English texts, so the layout checks below use text lengths a user would see.
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    const auto english = [](const QString& w, const QString& k) { return TextCtrl::GetInstance().GetText(w, k); };
    TTennisHelpForm help(nullptr, english);
    TMazeHelpForm other(nullptr, english);
    // Gives a label's rectangle in the coordinates of the window it sits in, so labels nested in
    // other widgets can be compared.
    auto box = [](const QWidget& window, const QLabel* label) { return QRect(label->mapTo(&window, QPoint(0, 0)), label->size()); };
    // The gap between two row tops in the maze help window, used as the spacing every tennis row
    // must match.
    const int otherRows = box(other, other.Text("CheackpointLabel")).top() - box(other, other.Text("PlayerLabel")).top();

    const char* const lines[] = {"GoalLabel", "GoalStaticText", "ObjectsLabel", "BallLabel", "BlocksLabel", "PlatformLabel",
                                 "PositionStaticText"};
    // The window area minus 8 pixels at the right and the bottom. Every label must fit inside it.
    const QRect front(0, 0, help.width() - 8, help.height() - 8);
    const int okTop = help.OKButton()->mapTo(&help, QPoint(0, 0)).y();
    // A default QRect has its bottom at -1, so the first label only needs a top of 0 or more.
    QRect above;
    for (const char* name : lines) {
        SCOPED_TRACE(name);
        const QLabel* label = help.Text(name);
        ASSERT_NE(label, nullptr);
        ASSERT_FALSE(label->text().isEmpty());
        // The height the label needs at its current width must not exceed its actual height, so no
        // wrapped line is cut off.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()); // the text fits its box
        const QRect here = box(help, label);
        EXPECT_TRUE(front.contains(here));
        EXPECT_LT(here.bottom(), okTop);
        EXPECT_GT(here.top(), above.bottom()); // below the line above, not touching it
        above = here;
    }
    const char* const rows[] = {"BallLabel", "BlocksLabel", "PlatformLabel"};
    // Starts at 1 and compares each row's top with the row before: Ball to Blocks, then Blocks to
    // Platform.
    for (std::size_t i = 1; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(box(help, help.Text(rows[i])).top() - box(help, help.Text(rows[i - 1])).top(), otherRows);
    }
}

TEST_F(TennisWindowTest, PictureOfAGameInProgress)
{
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    QtTrainerDialogs program([](const QString& window, const QString& key) {
        try {
            // Missing texts raise TextCtrlError. The lambda turns that into an empty string, so a
            // missing key blanks the caption instead of ending the test.
            return TextCtrl::GetInstance().GetText(window, key);
        } catch (const TextCtrlError&) {
            return QString();
        }
    });
    env.dialogs = &program;
    CQelBTennisTrainerCtrl ctrl(nullptr, namedPerson("Ana", "Kovac"), nullptr, nullptr, 0, 0, env);
    TTennisTrainerForm* window = form(ctrl);
    window->resize(1280, 1024);
    window->show();
    // Showing the window is enough to start scanning.
    ASSERT_TRUE(ctrl.IsScanning());

    // A game: the person leans forward to serve, then sways so the bat sweeps the floor.
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    ASSERT_TRUE(ctrl.StartMeasurement());
    // Covers 20 seconds in 30 ms steps, 667 samples in all. The sway of ±80 repeats about every
    // 9.4 seconds. The lean is 70 for the first 2 seconds and 10 after that. The elapsed time is
    // rounded down to 20 ms, so t=90 reports 80.
    for (std::uint32_t t = 0; t <= 20000; t += 30) {
        const double sway = 80.0 * std::sin(t / 1500.0);
        platform.standAt(sway, t < 2000 ? 70 : 10);
        platform.hasSample = true;
        platform.elapsed = t / 20 * 20;
        timers.advance(30);
        clock.advance(30);
    }
    // Lets pending paint events run, so the grab below shows the last state.
    QApplication::processEvents();
    // A full game with no error message reported.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->TimeLabel()->text(), "BALLS LEFT");

    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 1024));
    // KELVO_BINARY_DIR points into the build tree. mkpath creates the folder if it is missing.
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/tennis.png")));

    // The settings and help windows too.
    ctrl.ShowSettings();
    auto* settings = dynamic_cast<TTennisSettingsForm*>(ctrl.SettingsWindow());
    EXPECT_TRUE(settings->grab().toImage().save(folder + QStringLiteral("/tennis-settings.png")));
    ctrl.ShowSettings();
    // A help window built on the game window, with the English translator. It does not catch
    // missing keys.
    TTennisHelpForm help(window, [](const QString& w, const QString& k) { return TextCtrl::GetInstance().GetText(w, k); });
    EXPECT_TRUE(help.grab().toImage().save(folder + QStringLiteral("/tennis-help.png")));
    window->hide();
}

} // namespace
