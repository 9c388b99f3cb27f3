// The game controller base: construction, platform bring-up and its messages, the timed measurement,
// and the end of a free game and of a card game.
#include "card/Card.h"
#include "card/CardCodes.h"
#include "data/CQelPerson.h"
#include "services/CQelSettings.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace testsupport;

namespace {

// Builds a person with ID 7 and a first name; the game tests pass it to make() as the controller's
// own person.
std::shared_ptr<const CQelPerson> person()
{
    auto p = std::make_shared<CQelPerson>();
    p->SetID(7);
    p->SetFirstName(QStringLiteral("Ana"));
    return p;
}

// All fakes write to one shared CallLog, so tests can compare the exact order of platform, dialog,
// view and game calls.
class Controller : public ::testing::Test {
public:
    // The fakes are wired in through env, which holds only pointers. The arguments hold just the
    // program name, so a default controller gets no switches.
    void SetUp() override
    {
        env.platform = &platform;
        env.dialogs = &dialogs;
        env.card = &card;
        env.timers = &timers;
        env.clock = &clock;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo")};
    }
    // Each call builds a new controller from the current env, so changes to env or the fakes made
    // before the call take effect. The view and the controller are linked both ways. fromCard 0 is
    // the free game; the card tests pass 1.
    std::unique_ptr<TestGameCtrl> make(std::uint8_t fromCard = 0, std::shared_ptr<const CQelPerson> who = nullptr)
    {
        auto game = std::make_unique<TestGameCtrl>(std::move(who), fromCard, env, &log);
        game->view = &view;
        view.controller = game.get();
        return game;
    }

    // The log is declared first so that it is constructed before the fakes that take its address.
    CallLog log;
    FakeTrainerPlatform platform{&log};
    RecordingDialogs dialogs{&log};
    FixedCardStatus card;
    ManualClock clock;
    // The timer factory reads the manual clock, so the clock is declared above it.
    ManualTimerFactory timers{&clock};
    RecordingMessageSink messages;
    RecordingView view{&log};
    // Filled in SetUp(), after every fake it points to has been constructed.
    TrainerEnvironment env;
};

} // namespace

// The controller reads its switches from env.arguments when it is built, so each case sets the
// arguments before calling make(). The first argument is skipped, matching is case-sensitive, and
// a switch counts with or without its dash. Only "unlimited" changes the frame limit, raising it
// from 25 to 999.
TEST_F(Controller, CommandLineSwitches)
{
    struct Case {
        QStringList args;
        bool fps;
        int limit;
    };
    // For example, {"kelvo", "FPS", "Unlimited"} matches neither switch in upper case, so it keeps
    // false and 25.
    const Case cases[] = {
        {{"kelvo"}, false, 25},
        {{"kelvo", "-fps", "unlimited"}, true, 999},
        {{"kelvo", "fps"}, true, 25},
        {{"kelvo", "-unlimited"}, false, 999},
        {{"kelvo", "FPS", "Unlimited"}, false, 25},
        {{"fps"}, false, 25}, // the program name is not a switch
    };
    for (const auto& c : cases) {
        env.arguments = c.args;
        auto game = make();
        EXPECT_EQ(game->GetShowFps(), c.fps) << c.args.join(' ').toStdString();
        EXPECT_EQ(game->GetMaxFps(), c.limit) << c.args.join(' ').toStdString();
    }
}

// A sensor count of 0 counts as an unloaded parameter block. Constructing the controller then
// brings the platform up to configure only, with no zeroing and no start.
TEST_F(Controller, UnloadedParameterBlockIsConnectedAndConfiguredNotZeroed)
{
    platform.sensorCount = 0;
    platform.sensors = {};
    auto game = make();
    // The platform object's bring-up, asked to configure only (its steps: tests/platform).
    EXPECT_EQ(log, (CallLog{"platform.BringUp", "platform.ConfigureSampling"}));
    ASSERT_EQ(platform.bringUps.size(), 1u);
    EXPECT_TRUE(platform.bringUps[0].configure);
    EXPECT_FALSE(platform.bringUps[0].zero);
    EXPECT_FALSE(platform.bringUps[0].start);
    // A loaded block is left alone.
    log.clear();
    // The first bring-up loaded the block, so a second controller built on the same platform logs
    // nothing.
    auto second = make();
    EXPECT_TRUE(log.empty());
}

TEST_F(Controller, ConfigurationIsThePlatformObjects)
{
    // The mask for the sensor count is the platform object's (tests/platform); the controller answers
    // what it answers.
    auto game = make();
    // Sensor counts 3 and 4 configure; 5 and 0 fail, and the fake logs the failure with the
    // ":fail" suffix.
    for (auto [count, ok] : {std::tuple{3, true}, std::tuple{4, true}, std::tuple{5, false}, std::tuple{0, false}}) {
        platform.sensorCount = count;
        log.clear();
        EXPECT_EQ(game->ConfigurePlatform(), ok) << count;
        EXPECT_EQ(log, (CallLog{ok ? "platform.ConfigureSampling" : "platform.ConfigureSampling:fail"})) << count;
    }
}

// Three situations: configuration fails outright, configuration fails but a reconnect with zeroing
// succeeds, and the bring-up itself fails. The cursor must end at Default in each of them.
TEST_F(Controller, PrepareFallsBackToReconnectAndZeroThenReportsThePlatform)
{
    CQelTraining training;
    {
        auto game = make();
        // With configuration refused, Prepare shows the platform error window and returns false
        // without ever running the modal game window.
        platform.configOk = false;
        log.clear();
        EXPECT_FALSE(game->Prepare(&training));
        EXPECT_EQ(dialogs.errorWindows, (std::vector<QString>{QStringLiteral("ErrorFrm/_Platform_Failed")}));
        EXPECT_EQ(view.modalRuns, 0);
        EXPECT_EQ(dialogs.cursors.back(), TrainerDialogs::Cursor::Default);
    }
    {
        dialogs.errorWindows.clear();
        platform.configOk = true;
        auto game = make();
        // Configuration fails once (count 5 from the board's block), reconnect reads a good block and zeroes.
        platform.sensorCount = 5;
        log.clear();
        EXPECT_FALSE(game->Prepare(&training)); // the window ran and closed: not completed
        EXPECT_EQ(view.modalRuns, 1);
        EXPECT_TRUE(dialogs.errorWindows.empty());
        EXPECT_NE(std::find(log.begin(), log.end(), "platform.Zero"), log.end());
        ASSERT_FALSE(platform.bringUps.empty());
        EXPECT_TRUE(platform.bringUps.back().configure);
        EXPECT_TRUE(platform.bringUps.back().zero);
        EXPECT_FALSE(platform.bringUps.back().start);
    }
    {
        // A failed bring-up (connection, port cycle and second connection are the platform's): false, and
        // the cursor back to normal.
        auto game = make();
        platform.bringUpOk = false;
        // With every option false, a refused bring-up returns false and still restores the cursor.
        EXPECT_FALSE(game->ConnectPlatform(false, false, false, false));
        EXPECT_EQ(dialogs.cursors.back(), TrainerDialogs::Cursor::Default);
        platform.bringUpOk = true;
    }
}

// Prepare copies the person from the record, so the game's person outlives the caller's object.
TEST_F(Controller, PrepareKeepsItsOwnCopyOfThePerson)
{
    auto game = make();
    auto shellPerson = std::make_unique<CQelPerson>();
    shellPerson->SetFirstName(QStringLiteral("Mia"));
    CQelTraining training(shellPerson.get());
    game->Prepare(&training);
    shellPerson.reset(); // the shell's object goes away; the game's copy stays
    ASSERT_NE(game->GetPerson(), nullptr);
    EXPECT_EQ(game->GetPerson()->GetFirstName(), QStringLiteral("Mia"));
}

// Covers starting, a restart over a running measurement, the continuous restart when the length is
// reached, a failed restart, continuous turned off, and a failed first start.
TEST_F(Controller, MeasurementStartStopAndContinuousRestart)
{
    auto game = make();
    ASSERT_TRUE(game->StartMeasurement());
    // Each start asks the platform for a 300000 ms measurement.
    EXPECT_EQ(platform.durationMs, 300000u);
    EXPECT_TRUE(game->IsScanning());

    // A second start stops the old measurement without its finished callback.
    game->SetContinuous(true);
    ASSERT_TRUE(game->StartMeasurement());
    EXPECT_EQ(platform.stops, 1);
    EXPECT_EQ(platform.finishedCalls, 0);
    EXPECT_EQ(platform.starts, 2);

    // The measurement reaches its length: continuous restarts it at once, the scan timer keeps running.
    platform.ReachTarget();
    EXPECT_EQ(platform.starts, 3);
    EXPECT_TRUE(game->IsScanning());

    // A failed restart: text 1018.
    platform.startOk = false;
    platform.ReachTarget();
    EXPECT_EQ(messages.texts(), (std::vector<QString>{QStringLiteral("Failed to Start Measurement!")}));
    messages.messages.clear();

    // Continuous off: nothing restarts.
    platform.startOk = true;
    game->SetContinuous(false);
    // The start count is recorded so the test can show that reaching the target adds no start.
    const int starts = platform.starts;
    platform.ReachTarget();
    EXPECT_EQ(platform.starts, starts);

    // A start that fails shows the link status and answer; the scan timer is off.
    platform.startOk = false;
    // The expected message includes lastReply verbatim at its end.
    platform.lastStatus = 9;
    platform.lastReply = QStringLiteral("7F ");
    EXPECT_FALSE(game->StartMeasurement());
    EXPECT_EQ(messages.texts(),
              (std::vector<QString>{QStringLiteral("Starting measurement failed!\r\nLast status: FT_Status error: 5\r\n7F ")}));
    EXPECT_FALSE(game->IsScanning());
}

// When both the start and the reconnect fail, StartOrReconnect reports an error-icon message and
// restores the cursor.
TEST_F(Controller, StartOrReconnectReportsWhenBothFail)
{
    auto game = make();
    platform.startOk = false;
    platform.bringUpOk = false;
    game->StartOrReconnect();
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("Couldn't start scan operation!"));
    EXPECT_EQ(messages.messages.back().icon, port::MessageIcon::Error);
    EXPECT_EQ(dialogs.cursors.back(), TrainerDialogs::Cursor::Default);
}

// Ending a free game stops the measurement, fills the record, titles the view, resets it and
// restarts the measurement, in that order. Running and continuous are cleared, but scanning
// continues.
TEST_F(Controller, FreeGameEndSequenceInOrder)
{
    auto game = make(0, person());
    CQelTraining training;
    game->Prepare(&training);
    game->StartMeasurement();
    game->SetRunning(true);
    game->SetContinuous(true);
    game->result = 42.5;
    log.clear();
    game->EndGame(QStringLiteral("Chase 2"), QString(), QString(), QString(), QString());
    EXPECT_EQ(log, (CallLog{"platform.StopMeasurement", "game.FillResult", "view.SimpleFinishedTitle", "view.ResetGame",
                            "game.Restart", "platform.StopMeasurement", "platform.StartMeasurement"}));
    // The record receives the game's result unchanged.
    EXPECT_DOUBLE_EQ(training.GetResult(), 42.5);
    EXPECT_TRUE(training.GetType().isEmpty()) << "a free game's record gets no type";
    EXPECT_FALSE(game->IsRunning());
    EXPECT_FALSE(game->IsContinuous());
    EXPECT_TRUE(game->IsScanning()) << "the cross keeps moving";
}

// CardData is global and guarded by CardLock. SetUp gives it three empty exercises with index 1 as
// current, and TearDown empties it so no card state leaks into later tests.
class CardGame : public Controller {
public:
    void SetUp() override
    {
        Controller::SetUp();
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.assign(3, Training{});
        CardData.CurrentExercise = 1;
    }
    void TearDown() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }
};

// A card game (fromCard 1) writes its result into the current exercise only. 97.9 is stored as 97,
// with Done and HasResult set to 1. Exercises 0 and 2 stay default.
TEST_F(CardGame, ResultTruncatedAndFlaggedThenResultWindowAndClose)
{
    auto game = make(1, person());
    CQelPerson who;
    CQelTraining training(&who); // Prepare takes the record's person
    game->Prepare(&training);
    game->result = 97.9;
    log.clear();
    // Finish is expected to advance the manual clock by exactly 500 ms between the result dialog
    // and closing the view.
    const auto before = clock.nowMs();
    EXPECT_TRUE(game->Finish());
    EXPECT_EQ(log, (CallLog{"game.FillResult", "dialogs.CardResult", "view.Close"}));
    EXPECT_EQ(clock.nowMs() - before, 500);
    EXPECT_EQ(training.GetType(), QStringLiteral("Chase 2"));
    std::lock_guard<Mutex> lock(CardLock);
    EXPECT_EQ(CardData.Exercises[1].Result, 97);
    EXPECT_EQ(CardData.Exercises[1].Done, 1);
    EXPECT_EQ(CardData.Exercises[1].HasResult, 1);
    EXPECT_EQ(CardData.Exercises[0], Training{});
    EXPECT_EQ(CardData.Exercises[2], Training{});
}

// Plain results are truncated, so -3.7 shows as -3. In "min:s", 74 s shows as 01:14, and 659.6 is
// cut to 659 s, shown as 10:59.
TEST_F(CardGame, TheCardResultWindowWordsTheResultAsTheGameCountsIt)
{
    // Truncated as the card keeps it; a game whose results are times ("min:s", the Maze) shows the time as
    // its clock panel does.
    struct Row {
        const char* format;
        double result;
        const char* shown;
    };
    const Row rows[] = {{"", 87.9, "87"}, {"", -3.7, "-3"}, {"min:s", 74.0, "01:14"}, {"min:s", 659.6, "10:59"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.result));
        auto game = make(1, person());
        CQelPerson who;
        CQelTraining training(&who);
        game->Prepare(&training);
        game->result = row.result;
        dialogs.cardResultTexts.clear();
        game->EndGame(QStringLiteral("Maze 10x10"), QString(), QString(), QString(), QString::fromLatin1(row.format));
        EXPECT_EQ(dialogs.cardResultTexts, std::vector<QString>{QString::fromLatin1(row.shown)});
    }
}

// Truncation goes toward zero, so -3.7 becomes -3, not -4.
TEST_F(CardGame, NegativeResultTruncatesTowardZero)
{
    auto game = make(1, person());
    CQelPerson who;
    CQelTraining training(&who); // Prepare takes the record's person
    game->Prepare(&training);
    game->result = -3.7;
    EXPECT_TRUE(game->Finish());
    std::lock_guard<Mutex> lock(CardLock);
    EXPECT_EQ(CardData.Exercises[1].Result, -3);
}

// In every failing case, Finish returns false, no card result dialog is shown, and all three
// exercises keep their defaults. Only the case with no person shows no error window.
TEST_F(CardGame, FailuresLeaveTheCardUnmarked)
{
    struct Case {
        const char* name;
        int state, error, index;
        bool withPerson;
        double result;
        std::vector<QString> windows;
    };
    const Case cases[] = {
        {"no card in the reader", CS_NO_CARD, CE_NONE, 1, true, 50, {QStringLiteral("ErrorFrm/_Card_Update_Failed")}},
        {"no card reader", CS_CARD_IN_READER, CE_NO_DEVICE, 1, true, 50, {QStringLiteral("ErrorFrm/_Card_Write_Failed")}},
        {"no person", CS_CARD_IN_READER, CE_NONE, 1, false, 50, {}},
        {"exercise index beyond the list", CS_CARD_IN_READER, CE_NONE, 3, true, 50,
         {QStringLiteral("ErrorFrm/_Card_Update_Failed")}},
        {"negative exercise index", CS_CARD_IN_READER, CE_NONE, -1, true, 50, {QStringLiteral("ErrorFrm/_Card_Update_Failed")}},
        {"result without an integer part", CS_CARD_IN_READER, CE_NONE, 1, true, 1e12,
         {QStringLiteral("ErrorFrm/_Card_Update_Failed")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.state = c.state;
        card.error = c.error;
        {
            std::lock_guard<Mutex> lock(CardLock);
            // The fixture is shared across the loop, so each case resets the card list and sets
            // its own exercise index. Index 3 is past the three entries, and -1 is below them.
            CardData.Exercises.assign(3, Training{});
            CardData.CurrentExercise = c.index;
        }
        dialogs.errorWindows.clear();
        dialogs.cardResults = 0;
        // The controller gets no person of its own, so a person can come only from the record, and
        // only when withPerson is set.
        auto game = make(1, nullptr);
        CQelTraining training;
        auto who = std::make_unique<CQelPerson>();
        if (c.withPerson)
            training.SetPerson(who.get());
        game->Prepare(&training);
        game->result = c.result;
        EXPECT_FALSE(game->Finish());
        EXPECT_EQ(dialogs.errorWindows, c.windows);
        EXPECT_EQ(dialogs.cardResults, 0);
        std::lock_guard<Mutex> lock(CardLock);
        for (const auto& e : CardData.Exercises)
            EXPECT_EQ(e, Training{});
    }
}

// The settings object is a process-wide singleton, so it is reset before and after the test to
// keep its values out of other tests.
TEST_F(Controller, StatisticsWithoutAPerson)
{
    CQelSettings& s = CQelSettings::GetInstance();
    s.ResetToDefaults();
    s.SetMazeStatistics(7, 95, 0, 3);
    s.SetChaseStatistics(3, 250);
    auto game = make();
    // Rows start filled with "old" so the test can show that ShowStatistics clears rows 4 to 9.
    for (auto& r : view.rows)
        r = {QStringLiteral("old"), QStringLiteral("old")};
    EXPECT_TRUE(game->ShowStatistics(QStringLiteral("Maze small"), {}, {}, {}, QStringLiteral("min:s")));
    EXPECT_EQ(view.rows[0], (std::pair{QStringLiteral("BaseTrainerForm/_Performed"), QStringLiteral("7")}));
    EXPECT_EQ(view.rows[1], (std::pair{QStringLiteral("BaseTrainerForm/_BestSmallMaze"), QStringLiteral("95")}));
    EXPECT_EQ(view.rows[2], (std::pair{QStringLiteral("BaseTrainerForm/_BestBigMaze"), QStringLiteral("0")}));
    EXPECT_EQ(view.rows[3], (std::pair{QStringLiteral("BaseTrainerForm/_DonutsEaten"), QStringLiteral("3")}));
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(view.rows[i], (std::pair{QString(), QString()})) << i;
    game->ShowStatistics(QStringLiteral("Chase 2"), {}, {}, {}, {});
    // 83 matches 250 divided by 3 with the fraction dropped. With both values at 0, the row shows
    // 0 and no division takes place.
    EXPECT_EQ(view.rows[1].second, QStringLiteral("83"));
    s.SetChaseStatistics(0, 0);
    game->ShowStatistics(QStringLiteral("Chase 2"), {}, {}, {}, {});
    EXPECT_EQ(view.rows[1].second, QStringLiteral("0"));
    s.ResetToDefaults();
}

// Destroying the controller stops the measurement once more, clears the platform's finished
// callback, and leaves no manual timer active.
TEST_F(Controller, DestructorStopsTheMeasurementAndClearsTheCallbacks)
{
    auto game = make();
    game->StartMeasurement();
    const int stops = platform.stops;
    game.reset();
    EXPECT_EQ(platform.stops, stops + 1);
    EXPECT_FALSE(platform.finished);
    EXPECT_EQ(timers.activeTimers(), 0u);
}
