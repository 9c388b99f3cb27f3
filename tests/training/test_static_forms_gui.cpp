// The Static Pattern windows offscreen: the game window's controls and the picture it shows, the settings
// window (it answers no change until it is built, the duration moves only with its arrows and stays
// within 0..600, a new pattern is drawn at once, its controls are disabled while a game runs), the help
// and settings pictures, a picture of each pattern for people to look at (build/screenshots/static-*.png),
// and games over the simulated board through the scan loop on a stepped clock: tracing the Square
// exactly, cutting across it, a 600-second game whose measurement lasts long enough to end it, and a game
// in the shown window whose step-by-step repaints give the pixels of a whole repaint.
#include "tests/support/ChartScreen.h"
#include "tests/support/GameRig.h"
#include "tests/support/PictureRig.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/StaticFakes.h"

#include "data/CQelPerson.h"
#include "services/TextCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/forms/RadioGroup.h"
#include "training/forms/TStaticHelpForm.h"
#include "training/forms/TStaticSettingsForm.h"
#include "training/forms/TStaticTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace testsupport;

namespace {

TStaticTrainerForm* gameWindow(const CQelBStaticTrainerCtrl& ctrl)
{
    return dynamic_cast<TStaticTrainerForm*>(ctrl.GameWindow());
}

TStaticSettingsForm* settingsWindow(const CQelBStaticTrainerCtrl& ctrl)
{
    return dynamic_cast<TStaticSettingsForm*>(ctrl.SettingsWindow());
}

QString screenshotFolder()
{
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

class StaticWindowTest : public ::testing::Test, protected GameRig<SimBoardPlatform> {
protected:
    StaticWindowTest()
    {
        FrameGate::Shared() = FrameGate{};
        StaticPattern::LastSecondStamp() = 0;
    }
    std::unique_ptr<CQelBStaticTrainerCtrl> make()
    {
        return std::make_unique<CQelBStaticTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, env);
    }
};

TEST_F(StaticWindowTest, GameWindowControlsCaptionsAndPicture)
{
    auto ctrl = make();
    TStaticTrainerForm* window = gameWindow(*ctrl);
    ASSERT_NE(window, nullptr) << "the Qt windows are the fallback";
    ASSERT_NE(settingsWindow(*ctrl), nullptr);
    EXPECT_EQ(window->objectName(), "StaticTrainerForm");
    EXPECT_EQ(window->Header()->text(), "StaticTrainerForm/_Static");
    EXPECT_EQ(window->ScoreLabel()->text(), "StaticTrainerForm/ScoreLabel");
    EXPECT_EQ(window->ScorePanel()->text(), "0");
    EXPECT_EQ(window->size(), QSize(1280, 1024));
    // BackImage fills the playing area (904 x 753) and shows the controller's own picture.
    EXPECT_EQ(window->BackImage()->geometry(), QRect(64, 83, 904, 753));
    EXPECT_EQ(window->BackImage()->picture(), &ctrl->ShownPicture());
    window->show();
    for (const QSize size : {QSize(1280, 1024), QSize(1264, 988)}) {
        window->resize(size);
        EXPECT_EQ(window->BackImage()->geometry(), window->PlayingArea());
        const QRect score(window->ScorePanel()->mapTo(window, QPoint(0, 0)), window->ScorePanel()->size());
        EXPECT_TRUE(window->rect().contains(score));
    }
    window->hide();

    TStaticSettingsForm* settings = settingsWindow(*ctrl);
    EXPECT_EQ(settings->size(), QSize(224, 384));
    EXPECT_EQ(settings->DurationGroupBox()->title(), "StaticSettingsForm/DurationGroupBox");
    EXPECT_EQ(settings->TimeLabel()->text(), "StaticSettingsForm/TimeLabel");
    EXPECT_EQ(settings->PatternRadioGroup()->title(), "StaticSettingsForm/PatternRadioGroup");
    EXPECT_EQ(settings->PatternRadioGroup()->items(),
              (QStringList{"StaticSettingsForm/_Pattern_Square", "StaticSettingsForm/_Pattern_Circle",
                           "StaticSettingsForm/_Pattern_Cross", "StaticSettingsForm/_Pattern_Axis"}));
    EXPECT_EQ(settings->Pattern(), 0);
    EXPECT_EQ(settings->Duration(), 60);
    EXPECT_EQ(ctrl->GetTrainingType(), "Static Pattern - StaticSettingsForm/_Pattern_Square");
    // Every control lies whole on the front panel.
    QWidget* front = settings->findChild<QWidget*>(QStringLiteral("MainPanel"));
    ASSERT_NE(front, nullptr);
    for (QWidget* w : {static_cast<QWidget*>(settings->DurationCSpinEdit()), static_cast<QWidget*>(settings->TimeLabel()),
                       static_cast<QWidget*>(settings->PatternRadioGroup()), static_cast<QWidget*>(settings->OKButton())}) {
        const QRect onFront(w->mapTo(front, QPoint(0, 0)), w->size());
        EXPECT_TRUE(front->rect().contains(onFront)) << w->objectName().toStdString();
        EXPECT_GE(w->height(), 48) << w->objectName().toStdString();
    }
}

// The settings window built with values other than its defaults: the handlers must not run before the
// window is ready (the controller does not hold the window yet).
class EarlyValuesWindows : public RecordingStaticWindows {
public:
    using RecordingStaticWindows::RecordingStaticWindows;
    std::size_t changesDuringSettings = 0;
    std::unique_ptr<StaticSettingsView> CreateSettingsWindow(CQelBStaticTrainerCtrl& controller, int, int) override
    {
        const std::size_t before = view->changes.size();
        auto form = std::make_unique<TStaticSettingsForm>(nullptr, &controller, StaticPattern::Cross, 450);
        changesDuringSettings = view->changes.size() - before;
        return form;
    }
};

TEST_F(StaticWindowTest, SettingsWindowAnswersChangesOnlyOnceReady)
{
    EarlyValuesWindows windows(&log);
    CQelBStaticTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, env, &windows);
    auto* settings = dynamic_cast<TStaticSettingsForm*>(ctrl.SettingsWindow());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(windows.changesDuringSettings, 0u);
    EXPECT_TRUE(settings->IsReady());
    EXPECT_EQ(settings->Pattern(), StaticPattern::Cross);
    EXPECT_EQ(settings->Duration(), 450);
    // The controller then builds on what the window holds.
    EXPECT_EQ(ctrl.Game().CurrentPattern(), StaticPattern::Cross);
    EXPECT_EQ(ctrl.GetDuration(), 451);
    // Once ready, changes reach the controller.
    settings->SetDuration(100);
    EXPECT_EQ(ctrl.GetDuration(), 300);
    settings->SetPattern(StaticPattern::Circle);
    EXPECT_EQ(ctrl.Game().CurrentPattern(), StaticPattern::Circle);
}

TEST_F(StaticWindowTest, DurationMovesOnlyWithItsArrowsWithinZeroToSixHundred)
{
    auto ctrl = make();
    TStaticSettingsForm* settings = settingsWindow(*ctrl);
    DurationSpinEdit* spin = settings->DurationCSpinEdit();
    settings->show();
    QApplication::processEvents();
    // Each arrow is large enough for a finger.
    for (QWidget* arrow : {static_cast<QWidget*>(spin->upButton()), static_cast<QWidget*>(spin->downButton())}) {
        EXPECT_GE(arrow->width(), 44);
        EXPECT_GE(arrow->height(), 44);
    }

    auto type = [&](Qt::Key key, const QString& text) {
        for (QWidget* w : {static_cast<QWidget*>(spin), static_cast<QWidget*>(spin->valueLabel())}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(w, &press);
        }
    };
    struct Case {
        const char* what;
        int start;
        std::function<void()> act;
        int expected;
    };
    const Case cases[] = {
        {"the up arrow", 60, [&] { spin->upButton()->click(); }, 61},
        {"the down arrow", 60, [&] { spin->downButton()->click(); }, 59},
        {"up at 600 stays", 600, [&] { spin->upButton()->click(); }, 600},
        {"down at 0 stays", 0, [&] { spin->downButton()->click(); }, 0},
        {"up from 599 reaches 600", 599, [&] { spin->upButton()->click(); }, 600},
        {"down from 1 reaches 0", 1, [&] { spin->downButton()->click(); }, 0},
        {"typing is off", 60, [&] { type(Qt::Key_1, "1"); type(Qt::Key_Up, ""); type(Qt::Key_Backspace, ""); }, 60},
        {"set above the range", 60, [&] { settings->SetDuration(900); }, 600},
        {"set below the range", 60, [&] { settings->SetDuration(-5); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings->SetDuration(c.start);
        c.act();
        EXPECT_EQ(settings->Duration(), c.expected);
        EXPECT_EQ(spin->valueLabel()->text(), QString::number(c.expected));
        // The handler ran for every change: the measurement follows the duration.
        EXPECT_EQ(ctrl->GetDuration(), CQelBStaticTrainerCtrl::MeasurementSeconds(c.expected));
    }
    // Disabled while a game runs: the arrows change nothing.
    settings->SetDuration(60);
    settings->EnableControls(false);
    spin->upButton()->click();
    EXPECT_EQ(settings->Duration(), 60);
    settings->EnableControls(true);
    spin->upButton()->click();
    EXPECT_EQ(settings->Duration(), 61);
    settings->hide();
}

TEST_F(StaticWindowTest, ChoosingAPatternDrawsItAtOnceAndARunningGameLocksTheSettings)
{
    auto ctrl = make();
    TStaticTrainerForm* window = gameWindow(*ctrl);
    TStaticSettingsForm* settings = settingsWindow(*ctrl);
    settings->PatternRadioGroup()->button(StaticPattern::Cross)->click();
    EXPECT_EQ(ctrl->Game().CurrentPattern(), StaticPattern::Cross);
    EXPECT_EQ(ctrl->Game().Figure(), QPoint(273, 82));
    EXPECT_EQ(QPoint(ctrl->Game().CurrentTarget().x, ctrl->Game().CurrentTarget().y), QPoint(253, 217));
    EXPECT_EQ(ctrl->GetTrainingType(), "Static Pattern - StaticSettingsForm/_Pattern_Cross");
    // The window shows the cross: the lane runs through the bottom, right and left targets.
    const QImage& shown = *window->BackImage()->picture();
    for (const QPoint target : {QPoint(253, 362), QPoint(402, 217), QPoint(102, 217)}) {
        const QPoint centre = StaticPattern::ToPicture(target.x() + 32, target.y() + 32);
        EXPECT_EQ(shown.pixel(centre), StaticPattern::TrackColour().rgb()) << target.x();
    }

    ctrl->OnSample(20, 70, 0, true);
    EXPECT_FALSE(settings->DurationCSpinEdit()->isEnabled());
    EXPECT_FALSE(settings->PatternRadioGroup()->isEnabled());
    EXPECT_FALSE(window->SettingsImage()->isEnabled());
    EXPECT_TRUE(window->StartImage()->isEnabled()) << "the stop button of a running game";
    ctrl->Restart();
    EXPECT_TRUE(settings->DurationCSpinEdit()->isEnabled());
    EXPECT_TRUE(settings->PatternRadioGroup()->isEnabled());
    EXPECT_TRUE(window->SettingsImage()->isEnabled());
}

TEST_F(StaticWindowTest, SettingsAndHelpPicturesOpenTheirWindows)
{
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    auto ctrl = make();
    TStaticTrainerForm* window = gameWindow(*ctrl);
    window->show();
    bool settingsShown = false;
    QTimer::singleShot(0, window, [&settingsShown] {
        auto* settings = qobject_cast<TStaticSettingsForm*>(QApplication::activeModalWidget());
        if (!settings)
            return;
        settingsShown = true;
        settings->OKButton()->click(); // closes at once: no fade to wait for at graphics level 0
    });
    window->SettingsImage()->touch();
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(settingsWindow(*ctrl)->isHidden()); // kept for the next showing

    QString help;
    QTimer::singleShot(0, window, [&help] {
        auto* form = qobject_cast<TStaticHelpForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        help = form->Text("GoalLabel")->text();
        form->OKButton()->click();
    });
    window->HelpBitBtnClick();
    EXPECT_EQ(help, "The Goal");
    window->hide();
}

// ---- games over the simulated board, stepped through the scan loop

class StaticBoardGame : public StaticWindowTest {
protected:
    void SetUp() override
    {
        ctrl = make();
        platform.stand(700.0, 0, 0);
        ctrl->SetRunning(true);
        ctrl->SetContinuous(true);
        ASSERT_TRUE(ctrl->StartMeasurement());
        platform.stand(700.0, 0, 0);
    }
    // The person leans to (x, y) mm for `steps` game steps. The board's clock never runs past the end of
    // its measurement.
    void lean(double x, double y, int steps)
    {
        platform.stand(700.0, x, y);
        const std::size_t until = ctrl->Game().PathX().size() + std::size_t(steps);
        for (int guard = 0; ctrl->IsRunning() && ctrl->Game().PathX().size() < until && guard < 10 * steps; ++guard)
            tick();
    }
    void tick()
    {
        now += 40;
        platform.elapsed = std::min(now, platform.durationMs);
        timers.advance(40);
    }
    std::unique_ptr<CQelBStaticTrainerCtrl> ctrl;
    std::uint32_t now = 0;
};

TEST_F(StaticBoardGame, TracingTheSquareExactlyKeepsFullAccuracy)
{
    lean(70, 0, 75);
    lean(0, -70, 75);
    lean(-70, 0, 75);
    lean(0, 70, 75);
    EXPECT_EQ(ctrl->Game().PathX().size(), 300u);
    EXPECT_EQ(ctrl->Game().Hits(), 4);
    EXPECT_FLOAT_EQ(ctrl->Game().Accuracy(), 100.0f);
    EXPECT_EQ(gameWindow(*ctrl)->ScorePanel()->text(), "400");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(StaticBoardGame, CuttingAcrossThePatternLowersAccuracy)
{
    lean(70, -70, 75); // straight towards the opposite corner, over the white middle
    EXPECT_LT(ctrl->Game().Accuracy(), 60.0f);
    EXPECT_GT(ctrl->Game().OffTrack(), 0);
}

TEST_F(StaticBoardGame, ASixHundredSecondGameEndsAtSixHundredSeconds)
{
    ctrl->Restart();
    settingsWindow(*ctrl)->SetDuration(600);
    ctrl->SetRunning(true);
    ctrl->SetContinuous(true);
    ASSERT_TRUE(ctrl->StartMeasurement());
    platform.stand(700.0, 0, 0);
    EXPECT_GE(platform.durationMs, 600000u);
    const int startsBefore = platform.starts;
    std::uint32_t lastRunning = 0;
    while (ctrl->IsRunning() && now < 700000) {
        lastRunning = platform.elapsed;
        tick();
    }
    EXPECT_FALSE(ctrl->IsRunning()) << "the clock stopped at " << lastRunning;
    EXPECT_EQ(platform.elapsed, 600000u);
    EXPECT_EQ(platform.starts, startsBefore + 1); // measuring again after the end
    EXPECT_EQ(gameWindow(*ctrl)->TimePanel()->text(), "00:05"); // the window's reset after the end
}

int redPixels(const QImage& picture)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, y) == qRgb(255, 0, 0);
    return n;
}

// Counts the red of the path on every whole picture the game window is given.
class PathWatchingWindows : public RecordingStaticWindows {
public:
    using RecordingStaticWindows::RecordingStaticWindows;
    std::vector<int> redOnWholePictures;
    std::unique_ptr<StaticGameView> CreateGameWindow(CQelBStaticTrainerCtrl& controller, int seconds) override
    {
        struct View : RecordingStaticView {
            using RecordingStaticView::RecordingStaticView;
            PathWatchingWindows* owner = nullptr;
            void ShowPicture(const QImage& shown, const QRect& changed) override
            {
                RecordingStaticView::ShowPicture(shown, changed);
                if (changed.isNull())
                    owner->redOnWholePictures.push_back(redPixels(shown));
            }
        };
        auto v = std::make_unique<View>(nullptr);
        v->controller = &controller;
        v->owner = this;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }
};

TEST_F(StaticBoardGame, ThePathIsDrawnOnTheShownPictureOnlyAndTheNextGameStartsClean)
{
    PathWatchingWindows windows;
    ctrl = std::make_unique<CQelBStaticTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, env, &windows);
    windows.settings->SetDuration(5);
    ctrl->SetRunning(true);
    ctrl->SetContinuous(true);
    ASSERT_TRUE(ctrl->StartMeasurement());
    windows.redOnWholePictures.clear();
    lean(70, 0, 60);
    lean(0, -70, 200); // until the game ends at 5 s
    EXPECT_FALSE(ctrl->IsRunning());
    // At the end the window shows the path in red, then (its reset) the clean pattern again.
    ASSERT_EQ(windows.redOnWholePictures.size(), 2u);
    EXPECT_GT(windows.redOnWholePictures[0], 200);
    EXPECT_EQ(windows.redOnWholePictures[1], 0);
    // The pictures the game keeps and reads never hold the path.
    EXPECT_EQ(redPixels(ctrl->Game().TrackPicture()), 0);
    EXPECT_EQ(redPixels(ctrl->RestorePicture()), 0);
}

// ---- the shown window repainted step by step

class StaticWindowSteps : public StaticBoardGame {
protected:
    void SetUp() override
    {
        ctrl = make();
        window = gameWindow(*ctrl);
        ASSERT_NE(window, nullptr);
        window->resize(1280, 1024);
        platform.stand(700.0, 0, 0);
        window->show(); // starts the measurement
        ctrl->SetRunning(true);
        ctrl->SetContinuous(true);
        ASSERT_TRUE(ctrl->StartMeasurement());
        flushRepaints();
    }
    void TearDown() override
    {
        if (window)
            window->hide();
    }
    TStaticTrainerForm* window = nullptr;
};

// What the screen shows of the picture against a new picture control of the same size painted whole
// (the control's own grab would show what it keeps).
::testing::AssertionResult showsWholePicture(StaticBackImage& image)
{
    StaticBackImage fresh(nullptr);
    fresh.resize(image.size());
    fresh.setPicture(image.picture());
    return samePixels(shownPixels(image), fresh.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(StaticWindowSteps, EveryStepRepaintsOnlyTheMovedBoxesAndShowsTheWholeRepaintsPixels)
{
    StaticBackImage* image = window->BackImage();
    ASSERT_TRUE(showsWholePicture(*image));
    PaintRecorder paints(image);
    const int whole = image->width() * image->height();
    int failures = 0, largest = 0, painted = 0;
    // Along the Square's first two sides with a rest on each corner (two hits), then towards the middle.
    const struct {
        double x, y;
        int steps;
    } legs[] = {{70, 0, 75}, {0, -70, 75}, {-70, 0, 40}, {0, 0, 20}};
    for (const auto& leg : legs) {
        platform.stand(700.0, leg.x, leg.y);
        for (int i = 0; i < leg.steps; ++i) {
            paints.regions.clear();
            tick();
            flushRepaints();
            for (const QRegion& r : paints.regions) {
                const QRect box = r.boundingRect();
                largest = std::max(largest, box.width() * box.height());
                ++painted;
            }
            if (failures < 3 && !showsWholePicture(*image)) {
                ++failures;
                ADD_FAILURE() << "leg (" << leg.x << ", " << leg.y << "), step " << i << ": "
                              << showsWholePicture(*image).message();
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(ctrl->Game().Hits(), 2);
    EXPECT_GT(painted, 100); // the figure moved on most steps
    EXPECT_LT(largest * 3, whole) << "a step repainted " << largest << " of " << whole << " pixels";
    EXPECT_TRUE(messages.messages.empty());
}

// ---- pictures for people to look at

TEST(StaticWindowPicture, RendersEachPatternAndAGameInProgress)
{
    PictureRig rig;
    auto& [dialogs, platform, clock, timers, messages, env] = rig;
    FrameGate::Shared() = FrameGate{};
    StaticPattern::LastSecondStamp() = 0;
    auto person = std::make_shared<CQelPerson>();
    person->SetFirstName(QStringLiteral("Ana"));
    person->SetLastName(QStringLiteral("Kovac"));
    CQelBStaticTrainerCtrl ctrl(nullptr, person, nullptr, nullptr, 0, env);
    TStaticTrainerForm* window = gameWindow(ctrl);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Header()->text(), "Static Pattern - Ana Kovac");
    platform.stand(700.0, 0, 0);
    window->show();
    const char* names[] = {"square", "circle", "cross", "axis"};
    for (int pattern = StaticPattern::kPatternCount - 1; pattern >= 0; --pattern) {
        SCOPED_TRACE(names[pattern]);
        settingsWindow(ctrl)->SetPattern(pattern);
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(1280, 1024));
        // The lane through a target that neither the figure nor the target picture covers, seen in the window.
        const StaticPattern::Target free = StaticPattern::Targets(pattern)[2];
        const QPoint lane = window->BackImage()->mapTo(
            window, window->BackImage()->toControl(StaticPattern::ToPicture(free.x + 32, free.y + 32)));
        EXPECT_EQ(QColor(shot.pixel(lane)), StaticPattern::TrackColour());
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/static-%1.png").arg(QLatin1String(names[pattern]))));
    }

    TStaticSettingsForm* settings = settingsWindow(ctrl);
    settings->SetDuration(90);
    settings->show();
    QApplication::processEvents();
    EXPECT_TRUE(settings->grab().toImage().save(screenshotFolder() + QStringLiteral("/static-settings.png")));
    settings->hide();
    settings->SetDuration(60);

    // 20 s of a Square game: along the top, down the right side and half-way back along the bottom.
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    ASSERT_TRUE(ctrl.StartMeasurement());
    platform.stand(700.0, 0, 0);
    std::uint32_t now = 0;
    auto lean = [&](double x, double y, int steps) {
        platform.stand(700.0, x, y);
        for (int i = 0; i < steps; ++i) {
            now += 40;
            platform.elapsed = now;
            timers.advance(40);
        }
    };
    lean(70, 0, 75);
    lean(0, -70, 75);
    lean(-70, 0, 40);
    lean(0, 0, 310);
    QApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->TimePanel()->text(), "00:20");
    EXPECT_EQ(ctrl.Game().Hits(), 2);
    EXPECT_EQ(window->ScorePanel()->text(), "200");
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/static.png")));
    window->hide();
}

} // namespace
