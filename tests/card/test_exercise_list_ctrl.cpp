// The exercise list's controller with a fake window and a fake launcher over a card record of its own:
// which launcher each kind starts, the rows it fills, the write picture after a result, card command 2 on
// close only when a result exists, and the errors for a missing card or reader.
#include "card/CQelExerciseListCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardOperationControl.h"
#include "card/ExerciseLauncher.h"
#include "services/TextCtrl.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class FakeView final : public ExerciseListView {
public:
    // Every fake in a test writes to the one shared log, so a test can check the order of errors,
    // modal shows and launches together.
    explicit FakeView(Log& log) : m_log(log) {}
    // Resizing throws away all earlier cells: every row starts again as two empty strings.
    void SetRowCount(int rows) override { cells.assign(rows, {QString(), QString()}); }
    // at() makes a row or column outside the grid throw instead of writing past it.
    void SetCell(int column, int row, const QString& text) override { cells.at(row).at(column) = text; }
    int SelectedRow() const override { return selected; }
    void ShowWritePicture() override { writePicture = true; }
    void ShowError(const QString& text) override { m_log.push_back("error " + text.toStdString()); }
    // Logs "modal", then runs whileShown before returning, so a test can act on the list while it
    // is up, as a user would.
    int ShowModal() override
    {
        m_log.push_back("modal");
        if (whileShown)
            whileShown();
        return modalResult;
    }

    std::vector<std::array<QString, 2>> cells;
    int selected = 0;
    bool writePicture = false;
    // Defaults to the list's own close result, so a test that never sets it closes the list the
    // normal way.
    int modalResult = CQelExerciseListCtrl::kCloseResult;
    std::function<void()> whileShown;

private:
    Log& m_log;
};

// Records each launch; `finish` is what the game does to the card's current exercise before it returns.
class FakeLauncher final : public ExerciseLauncher {
public:
    FakeLauncher(Log& log, Card& card) : m_log(log), m_card(card) {}
    void StartMaze(bool fromCard) override { run("Maze", fromCard); }
    void StartChase(bool fromCard) override { run("Chase", fromCard); }
    void StartStatic(bool fromCard) override { run("Static", fromCard); }
    void StartTennis(bool fromCard) override { run("Tennis", fromCard); }
    void StartStepper(bool fromCard) override { run("Stepper", fromCard); }
    void StartWeight(bool fromCard) override { run("Weight", fromCard); }

    bool finish = true;          // the game ends with a result
    std::function<void()> during; // what happens to the card while the game runs

private:
    // Logs the game with its source, e.g. "Chase fromCard", which the tests compare with whole log
    // vectors.
    void run(const std::string& game, bool fromCard)
    {
        m_log.push_back(game + (fromCard ? " fromCard" : " fromMenu"));
        // A game of the card takes the lock itself, as the real ones do (the lock is re-entrant).
        std::lock_guard<Mutex> lock(CardLock);
        // Runs under CardLock, so a test can change the record here, for example empty the
        // exercise list as if the card were pulled during the game.
        if (during)
            during();
        if (finish) {
            // When CurrentTraining gives null, nothing is marked and no result is left.
            if (Training* current = m_card.CurrentTraining()) {
                current->Done = 1;
                current->HasResult = 1;
                // The result value is fixed at 1234; the tests only check that a result exists.
                current->Result = 1234;
            }
        }
    }
    Log& m_log;
    Card& m_card;
};

// Keeps each command in order for the tests, then passes it to the base class so the base's own
// handling still runs.
class FakeControl final : public CardOperationControl {
public:
    void SetCommand(int command) override
    {
        commands.push_back(command);
        CardOperationControl::SetCommand(command);
    }
    std::vector<int> commands;
};

// Sets only Kind and Done; every other field keeps Training's default.
Training Exercise(std::int32_t kind, bool done = false)
{
    Training t;
    t.Kind = kind;
    t.Done = done ? 1 : 0;
    return t;
}

class ExerciseListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected strings such as "Not performed" and "Completed" come from this English text
        // file.
        TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
    }

    // The state and error lambdas are read when the list calls them, so a test can change state or
    // error before Show. The view pointer is only valid while the returned list exists.
    std::unique_ptr<CQelExerciseListCtrl> MakeList()
    {
        ExerciseListEnvironment env;
        env.card = &card;
        env.control = &control;
        env.cardState = [this] { return state; };
        env.cardError = [this] { return error; };
        env.makeView = [this](CQelExerciseListCtrl&) {
            auto v = std::make_unique<FakeView>(log);
            view = v.get();
            return v;
        };
        return std::make_unique<CQelExerciseListCtrl>(nullptr, nullptr, nullptr, nullptr, launcher, env);
    }

    static QString Text(const char* key)
    {
        return TextCtrl::GetInstance().GetText(QStringLiteral("ExerciseListForm"), QLatin1String(key));
    }

    Card card;
    Log log;
    FakeLauncher launcher{log, card};
    FakeControl control;
    FakeView* view = nullptr;
    int state = CS_CARD_IN_READER;
    int error = CE_NONE;
};

TEST_F(ExerciseListCtrlTest, FillsOneRowPerExerciseWithNameAndState)
{
    card.Exercises = {Exercise(EXERCISE_CHASE), Exercise(EXERCISE_MAZE, true), Exercise(EXERCISE_WEIGHT)};
    auto list = MakeList();
    list->Show();
    ASSERT_EQ(view->cells.size(), 3u);
    EXPECT_EQ(view->cells[0][0], QStringLiteral("Chase"));
    EXPECT_EQ(view->cells[0][1], QStringLiteral("Not performed"));
    EXPECT_EQ(view->cells[1][0], QStringLiteral("Maze"));
    EXPECT_EQ(view->cells[1][1], QStringLiteral("Completed"));
    EXPECT_EQ(view->cells[2][0], QStringLiteral("Weight Measurement"));
    // Rows 3 and -1 are outside the three exercises; the test expects IsDone to give 0 for them.
    EXPECT_EQ(list->IsDone(0), 0);
    EXPECT_EQ(list->IsDone(1), 1);
    EXPECT_EQ(list->IsDone(3), 0);
    EXPECT_EQ(list->IsDone(-1), 0);
}

TEST_F(ExerciseListCtrlTest, EveryKindStartsItsLauncherFromTheCard)
{
    const struct {
        std::int32_t kind;
        const char* launch;
        const char* name;
    } cases[] = {
        {EXERCISE_MAZE, "Maze fromCard", "Maze"},
        {EXERCISE_CHASE, "Chase fromCard", "Chase"},
        {EXERCISE_STATIC, "Static fromCard", "Static Pattern"},
        {EXERCISE_TENNIS, "Tennis fromCard", "Tennis"},
        {EXERCISE_WEIGHT, "Weight fromCard", "Weight Measurement"},
        {EXERCISE_STEPPER, "Stepper fromCard", "Stepper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launch);
        log.clear();
        // Row 0 is always a Maze that is never started, so only the selected row 1 may launch and
        // be marked done.
        card.Exercises = {Exercise(EXERCISE_MAZE), Exercise(c.kind)};
        // Starting from 0 makes the move of CurrentExercise to 1 visible.
        card.CurrentExercise = 0;
        auto list = MakeList();
        view->selected = 1;
        view->whileShown = [&] {
            // Started inside the modal, so the launch is logged after "modal".
            list->StartSelected();
            EXPECT_EQ(list->GetSelectedKind(), c.kind);
        };
        list->Show();
        EXPECT_EQ(log, (Log{"modal", c.launch}));
        EXPECT_EQ(card.CurrentExercise, 1);
        EXPECT_EQ(view->cells[1][0], QString::fromLatin1(c.name));
        EXPECT_EQ(view->cells[1][1], QStringLiteral("Completed"));
        EXPECT_TRUE(card.Exercises[1].Done);
        EXPECT_FALSE(card.Exercises[0].Done);
        // Once the list has closed, the selected kind reads 0 again.
        EXPECT_EQ(list->GetSelectedKind(), 0); // closed with result 2
    }
}

struct CloseCase {
    const char* name;
    bool playOne;       // start row 0 while the list is shown
    bool gameResult;    // the game leaves a result
    bool writePicture;
    std::vector<int> commands;
};

class ExerciseListCloseTest : public ExerciseListCtrlTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ExerciseListCloseTest, CommandTwoOnlyAfterAResult)
{
    const CloseCase& c = GetParam();
    card.Exercises = {Exercise(EXERCISE_CHASE), Exercise(EXERCISE_STEPPER)};
    launcher.finish = c.gameResult;
    auto list = MakeList();
    view->whileShown = [&] {
        if (c.playOne)
            list->StartSelected();
    };
    // Show is expected to return true in every close case, whether or not a game was played.
    EXPECT_TRUE(list->Show());
    EXPECT_EQ(view->writePicture, c.writePicture);
    EXPECT_EQ(list->HasResults(), c.writePicture);
    // Command 2 is sent only when a game started from the list left a result; a game that ends
    // without one sends nothing.
    EXPECT_EQ(control.commands, c.commands);
}

// The name generator turns each case's name into the test name, e.g.
// Closing/ExerciseListCloseTest.CommandTwoOnlyAfterAResult/GameWithResult.
INSTANTIATE_TEST_SUITE_P(Closing, ExerciseListCloseTest,
                         ::testing::Values(CloseCase{"NothingPlayed", false, false, false, {}},
                                           CloseCase{"GameWithoutResult", true, false, false, {}},
                                           CloseCase{"GameWithResult", true, true, true, {CARD_CMD_WRITE_RESULTS}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExerciseListCtrlTest, AResultLeftBeforeTheListOpenedDoesNotCount)
{
    // Only an exercise started from this list sets the results flag.
    card.Exercises = {Exercise(EXERCISE_CHASE, true), Exercise(EXERCISE_MAZE)};
    // The result exists before the list opens, so it must not count as one of the list's results.
    card.Exercises[0].HasResult = 1;
    auto list = MakeList();
    list->Show();
    EXPECT_TRUE(control.commands.empty());
}

TEST_F(ExerciseListCtrlTest, SelectionOutsideTheListStartsNothing)
{
    // With two exercises, -1, 2 and 7 are all outside the rows.
    for (int row : {-1, 2, 7}) {
        SCOPED_TRACE(row);
        log.clear();
        card.Exercises = {Exercise(EXERCISE_CHASE), Exercise(EXERCISE_MAZE)};
        card.CurrentExercise = 0;
        auto list = MakeList();
        view->selected = row;
        view->whileShown = [&] { list->StartSelected(); };
        list->Show();
        EXPECT_EQ(log, Log{"modal"});
        EXPECT_EQ(card.CurrentExercise, 0);
        EXPECT_EQ(list->GetSelectedKind(), 0);
    }
    // With no exercises at all, starting a row must also launch nothing: "modal" stays the last
    // log entry.
    card.Exercises.clear();
    auto list = MakeList();
    view->whileShown = [&] { list->StartSelected(); };
    list->Show();
    EXPECT_EQ(log.back(), "modal");
}

TEST_F(ExerciseListCtrlTest, MissingCardOrReaderShowsTheErrorAndLeavesTheGridEmpty)
{
    const struct {
        // Each case pairs a card state and error with the ErrorFrm text key expected in the error
        // message.
        int state, error;
        const char* key;
    } cases[] = {
        {CS_NO_CARD, CE_NONE, "_Card_Update_Failed"},
        {CS_NO_CARD, CE_NO_DEVICE, "_Card_Update_Failed"},
        {CS_CARD_IN_READER, CE_NO_DEVICE, "_Card_Write_Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        state = c.state;
        error = c.error;
        card.Exercises = {Exercise(EXERCISE_CHASE)};
        auto list = MakeList();
        list->Show();
        const QString text = TextCtrl::GetInstance().GetText(QStringLiteral("ErrorFrm"), QLatin1String(c.key));
        // Checks that the text exists, so that the log comparison cannot pass just because the
        // text is empty.
        ASSERT_FALSE(text.isEmpty());
        // The error is shown before the modal opens, and the grid is never filled.
        EXPECT_EQ(log, (Log{"error " + text.toStdString(), "modal"}));
        EXPECT_TRUE(view->cells.empty());
    }
}

TEST_F(ExerciseListCtrlTest, CardEmptiedDuringAGameKeepsTheListAlive)
{
    // A card pulled while its game runs: the record's list is gone when the game returns.
    card.Exercises = {Exercise(EXERCISE_CHASE), Exercise(EXERCISE_MAZE)};
    auto list = MakeList();
    view->selected = 1;
    // Empties the record while the game holds the lock, so there is no current exercise to mark
    // when the game ends.
    launcher.during = [&] { card.Exercises.clear(); };
    view->whileShown = [&] { list->StartSelected(); };
    list->Show();
    EXPECT_EQ(list->IsDone(1), 0);
    EXPECT_FALSE(view->writePicture);
    // The row that was already drawn stays as it was, and no write picture or card command
    // follows.
    EXPECT_EQ(view->cells[1][1], QStringLiteral("Not performed"));
    EXPECT_TRUE(control.commands.empty());
}

} // namespace
