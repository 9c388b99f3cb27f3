// The Stepper window offscreen: its controls and captions, the marker and star where the controller puts
// them, a game step that repaints only what moved (never the whole window), the help picture opening the
// Stepper help window, and a picture of a game in progress over the simulated board for people to look at
// (build/screenshots/stepper.png).
#include "tests/support/GameRig.h"
#include "tests/support/PictureRig.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/SimBoardPlatform.h"

#include "data/CQelPerson.h"
#include "services/TextCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/TStepperHelpForm.h"
#include "training/forms/TStepperTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class StepperWindowTest : public ::testing::Test, protected GameRig<SimBoardPlatform> {
protected:
    StepperWindowTest() : scopedRandom(random) {}

    // Returns nullptr when the controller's game window is not a TStepperTrainerForm (dynamic_cast
    // on a pointer), which is why each test checks the result before using it.
    static TStepperTrainerForm* form(CQelBStepperTrainerCtrl& ctrl)
    {
        return dynamic_cast<TStepperTrainerForm*>(ctrl.GameWindow());
    }

    // Declared before scopedRandom, so it is fully built when the constructor hands it over;
    // members are constructed in declaration order, not in the order of the initialiser list.
    ScriptedRandom random{{0}};
    ScopedRandomSource scopedRandom;
};

TEST_F(StepperWindowTest, ControlsCaptionsAndPlaces)
{
    // Unlike the fixture's own members, this controller is built on the stack with five arguments
    // plus the rig's environment, so it lives only for this test.
    CQelBStepperTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, env);
    TStepperTrainerForm* window = form(ctrl);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "StepperTrainerForm");
    EXPECT_EQ(window->Header()->text(), "StepperTrainerForm/_Stepper");
    for (QLabel* l : {window->PointsLabel(), window->FrontLabel(), window->BackLabel()})
        EXPECT_EQ(l->text(), "StepperTrainerForm/" + l->objectName());
    EXPECT_EQ(window->PointsPanel()->text(), "0");
    // No settings: the picture and its label are hidden.
    EXPECT_TRUE(window->SettingsImage()->isHidden());
    EXPECT_TRUE(window->SettingsLabel()->isHidden());

    // The platform picture's centre, (96 + 840/2, 115 + 652/2) = (516, 441), is the point the
    // marker's place at (0, 0) is measured from.
    EXPECT_EQ(window->PlatformImage()->geometry(), QRect(96, 115, 840, 652));
    EXPECT_FALSE(window->PlatformImage()->pixmap().isNull());
    EXPECT_TRUE(window->StarImage()->isHidden());
    EXPECT_TRUE(window->CopImage()->isHidden());
    EXPECT_EQ(window->StarImage()->size(), QSize(96, 96));
    EXPECT_EQ(window->CopImage()->size(), QSize(36, 36));

    window->show();
    ctrl.OnSample(0, 0, 0, false);
    EXPECT_TRUE(window->CopImage()->isVisible());
    EXPECT_EQ(window->CopImage()->pos(), QPoint(498, 441));
    random.setScript({2});
    // At 1020 ms the first running step draws the scripted corner 2 (back left), whose star place
    // is (321, 562); over a second has passed since stamp 0, so the clock shows "00:01".
    ctrl.OnSample(1020, 0, 0, true);
    EXPECT_TRUE(window->StarImage()->isVisible());
    EXPECT_EQ(window->StarImage()->pos(), QPoint(321, 562));
    EXPECT_EQ(window->TimePanel()->text(), "00:01");

    // Every control lies inside the window at its design size and at the smallest size.
    for (const QSize size : {QSize(1280, 1024), QSize(1264, 988)}) {
        window->resize(size);
        QApplication::processEvents();
        for (QWidget* w : {static_cast<QWidget*>(window->PlatformImage()), static_cast<QWidget*>(window->BackLabel()),
                           static_cast<QWidget*>(window->FrontLabel())}) {
            // mapTo gives the child's top-left corner in window coordinates, so its rectangle can
            // be compared with PlayingArea().
            const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window->PlayingArea().contains(inWindow)) << w->objectName().toStdString();
        }
        // The points panel only has to fit in the whole window, not in the playing area.
        const QRect points(window->PointsPanel()->mapTo(window, QPoint(0, 0)), window->PointsPanel()->size());
        EXPECT_TRUE(window->rect().contains(points));
    }
    ctrl.Restart();
    EXPECT_TRUE(window->StarImage()->isHidden());
    window->hide();
}

// Records the areas repainted in a widget and its children.
class PaintSpy : public QObject {
public:
    // Each painted rectangle is shifted by its widget's offset from top, so areas from children
    // and the window add up in one coordinate system.
    QRegion window;     // in window coordinates
    // Counts only paints of the top widget that cover its whole rectangle, the case a full repaint
    // would produce.
    int fullRepaints = 0;
    QWidget* top = nullptr;

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(object);
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            window += r.translated(w->mapTo(top, QPoint(0, 0)));
            if (w == top && r == top->rect())
                ++fullRepaints;
        }
        // Returning false lets every paint event reach its widget, so the spy only watches.
        return false;
    }
    void watch(QWidget* w)
    {
        top = w;
        w->installEventFilter(this);
        // Only children that exist at this call get the filter; widgets created later are not
        // watched.
        for (QWidget* child : w->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
};

TEST_F(StepperWindowTest, AGameStepRepaintsOnlyWhatMoved)
{
    CQelBStepperTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, env);
    TStepperTrainerForm* window = form(ctrl);
    window->resize(1280, 1024);
    window->show();
    // The first running step draws corner 1, so the star starts in the front right corner and the
    // next drawing yields 3.
    random.setScript({1, 3});
    ctrl.OnSample(0, 0, 0, true); // marker and star shown, the clock at "00:00"
    QApplication::processEvents();

    PaintSpy spy;
    spy.watch(window);
    const QRect markerBefore = window->CopImage()->geometry();
    // (30, -20) lies in no corner (the limits are 85 mm), so nothing scores and only the marker
    // should repaint.
    ctrl.OnSample(40, 30, -20, true); // the marker moves
    QApplication::processEvents();
    const QRect markerAfter = window->CopImage()->geometry();
    EXPECT_NE(markerBefore, markerAfter);
    EXPECT_FALSE(spy.window.isEmpty());
    // Everything painted must fit inside the union of the marker's old and new rectangles.
    EXPECT_TRUE((QRegion(markerBefore) + markerAfter).contains(spy.window.boundingRect()))
        << "repainted " << spy.window.boundingRect().x() << "," << spy.window.boundingRect().y() << " "
        << spy.window.boundingRect().width() << "x" << spy.window.boundingRect().height();

    // A score moves the star and changes the points: those repaint with the marker, nothing else.
    spy.window = QRegion();
    const QRect starBefore = window->StarImage()->geometry();
    // (150, 150) is past 85 on both axes in front right corner 1, the target: it scores, and the
    // star moves to corner 3 at (601, 562).
    ctrl.OnSample(80, 150, 150, true);
    QApplication::processEvents();
    ASSERT_EQ(ctrl.Game().Points(), 1);
    const QRect points(window->PointsPanel()->mapTo(window, QPoint(0, 0)), window->PointsPanel()->size());
    const QRegion moved = QRegion(starBefore) + window->StarImage()->geometry() + markerAfter +
                          window->CopImage()->geometry() + points;
    // (Qt may join the marker's and the star's rectangles into the one around them.)
    const QRect painted = spy.window.boundingRect();
    // Passes when anything painted outside the box around all moved rectangles lies in the points
    // panel, or when every painted rectangle lies in the moved region itself.
    EXPECT_TRUE((QRegion(painted) - moved.boundingRect() - points).isEmpty() || (spy.window - moved).isEmpty())
        << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();
    int area = 0;
    for (const QRect& r : spy.window)
        area += r.width() * r.height();
    // At 1280x1024 the limit is 131072 square pixels, a tenth of the window.
    EXPECT_LT(area, window->width() * window->height() / 10);
    EXPECT_EQ(spy.fullRepaints, 0);
    window->hide();
}

TEST_F(StepperWindowTest, HelpPictureOpensTheStepperHelpWindow)
{
    // Loads the English texts so the help label shows real words instead of a form/name key as in
    // the other tests.
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    CQelBStepperTrainerCtrl ctrl(nullptr, nullptr, nullptr, nullptr, 0, env);
    TStepperTrainerForm* window = form(ctrl);
    window->show();
    QString shown;
    // A zero-delay timer runs once the event loop turns, which here is inside the help window
    // opened by HelpBitBtnClick; clicking OK closes it so the call returns. If no help form is the
    // active modal widget, shown stays empty and the check below fails.
    QTimer::singleShot(0, window, [&shown] {
        auto* help = qobject_cast<TStepperHelpForm*>(QApplication::activeModalWidget());
        if (!help)
            return;
        shown = help->Text("GoalLabel")->text();
        help->OKButton()->click();
    });
    window->HelpBitBtnClick();
    EXPECT_EQ(shown, "The Goal");
    window->hide();
}

TEST(StepperWindowPicture, RendersAGameInProgressWithTheSimulatedBoard)
{
    PictureRig rig;
    // Unpacks the picture rig's parts by position; only platform, timers and messages are used
    // below.
    auto& [dialogs, platform, clock, timers, messages, env] = rig;
    ScriptedRandom random({0, 1, 3, 2});
    ScopedRandomSource scopedRandom(random);

    auto person = std::make_shared<CQelPerson>();
    person->SetFirstName(QStringLiteral("Ana"));
    person->SetLastName(QStringLiteral("Kovac"));
    CQelBStepperTrainerCtrl ctrl(nullptr, person, nullptr, nullptr, 0, env);
    auto* window = dynamic_cast<TStepperTrainerForm*>(ctrl.GameWindow());
    ASSERT_NE(window, nullptr);
    window->resize(1280, 1024);
    platform.stand(700.0, 0, 0);
    window->show(); // starts the measurement
    ASSERT_TRUE(ctrl.IsScanning());

    // 14.5 s of a game: the person steps into each target corner a second after it is shown, and
    // ends on the way to the next one.
    ctrl.SetRunning(true);
    ctrl.SetContinuous(true);
    ASSERT_TRUE(ctrl.StartMeasurement());
    int target = StepperGame::kNoTarget;
    std::uint32_t since = 0;
    // About 484 ticks of 30 ms cover 14.5 s of play.
    for (std::uint32_t t = 0; t <= 14500; t += 30) {
        if (ctrl.Game().Target() != target) {
            target = ctrl.Game().Target();
            since = t;
        }
        QPoint p(12, -8);
        if (target != StepperGame::kNoTarget) {
            const QPoint corner(target == 0 || target == 2 ? -140 : 140, target <= 1 ? 130 : -130);
            // share rises from 0 to 1 over the first second after a target appears: 500 ms after
            // corner 3 shows, the person stands at (70, -65).
            const double share = std::min(1.0, (t - since) / 1000.0);
            p = QPoint(int(corner.x() * share), int(corner.y() * share));
        }
        platform.stand(700.0, p.x(), p.y());
        // Board time is rounded down to 20 ms steps: t = 30 gives 20, t = 14500 stays 14500.
        platform.elapsed = t / 20 * 20;
        timers.advance(30);
    }
    QApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->TimePanel()->text(), "00:14");
    EXPECT_GE(ctrl.Game().Points(), 5);
    EXPECT_EQ(window->PointsPanel()->text(), QString::number(ctrl.Game().Points()));
    EXPECT_TRUE(window->StarImage()->isVisible());
    EXPECT_TRUE(window->CopImage()->isVisible());

    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 1024));
    // KELVO_BINARY_DIR comes from the build; mkpath creates the folder if it does not exist yet.
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/stepper.png")));
    window->hide();
}

} // namespace
