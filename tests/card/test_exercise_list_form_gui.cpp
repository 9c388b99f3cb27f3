// The exercise list's window over its controller, offscreen: done rows grey and not startable, the up and
// down buttons at the ends, the write picture after a result, command 2 on close only with a result, and a
// picture of the window at its design size.
#include "card/CQelExerciseListCtrl.h"
#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardOperationControl.h"
#include "card/ExerciseLauncher.h"
#include "card/forms/TExerciseListForm.h"
#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records the kind each Start call asks for and, without running an exercise, marks the card's
// current training as done with a result, so the list afterwards sees a finished exercise.
class FakeLauncher final : public ExerciseLauncher {
public:
    explicit FakeLauncher(Card& card) : m_card(card) {}
    void StartMaze(bool) override { run(EXERCISE_MAZE); }
    void StartChase(bool) override { run(EXERCISE_CHASE); }
    void StartStatic(bool) override { run(EXERCISE_STATIC); }
    void StartTennis(bool) override { run(EXERCISE_TENNIS); }
    void StartStepper(bool) override { run(EXERCISE_STEPPER); }
    void StartWeight(bool) override { run(EXERCISE_WEIGHT); }
    std::vector<int> started;

private:
    void run(int kind)
    {
        started.push_back(kind);
        // The training is changed under CardLock; when CurrentTraining returns null, only the
        // start is recorded.
        std::lock_guard<Mutex> lock(CardLock);
        if (Training* t = m_card.CurrentTraining()) {
            t->Done = 1;
            t->HasResult = 1;
        }
    }
    Card& m_card;
};

class FakeControl final : public CardOperationControl {
public:
    // Keeps every command in order; an empty vector means the list closed without asking for
    // anything.
    void SetCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

// A Training of one kind with Done set to 1 or 0; every other field keeps its default.
Training Exercise(std::int32_t kind, bool done = false)
{
    Training t;
    t.Kind = kind;
    t.Done = done ? 1 : 0;
    return t;
}

class ExerciseListFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English texts are loaded so that the grid's "Completed" and the captions found in the
        // help line are the English ones. Sounds are switched on so that clicks() can tell whether
        // an action beeped.
        TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
        settings.SetSounds(true);
        // Row 0 is an open Chase, row 1 a done Maze and row 2 an open Weight, and the tests below
        // rely on this order.
        card.Exercises = {Exercise(EXERCISE_CHASE), Exercise(EXERCISE_MAZE, true), Exercise(EXERCISE_WEIGHT)};
        ExerciseListEnvironment env;
        env.card = &card;
        env.control = &control;
        // The environment always reports a card in the reader and no error.
        env.cardState = [] { return int(CS_CARD_IN_READER); };
        env.cardError = [] { return int(CE_NONE); };
        list = std::make_unique<CQelExerciseListCtrl>(nullptr, nullptr, nullptr, &beep, launcher, env);
        // The list's view must be a TExerciseListForm; ASSERT_NE ends SetUp, and with it the test,
        // when it is not.
        form = dynamic_cast<TExerciseListForm*>(&list->View());
        ASSERT_NE(form, nullptr);
    }

    // Shows the list; `inside` runs in its modal loop, then the close (or write) picture is touched.
    void ShowAndClose(const std::function<void()>& inside)
    {
        // singleShot(0) queues the body so that it runs only once Show has entered its loop.
        // Capturing by reference works because Show returns only after the body has run and
        // clicked.
        QTimer::singleShot(0, form, [&] {
            inside();
            // Whichever of the two pictures is showing ends the list: the write picture after a
            // result, otherwise the close picture. This click is what lets list->Show() return.
            QWidget* closer = form->WriteImage()->isVisible() ? form->WriteImage() : form->CloseImage();
            ASSERT_TRUE(closer->isVisible());
            clickOn(closer);
        });
        list->Show();
    }

    static void clickOn(QWidget* widget)
    {
        // Only a press at (5, 5) inside the widget is sent, with no release, and the pictures in
        // these tests respond to the press alone.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
    }

    int clicks()
    {
        // Waits up to 2000 ms for the beep thread to empty its queue before reading the counter,
        // so a sound queued by the last action is counted. The counter is atomic because the
        // callback runs on the beep thread.
        beep.WaitIdle(2000);
        return played.load();
    }

    CQelSettings settings;
    std::atomic<int> played{0};
    // The play callback only counts, so each play shows up in played and no sound is produced.
    BeepThread beep{settings, QStringLiteral("."), [this](const std::string&, const std::atomic<bool>&) { ++played; }};
    Card card;
    // The launcher holds a reference to card, which is declared above it and so is built first.
    FakeLauncher launcher{card};
    FakeControl control;
    // Because list is declared after beep, card, launcher and control, it is destroyed before
    // them, while the objects it was given still exist.
    std::unique_ptr<CQelExerciseListCtrl> list;
    TExerciseListForm* form = nullptr;
};

TEST_F(ExerciseListFormTest, ADoneRowIsGreyAndCannotBeStarted)
{
    ShowAndClose([&] {
        QTableWidget* grid = form->Grid();
        ASSERT_EQ(grid->rowCount(), 3);
        // Row 1 is the done Maze: its second column reads Completed and its first is drawn in
        // kDoneColour. The open row 0 stays black and, as the first row, starts selected.
        EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Completed"));
        EXPECT_EQ(grid->item(1, 0)->foreground().color(), TExerciseListForm::kDoneColour);
        EXPECT_EQ(grid->item(0, 0)->foreground().color(), QColor(Qt::black));
        EXPECT_EQ(grid->item(0, 0)->background().color(), TExerciseListForm::kSelectedColour);

        form->DownButtonClick();
        ASSERT_EQ(form->SelectedRow(), 1);
        EXPECT_EQ(grid->item(1, 0)->background().color(), TExerciseListForm::kSelectedColour);
        // The count is taken after the queue drains, so only a sound from the start click below
        // could change it.
        const int before = clicks();
        clickOn(form->StartImage());
        EXPECT_TRUE(launcher.started.empty());
        EXPECT_EQ(clicks(), before) << "a done row plays no sound";
        // No result was made, so the write picture stays hidden and the close picture stays in
        // place.
        EXPECT_FALSE(form->WriteImage()->isVisible());
    });
    EXPECT_TRUE(control.commands.empty()) << "closing without a result sets no command";
}

TEST_F(ExerciseListFormTest, UpAndDownStopAtTheEnds)
{
    struct Step {
        const char* button;
        int expected;
    };
    // Starting at row 0 of three rows: up stays at 0, two downs reach 2, a third down stays at the
    // last row 2, and three ups return to 0 and stay there.
    const Step steps[] = {{"up", 0}, {"down", 1}, {"down", 2}, {"down", 2}, {"up", 1}, {"up", 0}, {"up", 0}};
    ShowAndClose([&] {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.button);
            (std::string(s.button) == "up" ? form->UpButton() : form->DownButton())->click();
            EXPECT_EQ(form->SelectedRow(), s.expected);
        }
    });
}

TEST_F(ExerciseListFormTest, ASelectedRowBelowTheDesignedRowsIsScrolledIntoView)
{
    // A card with more exercises than the grid shows: the selection moved by the arrows stays visible, and
    // the exercise started is the one the person sees selected.
    const int rows = TExerciseListForm::kDesignedRows + 5;
    // The three exercises from SetUp are replaced before the list is shown, so the grid is built
    // from this longer list.
    card.Exercises.clear();
    for (int i = 0; i < rows; ++i)
        card.Exercises.push_back(Exercise(i == rows - 1 ? EXERCISE_TENNIS : EXERCISE_CHASE));
    ShowAndClose([&] {
        QTableWidget* grid = form->Grid();
        ASSERT_EQ(grid->rowCount(), rows);
        // A row counts as visible only when its whole first-column cell lies inside the viewport,
        // so a half-scrolled row fails.
        const auto visible = [&](int row) {
            return grid->viewport()->rect().contains(grid->visualItemRect(grid->item(row, 0)));
        };
        // Walks down from row 1 to the last row and then back up to row 0, checking after every
        // step that the selection followed and was scrolled into view.
        for (int row = 1; row < rows; ++row) {
            SCOPED_TRACE(row);
            form->DownButton()->click();
            ASSERT_EQ(form->SelectedRow(), row);
            EXPECT_TRUE(visible(row));
        }
        for (int row = rows - 2; row >= 0; --row) {
            SCOPED_TRACE(row);
            form->UpButton()->click();
            ASSERT_EQ(form->SelectedRow(), row);
            EXPECT_TRUE(visible(row));
        }
    });
}

// Placed like every other window of the program, not one pixel off a screen of its size.
TEST_F(ExerciseListFormTest, TheListIsPlacedByTheWindowsConvention)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect desktop = screen->virtualGeometry();
    // The form's position must equal what port::placeWindow gives for the virtual desktop, the
    // form's size and 0.
    EXPECT_EQ(form->pos(), port::placeWindow(desktop, form->size(), 0));
    // When the desktop is at most twice as wide as it is high, the form must also be centred,
    // compared with both sides doubled. Example: a 1920x1080 desktop at 0,0 and a form 600 wide
    // give x = 660, and 2*660 + 600 = 1920.
    if (desktop.width() <= 2 * desktop.height()) {
        EXPECT_EQ(2 * form->x() + form->width(), 2 * desktop.x() + desktop.width());
        EXPECT_EQ(2 * form->y() + form->height(), 2 * desktop.y() + desktop.height());
    }
}

TEST_F(ExerciseListFormTest, AResultShowsTheWritePictureAndClosingWritesIt)
{
    // The help line names the button that ends the list: Close, then the write picture's caption.
    const auto helpNames = [&](const QLabel* caption) {
        // A caption counts as named only when it is non-empty and its text appears in the help
        // label, so an empty caption cannot pass by matching trivially.
        return !caption->text().isEmpty() && form->HelpLabel()->text().contains(caption->text());
    };
    ShowAndClose([&] {
        EXPECT_TRUE(helpNames(form->CloseLabel())) << form->HelpLabel()->text().toStdString();
        // Two downs move the selection from row 0 to row 2, the open Weight.
        form->DownButtonClick();
        form->DownButtonClick();
        ASSERT_EQ(form->SelectedRow(), 2);
        // The launcher marks the training done with a result. After this click the write picture
        // and label therefore replace the close ones, the help line switches to the write caption,
        // and row 2 turns grey with Completed.
        clickOn(form->StartImage());
        EXPECT_EQ(launcher.started, std::vector<int>{EXERCISE_WEIGHT});
        EXPECT_TRUE(form->WriteImage()->isVisible());
        EXPECT_TRUE(form->WriteLabel()->isVisible());
        EXPECT_FALSE(form->CloseImage()->isVisible());
        EXPECT_FALSE(form->CloseLabel()->isVisible());
        EXPECT_TRUE(helpNames(form->WriteLabel())) << form->HelpLabel()->text().toStdString();
        EXPECT_FALSE(helpNames(form->CloseLabel())) << form->HelpLabel()->text().toStdString();
        EXPECT_EQ(form->Grid()->item(2, 1)->text(), QStringLiteral("Completed"));
        EXPECT_EQ(form->Grid()->item(2, 0)->foreground().color(), TExerciseListForm::kDoneColour);

        const QString dir = QStringLiteral(KELVO_BINARY_DIR "/pictures");
        QDir().mkpath(dir);
        // The picture is taken at the form's design size, kClientWidth by kClientHeight, and saved
        // under the build directory; mkpath creates that directory when it is missing.
        EXPECT_EQ(form->size(), QSize(TExerciseListForm::kClientWidth, TExerciseListForm::kClientHeight));
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/exercise_list.png")));
    });
    // Closing through the write picture sets CARD_CMD_WRITE_RESULTS exactly once, and afterwards
    // GetSelectedKind reports 0.
    EXPECT_EQ(control.commands, std::vector<int>{CARD_CMD_WRITE_RESULTS});
    EXPECT_EQ(list->GetSelectedKind(), 0);
}

} // namespace
