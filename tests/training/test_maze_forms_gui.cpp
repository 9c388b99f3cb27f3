// The Maze windows offscreen: the settings window's captions, choices and handlers (a corner set in code
// runs none), the game window showing the controller's picture and hiding its settings for a card game,
// and pictures of games of both sizes in progress over the simulated board for people to look at
// (build/screenshots/maze_small.png, maze_big.png, maze_settings.png).
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/GameRig.h"
#include "tests/support/PictureRig.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "port/Canvas.h"
#include "services/forms/ShellFonts.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/TChaseSettingsForm.h"
#include "training/forms/TMazeSettingsForm.h"
#include "training/forms/TMazeTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

using namespace testsupport;

namespace {

// Stands in for the settings window's owner and logs each handler call as a string, in call order,
// so a test can compare the whole sequence at once. Translate joins the window and key with a
// slash, so a caption shows which key the form asked for.
struct RecordingTarget : MazeSettingsTarget {
    std::vector<std::string> calls;
    void Regenerate() override { calls.push_back("Regenerate"); }
    void Redraw() override { calls.push_back("Redraw"); }
    void FlipMirror(bool flip) override { calls.push_back(flip ? "Flip" : "Mirror"); }
    BeepThread* SoundThread() const override { return nullptr; }
    // For example, window "MazeSettingsForm" with key "CreateGroupBox" gives
    // "MazeSettingsForm/CreateGroupBox", the title expected below.
    QString Translate(const QString& window, const QString& key) override { return window + QLatin1Char('/') + key; }
};

TEST(MazeSettingsWindow, CaptionsChoicesAndHandlers)
{
    RecordingTarget target;
    TMazeSettingsForm form(nullptr, &target);
    EXPECT_TRUE(target.calls.empty()); // building it runs nothing
    EXPECT_EQ(form.size(), QSize(256, 520));
    EXPECT_EQ(form.CreateGroupBox()->title(), "MazeSettingsForm/CreateGroupBox");
    EXPECT_EQ(form.GenerateBitBtn()->text(), "MazeSettingsForm/GenerateBitBtn");
    EXPECT_EQ(form.ModifyGroupBox()->title(), "MazeSettingsForm/ModifyGroupBox");
    EXPECT_EQ(form.CheckpointsCheckBox()->text(), "MazeSettingsForm/CheckpointsCheckBox");
    EXPECT_EQ(form.StartingCornerLabel()->text(), "MazeSettingsForm/StartingCornerLabel");
    EXPECT_EQ(form.FlipBitBtn()->text(), "MazeSettingsForm/FlipBitBtn");
    EXPECT_EQ(form.MirrorBitBtn()->text(), "MazeSettingsForm/MirrorBitBtn");
    // The sizes and OK keep their own captions.
    EXPECT_EQ(form.X10RadioButton()->text(), "10x10");
    EXPECT_EQ(form.X15RadioButton()->text(), "15x15");
    EXPECT_EQ(form.OKButton()->text(), "OK");
    // The combo box entries are read in index order, so index 0 must be the top-left key and index
    // 3 the bottom-right key.
    QStringList corners;
    for (int i = 0; i < form.CornerComboBox()->count(); ++i)
        corners << form.CornerComboBox()->itemText(i);
    EXPECT_EQ(corners, (QStringList{"MazeSettingsForm/_TopLeft", "MazeSettingsForm/_TopRight",
                                    "MazeSettingsForm/_BottomLeft", "MazeSettingsForm/_BottomRight"}));
    // The defaults are corner 0, the small size and checkpoints shown.
    EXPECT_EQ(form.Corner(), 0);
    EXPECT_TRUE(form.IsSmallMaze());
    EXPECT_FALSE(form.IsBigMaze());
    EXPECT_TRUE(form.CheckpointsShown());

    // A corner set in code (a new maze, a flip) runs no handler; a person's choice redraws.
    form.SetCorner(3);
    EXPECT_EQ(form.Corner(), 3);
    EXPECT_TRUE(target.calls.empty());
    // Emitting the signal directly stands in for a person's pick from the list, unlike SetCorner;
    // the target then logs exactly one Redraw.
    form.CornerComboBox()->activated(1);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Redraw"}));

    // Sizes: one selected at a time; the maze changes only with Generate.
    form.X15RadioButton()->click();
    EXPECT_TRUE(form.IsBigMaze());
    EXPECT_FALSE(form.IsSmallMaze());
    form.SelectSize(false);
    EXPECT_TRUE(form.IsSmallMaze());
    EXPECT_FALSE(form.X15RadioButton()->isChecked());
    EXPECT_EQ(target.calls.size(), 1u);

    // The log is cleared so the next four clicks are checked on their own. The checkbox click both
    // logs Redraw and turns checkpoints off.
    target.calls.clear();
    form.GenerateBitBtn()->click();
    form.CheckpointsCheckBox()->click();
    form.FlipBitBtn()->click();
    form.MirrorBitBtn()->click();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Regenerate", "Redraw", "Flip", "Mirror"}));
    EXPECT_FALSE(form.CheckpointsShown());

    // Disabling turns off every settings control but leaves OK enabled. The loop prints the object
    // name of any control that is still enabled.
    form.SetControlsEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{form.X10RadioButton(), form.X15RadioButton(), form.GenerateBitBtn(),
                                                      form.CheckpointsCheckBox(), form.CornerComboBox(),
                                                      form.FlipBitBtn(), form.MirrorBitBtn()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form.OKButton()->isEnabled());
    form.SetControlsEnabled(true);
    EXPECT_TRUE(form.FlipBitBtn()->isEnabled());
}

// Pixels of `row` in `picture` that stand out from the row's commonest colour (text on its background).
int contrastingPixels(const QImage& picture, const QRect& row)
{
    // QRect's right() and bottom() are inclusive, so both loops cover every pixel of the rect
    // exactly once.
    std::map<QRgb, int> counts;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            ++counts[picture.pixel(x, y)];
    // The background is the colour counted most often. With the strict comparison, a tie keeps the
    // colour that comes first in map order.
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            background = colour;
        }
    // A pixel counts when its grey level differs from the background's by more than 100 on the
    // 0..255 scale. For example, black text at 0 on white at 255 differs by 255.
    const int light = qGray(background);
    int contrasting = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            contrasting += std::abs(qGray(picture.pixel(x, y)) - light) > 100;
    return contrasting;
}

TEST(MazeSettingsWindow, TheCornerListShowsEveryEntryReadableInTouchSizedRows)
{
    // Opened, the list's rows are at least as tall as the list box a finger touches to open it, and
    // every entry, the highlighted one too, shows its text against its background.
    struct EnglishTarget : RecordingTarget {
        QString Translate(const QString&, const QString& key) override
        {
            const std::map<QString, QString> corners = {{"_TopLeft", "Top left"}, {"_TopRight", "Top right"},
                                                        {"_BottomLeft", "Bottom left"}, {"_BottomRight", "Bottom right"}};
            const auto it = corners.find(key);
            return it == corners.end() ? key : it->second;
        }
    } target;
    TMazeSettingsForm form(nullptr, &target);
    form.show();
    QComboBox* list = form.findChild<QComboBox*>(QStringLiteral("CornerComboBox"));
    ASSERT_NE(list, nullptr);
    // The popup is opened and events are processed so the view is laid out and visible before it
    // is grabbed.
    list->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(view->isVisible());
    // For each highlighted entry the whole viewport is grabbed again. Every row must be at least
    // as tall as the closed box and hold more than 40 contrasting pixels. Each row rect is clipped
    // to the picture so the loops never read outside it.
    for (int highlighted = 0; highlighted < list->count(); ++highlighted) {
        SCOPED_TRACE(highlighted);
        view->setCurrentIndex(list->model()->index(highlighted, 0));
        QApplication::processEvents();
        const QImage picture = view->viewport()->grab().toImage();
        for (int row = 0; row < list->count(); ++row) {
            SCOPED_TRACE(list->itemText(row).toStdString());
            const QRect rect = view->visualRect(list->model()->index(row, 0));
            EXPECT_GE(rect.height(), list->height());
            EXPECT_GT(contrastingPixels(picture, rect & picture.rect()), 40);
        }
    }
    // The folder sits under the build's binary directory, and mkpath creates it when missing.
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(view->window()->grab().toImage().save(folder + QStringLiteral("/maze_corner_list.png")));
    list->hidePopup();
}

// The font a control is drawn in, as a person sees it.
std::string ShownFont(const QFont& font)
{
    // QFontInfo reports the font the system actually matched, so the string compares the resolved
    // family, the pixel size and " bold" when bold, rather than what was requested.
    const QFontInfo shown(font);
    return shown.family().toStdString() + " " + std::to_string(shown.pixelSize()) + "px" + (shown.bold() ? " bold" : "");
}

// Every control in the program's font at the sizes of the other settings windows (here the Chase one): group
// titles as its group titles, buttons as its OK button, every other text as its texts.
TEST(MazeSettingsWindow, WritesInTheFontsOfTheOtherSettingsWindows)
{
    // A do-nothing owner for the Chase window; Translate returns the key unchanged.
    struct ChaseTarget : ChaseSettingsTarget {
        void ApplySettings(int, int, int, int) override {}
        void DrawCourse(int) override {}
        BeepThread* SoundThread() const override { return nullptr; }
        QString Translate(const QString&, const QString& key) override { return key; }
    } chaseTarget;
    TChaseSettingsForm chase(nullptr, 0, 0, 0, 0, &chaseTarget);
    RecordingTarget target;
    TMazeSettingsForm maze(nullptr, &target);
    // Both windows are shown and events processed so that each control's font is resolved before
    // it is read.
    chase.show();
    maze.show();
    QApplication::processEvents();

    // The three Chase controls, found by object name, give the reference fonts, and two of them
    // are also pinned to ShellFont(20) and its bold form.
    const QWidget* chaseGroup = chase.findChild<QWidget*>(QStringLiteral("CourseRadioGroup"));
    const QWidget* chaseButton = chase.findChild<QWidget*>(QStringLiteral("OKButton"));
    const QWidget* chaseTexts = chase.findChild<QWidget*>(QStringLiteral("MainPanel"));
    ASSERT_TRUE(chaseGroup && chaseButton && chaseTexts);
    const std::string groupFont = ShownFont(chaseGroup->font()), buttonFont = ShownFont(chaseButton->font()),
                      textFont = ShownFont(chaseTexts->font());
    EXPECT_EQ(textFont, ShownFont(ShellFont(20)));
    EXPECT_EQ(groupFont, ShownFont(ShellFont(20, true)));

    // `font` refers to one of the three strings above, which live until the test ends.
    struct Case {
        const char* control;
        const std::string& font;
    };
    const Case cases[] = {
        {"CreateGroupBox", groupFont}, {"ModifyGroupBox", groupFont},  {"X10RadioButton", textFont},
        {"X15RadioButton", textFont},  {"CheckpointsCheckBox", textFont}, {"StartingCornerLabel", textFont},
        {"CornerComboBox", textFont},  {"GenerateBitBtn", buttonFont}, {"FlipBitBtn", buttonFont},
        {"MirrorBitBtn", buttonFont},  {"OKButton", buttonFont},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const QWidget* control = maze.findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ShownFont(control->font()), c.font);
    }
    // The opened list's view has its own font, so it is checked apart from the combo box.
    EXPECT_EQ(ShownFont(maze.CornerComboBox()->view()->font()), textFont); // the opened list
}

// Members are initialised in declaration order: clock comes before timers, and env comes last
// because it is built from all the others. Moving a declaration would hand env or timers an object
// that is not yet constructed.
class MazeWindowTest : public ::testing::Test {
protected:
    MazeWindowTest() : timers(&clock), env(TestEnvironment(platform, dialogs, &card, timers, clock, messages)) {}

    // Downcasts the controller's game window; the result is null when that window is of another
    // type.
    static TMazeTrainerForm* form(CQelBMazeTrainerCtrl& ctrl) { return dynamic_cast<TMazeTrainerForm*>(ctrl.GameWindow()); }

    SimBoardPlatform platform;
    RecordingDialogs dialogs;
    FixedCardStatus card;
    ManualClock clock;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    TrainerEnvironment env;
};

TEST_F(MazeWindowTest, GameWindowShowsThePictureAndLocksTheSettingsWhileRunning)
{
    // A fromCard value of 0 builds a free game, so the settings picture stays visible.
    CQelBMazeTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, env);
    TMazeTrainerForm* window = form(ctrl);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Maze()->picture(), &ctrl.FramePicture());
    EXPECT_EQ(window->Header()->text(), "MazeTrainerForm/_Maze");
    EXPECT_FALSE(window->SettingsImage()->isHidden());
    window->resize(1280, 1024);
    window->show();
    EXPECT_TRUE(ctrl.IsScanning()); // the show handler started the measurement
    // The control keeps margins of 80 left, 83 top, 314 right and 188 bottom; at 1280 x 1024 that
    // gives 886 x 753.
    EXPECT_EQ(window->Maze()->geometry(), QRect(80, 83, 1280 - 80 - 314, 1024 - 83 - 188));

    // The picture fills the control's width; the border's corner is black on the screen.
    const QRect target = window->Maze()->target();
    EXPECT_EQ(target.width(), window->Maze()->width());
    const QImage shot = window->Maze()->grab().toImage();
    // The pixel checked is one in from the drawn target's top-left corner.
    EXPECT_EQ(QColor(shot.pixel(target.left() + 1, target.top() + 1)), QColor(Qt::black));

    auto* settings = dynamic_cast<TMazeSettingsForm*>(ctrl.SettingsWindow());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isHidden());
    // A running sample locks both the settings picture and the settings window's buttons; Restart
    // unlocks them again.
    ctrl.OnSample(40, 0, 0, true);
    EXPECT_FALSE(window->SettingsImage()->isEnabled());
    EXPECT_FALSE(settings->FlipBitBtn()->isEnabled());
    EXPECT_EQ(window->ClockText(), window->TimePanel()->text());
    ctrl.Restart();
    EXPECT_TRUE(window->SettingsImage()->isEnabled());
    EXPECT_TRUE(settings->FlipBitBtn()->isEnabled());

    // Changing the corner in the window moves ball and goal at once; the window shows the new frame.
    settings->SetCorner(3);
    settings->CornerComboBox()->activated(3);
    EXPECT_EQ(ctrl.BallPosition(), QPoint(848, 676));
    EXPECT_EQ(ctrl.GoalPosition(), QPoint(2, 2));
    EXPECT_EQ(window->Maze()->picture(), &ctrl.FramePicture());
    window->hide();
}

TEST_F(MazeWindowTest, CardGameHidesTheSettingsPicture)
{
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(1, Training{});
        CardData.Exercises[0].Kind = EXERCISE_MAZE;
        CardData.Exercises[0].Size = 1;
        CardData.CurrentExercise = 0;
    }
    CQelBMazeTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 1, env);
    TMazeTrainerForm* window = form(ctrl);
    EXPECT_TRUE(window->SettingsImage()->isHidden());
    EXPECT_TRUE(window->SettingsLabel()->isHidden());
    auto* settings = dynamic_cast<TMazeSettingsForm*>(ctrl.SettingsWindow());
    // Exercise size 1 gives the big maze, as the training type "Maze 15x15" confirms.
    EXPECT_TRUE(settings->IsBigMaze());
    EXPECT_EQ(ctrl.GetTrainingType(), "Maze 15x15");
    // The exercises are cleared under the lock so later tests start without card data.
    std::lock_guard<Mutex> lock(CardLock);
    CardData.Exercises.clear();
}

// ---- pictures of games in progress over the simulated board

TEST(MazeWindowPicture, RendersGamesOfBothSizes)
{
    // The references only shorten access to the rig's members.
    PictureRig rig;
    SimBoardPlatform& platform = rig.platform;
    ManualTimerFactory& timers = rig.timers;
    const TrainerEnvironment& env = rig.env;
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);

    auto person = std::make_shared<CQelPerson>();
    person->SetFirstName(QStringLiteral("Ana"));
    person->SetLastName(QStringLiteral("Kovac"));
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "15x15" : "10x10");
        // A fresh controller is built for each size so the two games share no state.
        CQelBMazeTrainerCtrl ctrl(nullptr, person, nullptr, nullptr, 0, env);
        auto* window = dynamic_cast<TMazeTrainerForm*>(ctrl.GameWindow());
        auto* settings = dynamic_cast<TMazeSettingsForm*>(ctrl.SettingsWindow());
        ASSERT_NE(window, nullptr);
        // The size takes effect only with Regenerate. SetCorner runs no handler, so Redraw is
        // called explicitly.
        settings->SelectSize(big);
        ctrl.Regenerate();
        settings->SetCorner(0);
        ctrl.Redraw();
        window->resize(1280, 1024);
        window->show();
        // The settings picture is saved once, during the small-maze round.
        if (!big) {
            settings->show();
            QApplication::processEvents();
            EXPECT_TRUE(settings->grab().toImage().save(folder + QStringLiteral("/maze_settings.png")));
            settings->hide();
        }

        // 4 s of play after the countdown: the person leans right, then down.
        window->ShowClock(QStringLiteral("00:00"));
        // Running and continuous are set before StartMeasurement, and the test requires it to
        // succeed.
        ctrl.SetRunning(true);
        ctrl.SetContinuous(true);
        ASSERT_TRUE(ctrl.StartMeasurement());
        // The loop makes 141 ticks of 30 ms. The lean is 90 on x until 2000 ms, then -90 on y. The
        // board's elapsed time is rounded down to 20 ms; for example, t = 4170 gives 4160.
        for (std::uint32_t t = 0; t <= 4200; t += 30) {
            platform.stand(700.0, t < 2000 ? 90 : 0, t < 2000 ? 0 : -90);
            platform.elapsed = t / 20 * 20;
            timers.advance(30);
        }
        QApplication::processEvents();
        // After about 4.2 s of play no message appeared and the panel reads 00:04.
        EXPECT_TRUE(rig.messages.messages.empty());
        EXPECT_EQ(window->TimePanel()->text(), "00:04");
        EXPECT_NE(ctrl.BallPosition(), ctrl.StartPosition());
        EXPECT_EQ(window->Header()->text(), "Maze - Ana Kovac");
        const QImage shot = window->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(1280, 1024));
        // The file name follows the size, so each round writes its own picture.
        EXPECT_TRUE(shot.save(folder + (big ? QStringLiteral("/maze_big.png") : QStringLiteral("/maze_small.png"))));
        window->hide();
    }
}

} // namespace
