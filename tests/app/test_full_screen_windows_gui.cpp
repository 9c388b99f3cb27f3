// The windows that cover the screen over the main window (the five games, the weight measurement, the
// settings window and a card's exercise list) are laid out at most 1280 wide, the main window up to 1366: beside such a window nothing
// of the main window may show, only black. Each screen size runs in a child process of this program whose
// offscreen screen has that size (Qt's offscreen platform takes its screens from a configuration file).
#include "tests/support/PictureRig.h"

#include "app/forms/TMainForm.h"
#include "app/forms/TSettingsForm.h"
#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardOperationControl.h"
#include "card/CQelExerciseListCtrl.h"
#include "card/ExerciseLauncher.h"
#include "port/WindowPlacement.h"
#include "services/CQelBSettingsCtrl.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/CQelBWeightCtrl.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const char* const kMainWidthVariable = "KELVO_TEST_MAIN_WIDTH";

// A window that covers the screen, with what keeps it alive.
struct FullScreenWindow {
    std::shared_ptr<void> owner;
    QWidget* window = nullptr;
};

FullScreenWindow gameWindow(const std::shared_ptr<CQelBBaseTrainerCtrl>& controller)
{
    return {controller, dynamic_cast<QWidget*>(controller->GetForm())};
}

// The exercise list of a person's card, with what it needs to be built (nothing is started from it here).
struct ExerciseList {
    struct NoLauncher final : ExerciseLauncher {
        void StartMaze(bool) override {}
        void StartChase(bool) override {}
        void StartStatic(bool) override {}
        void StartTennis(bool) override {}
        void StartStepper(bool) override {}
        void StartWeight(bool) override {}
    } launcher;
    Card card;
    CardOperationControl control;
    std::unique_ptr<CQelExerciseListCtrl> ctrl;
};

struct WindowCase {
    const char* name;
    std::function<FullScreenWindow(PictureRig&, CQelBSettingsCtrl&)> build;
};

const WindowCase kWindows[] = {
    {"Chase", [](PictureRig& r, CQelBSettingsCtrl&) {
         return gameWindow(std::make_shared<CQelBChaseTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, r.env));
     }},
    {"Maze", [](PictureRig& r, CQelBSettingsCtrl&) {
         return gameWindow(std::make_shared<CQelBMazeTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, r.env));
     }},
    {"Static Pattern", [](PictureRig& r, CQelBSettingsCtrl&) {
         return gameWindow(std::make_shared<CQelBStaticTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, r.env));
     }},
    {"Tennis", [](PictureRig& r, CQelBSettingsCtrl&) {
         return gameWindow(std::make_shared<CQelBTennisTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, r.env));
     }},
    {"Stepper", [](PictureRig& r, CQelBSettingsCtrl&) {
         return gameWindow(std::make_shared<CQelBStepperTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, r.env));
     }},
    {"weight", [](PictureRig& r, CQelBSettingsCtrl&) {
         WeightEnvironment env;
         env.trainer = r.env;
         auto ctrl = std::make_shared<CQelBWeightCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, env);
         return FullScreenWindow{ctrl, dynamic_cast<QWidget*>(ctrl->View())};
     }},
    {"exercise list", [](PictureRig&, CQelBSettingsCtrl&) {
         auto list = std::make_shared<ExerciseList>();
         ExerciseListEnvironment env;
         env.card = &list->card;
         env.control = &list->control;
         env.cardState = [] { return int(CS_CARD_IN_READER); };
         env.cardError = [] { return int(CE_NONE); };
         list->ctrl = std::make_unique<CQelExerciseListCtrl>(nullptr, nullptr, nullptr, nullptr, list->launcher, env);
         return FullScreenWindow{list, dynamic_cast<QWidget*>(&list->ctrl->View())};
     }},
    {"settings", [](PictureRig&, CQelBSettingsCtrl& settings) {
         auto form = std::make_shared<TSettingsForm>(nullptr, nullptr, settings);
         return FullScreenWindow{form, form.get()};
     }},
};

// Where a shown window covers the screen: its rectangle, or the part its mask keeps.
QRegion Covered(const QWidget& window)
{
    return window.mask().isEmpty() ? QRegion(window.geometry()) : window.mask().translated(window.pos());
}

// Runs in the child process on a screen of the size the parent chose.
TEST(FullScreenWindows, DISABLED_OnThisScreenNothingOfTheMainWindowShowsBesideThem)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The main window, sized and placed by its own limits.
    QWidget mainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint);
    mainWindow.setMinimumSize(TMainForm::kMinWidth, TMainForm::kMinHeight);
    mainWindow.setMaximumSize(TMainForm::kMaxWidth, TMainForm::kMaxHeight);
    port::fitToScreen(mainWindow);
    mainWindow.show();
    ASSERT_EQ(mainWindow.width(), qEnvironmentVariableIntValue(kMainWidthVariable));

    PictureRig rig;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CQelSettings record;
    CQelSettingsCtrl::Options options;
    options.folder = dir.path();
    options.messages = &rig.messages;
    CQelBSettingsCtrl settings("Settings.ini", options, &record);

    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        const FullScreenWindow built = c.build(rig, settings);
        ASSERT_NE(built.window, nullptr);
        built.window->show();
        QApplication::processEvents();

        // What of the main window is on the screen and not under the window or another window shown over it.
        const QRegion beside = QRegion(mainWindow.geometry()).intersected(screen).subtracted(built.window->geometry());
        QRegion uncovered = beside;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == &mainWindow || top == built.window || !top->isVisible())
                continue;
            uncovered -= Covered(*top);
            // What covers the main window there is black.
            for (const QRect& strip : beside.intersected(Covered(*top))) {
                const QPoint middle = top->mapFromGlobal(strip.center());
                EXPECT_EQ(QColor(top->grab().toImage().pixel(middle)), QColor(Qt::black)) << top->objectName().toStdString();
            }
        }
        EXPECT_TRUE(uncovered.isEmpty()) << "the main window shows at " << uncovered.boundingRect().x() << ","
                                         << uncovered.boundingRect().y() << " " << uncovered.boundingRect().width()
                                         << "x" << uncovered.boundingRect().height();

        // Nothing stays black over the main window once the window is gone.
        built.window->hide();
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_TRUE(top == &mainWindow || !top->isVisible()) << top->objectName().toStdString();
    }
}

TEST(FullScreenWindows, NothingOfTheMainWindowShowsBesideThemAtEveryWidth)
{
    struct Case {
        const char* name;
        QSize screen;
        int mainWidth;
    };
    const Case cases[] = {
        {"main window 1264 wide", {1264, 1024}, 1264},
        {"main window 1280 wide", {1280, 1024}, 1280},
        {"main window 1366 wide: 1366x768 scaled to 1822x1024", {1822, 1024}, 1366},
        {"main window 1366 wide: full HD", {1920, 1080}, 1366},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "kiosk", "x": 0, "y": 0, "width": %1, "height": %2, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(c.screen.width())
                       .arg(c.screen.height())
                       .toUtf8());
        file.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QString::fromLatin1(kMainWidthVariable), QString::number(c.mainWidth));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FullScreenWindows.DISABLED_OnThisScreen*"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

} // namespace
