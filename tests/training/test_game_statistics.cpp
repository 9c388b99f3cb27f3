// The overall statistics of the games: what a game that ended with a result adds to the settings record
// (the rule, one row per case), and the controller's end of a game putting it there, shown at once and
// written to "Settings.ini" at once (the window still open) and again when the controller goes, whoever
// played; a stopped game adds and writes nothing; a save that fails shows its message and the game goes on;
// a close with nothing new for the file writes nothing.
#include "training/GameStatistics.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "tests/support/CountingFileWriter.h"
#include "tests/support/GameRig.h"
#include "tests/support/StatisticsFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using Kind = FinishedGame::Kind;

TEST(GameStatisticsRule, EachGameChangesOnlyItsOwnFigures)
{
    struct Case {
        const char* name;
        FinishedGame game;
        std::function<void(OverallStatistics&)> change; // from UsedStatistics(); everything else stays
    };
    const Case cases[] = {
        {"Chase: counted, the result added as the card keeps it", {Kind::Chase, 27.9, false, 0},
         [](OverallStatistics& s) { s.chaseCount = 5, s.chaseSum = 277; }},
        {"Chase: a full result", {Kind::Chase, 100.0, false, 0}, [](OverallStatistics& s) { s.chaseCount = 5, s.chaseSum = 350; }},
        {"Maze: a shorter time on the small maze is its best", {Kind::Maze, 83.0, false, 4},
         [](OverallStatistics& s) { s.mazeCount = 8, s.mazeBestSmall = 83, s.mazeDonuts = 7; }},
        {"Maze: a longer time on the small maze keeps the best", {Kind::Maze, 120.0, false, 0},
         [](OverallStatistics& s) { s.mazeCount = 8; }},
        {"Maze: the first time on the big maze is its best", {Kind::Maze, 140.0, true, 2},
         [](OverallStatistics& s) { s.mazeCount = 8, s.mazeBestBig = 140, s.mazeDonuts = 5; }},
        {"Maze: a time of 0 is no best time", {Kind::Maze, 0.0, false, 0}, [](OverallStatistics& s) { s.mazeCount = 8; }},
        {"Tennis: a higher score is the best, its bricks added", {Kind::Tennis, 900.0, false, 45},
         [](OverallStatistics& s) { s.tennisCount = 6, s.tennisBest = 900, s.tennisSmash = 257; }},
        {"Tennis: a lower score keeps the best", {Kind::Tennis, 120.0, false, 12},
         [](OverallStatistics& s) { s.tennisCount = 6, s.tennisSmash = 224; }},
        {"Stepper: a higher score is the best, its stars added", {Kind::Stepper, 28.0, false, 28},
         [](OverallStatistics& s) { s.stepperCount = 7, s.stepperBest = 28, s.stepperStars = 80; }},
        {"Stepper: a lower score keeps the best", {Kind::Stepper, 9.0, false, 9},
         [](OverallStatistics& s) { s.stepperCount = 7, s.stepperStars = 61; }},
        {"Static Pattern: result and targets hit added", {Kind::StaticPattern, 387.6, false, 4},
         [](OverallStatistics& s) { s.staticCount = 4, s.staticSum = 947, s.staticCheckpoints = 12; }},
        {"a result with no whole number counts the game only",
         {Kind::Chase, std::numeric_limits<double>::quiet_NaN(), false, 0}, [](OverallStatistics& s) { s.chaseCount = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQelSettings record;
        UsedStatistics().StoreIn(record);
        CountFinishedGame(record, c.game);
        OverallStatistics want = UsedStatistics();
        c.change(want);
        EXPECT_EQ(OverallStatistics::Of(record), want);
    }
}

TEST(GameStatisticsRule, CountsAndSumsStopAtTheLargest32BitValue)
{
    CQelSettings record;
    record.SetChaseStatistics(INT_MAX, INT_MAX - 10);
    record.SetTennisStatistics(3, 100, INT_MAX - 1);
    CountFinishedGame(record, {Kind::Chase, 55.0, false, 0});
    CountFinishedGame(record, {Kind::Tennis, 20.0, false, 9});
    EXPECT_EQ(record.GetChaseCounter(), INT_MAX);
    EXPECT_EQ(record.GetChaseAverage(), INT_MAX);
    EXPECT_EQ(record.GetTennisSmash(), INT_MAX);
    EXPECT_EQ(record.GetTennisCounter(), 4);
}

// ---- through the controller's end of a game

// The texts of the messages shown, in order, for a readable failure.
std::string Joined(const std::vector<QString>& texts)
{
    std::string all;
    for (const QString& text : texts)
        all += (all.empty() ? "" : " | ") + text.toStdString();
    return all;
}

class FinishedGames : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }

    StatisticsFolder m_folder;
    GameRig<> m_rig;
};

TEST_F(FinishedGames, EveryGameThatEndsWithAResultCountsAndReachesTheSettingsFileAStoppedOneDoesNot)
{
    struct Case {
        const char* name;
        std::uint8_t fromCard;
        bool person;
        int cardState;  // the card reader's state when the game ends
        bool finished;  // false: a tap on the start picture stops it
        bool counted;
    };
    const Case cases[] = {
        {"free game, clock ran out", 0, false, CS_CARD_IN_READER, true, true},
        {"free game, stopped", 0, false, CS_CARD_IN_READER, false, false},
        {"a person's free game", 0, true, CS_CARD_IN_READER, true, true},
        {"a game from the card", 1, true, CS_CARD_IN_READER, true, true},
        {"a game from the card whose card was taken out", 1, true, CS_NO_CARD, true, true},
        {"a game from the card, stopped", 1, true, CS_CARD_IN_READER, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_folder.writeUsed());
        {
            std::lock_guard<Mutex> lock(CardLock);
            CardData.Exercises.assign(2, Training{});
            CardData.CurrentExercise = 0;
        }
        m_rig.card.state = c.cardState;
        auto settings = m_folder.open(&m_rig.messages);
        ASSERT_EQ(OverallStatistics::Of(m_folder.record), UsedStatistics());

        RecordingView view;
        auto game = std::make_unique<TestGameCtrl>(nullptr, c.fromCard, m_rig.env, nullptr, settings.get());
        game->view = &view;
        view.controller = game.get();
        CQelPerson who = *TestPerson("Ana", "Lind");
        CQelTraining training(c.person ? &who : nullptr); // the game takes the record's person
        game->Prepare(&training);
        game->result = 27.9;
        game->SetRunning(true);
        game->OnSample(1000, 0, 0, true);
        if (c.finished)
            game->OnSample(3000, 0, 0, true); // the game's clock runs out
        else
            view.ResetGame(); // what a stop tap does
        ASSERT_EQ(game->ends, c.finished ? 1 : 0);

        OverallStatistics want = UsedStatistics();
        if (c.counted)
            want.chaseCount = 5, want.chaseSum = 277;
        EXPECT_EQ(OverallStatistics::Of(m_folder.record), want);
        if (c.finished && !c.person) {
            // Shown at the end of the game, before the next one.
            EXPECT_EQ(view.rows[0].second, QString::number(want.chaseCount));
            EXPECT_EQ(view.rows[1].second, QString::number(want.chaseSum / want.chaseCount));
        }
        // In the file while the window is still open (a power cut now keeps the count); a stopped game
        // leaves the file's bytes as they were.
        EXPECT_EQ(m_folder.text().toStdString(), want.IniText().toStdString());
        game.reset();
        EXPECT_EQ(m_folder.text(), want.IniText());
        EXPECT_EQ(Joined(m_rig.messages.texts()), "");
    }
}

// Plays one game of the test game to its end: started, stepped past its length.
void PlayToTheEnd(TestGameCtrl& game, std::int32_t& t)
{
    game.SetRunning(true);
    game.OnSample(t, 0, 0, true);
    game.OnSample(t + game.gameLengthMs, 0, 0, true);
    t += game.gameLengthMs + 1000;
}

TEST_F(FinishedGames, EachGameOfOneOpenWindowReachesTheFileWhenItEnds)
{
    ASSERT_TRUE(m_folder.writeUsed());
    auto settings = m_folder.open(&m_rig.messages);
    RecordingView view;
    TestGameCtrl game(nullptr, 0, m_rig.env, nullptr, settings.get());
    game.view = &view;
    view.controller = &game;
    CQelTraining training;
    game.Prepare(&training);

    OverallStatistics want = UsedStatistics();
    std::int32_t t = 1000;
    const double results[] = {40.0, 75.5, 12.0};
    for (const double result : results) {
        game.result = result;
        PlayToTheEnd(game, t);
        want.chaseCount += 1, want.chaseSum += int(result);
        EXPECT_EQ(m_folder.text().toStdString(), want.IniText().toStdString())
            << "after game " << want.chaseCount - UsedStatistics().chaseCount;
    }
    EXPECT_EQ(game.ends, 3);
    EXPECT_EQ(Joined(m_rig.messages.texts()), "");
}

// A window closed with nothing new for the file leaves a file that cannot be written alone, without a
// message: no game played, a game stopped, or a game whose count reached the file when it ended.
TEST_F(FinishedGames, AWindowClosedWithNothingNewToSaveWritesNothingAndShowsNothing)
{
    struct Case {
        const char* name;
        bool started;
        bool finished; // false: a tap on the start picture stops it
    };
    const Case cases[] = {
        {"no game played", false, false},
        {"a game stopped", true, false},
        {"a game that reached the file at its end", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_folder.writeUsed());
        m_rig.messages.messages.clear();
        CountingFileWriter folder;
        folder.refuse = !c.finished; // a folder that cannot be written, for as long as no game ends
        auto settings = m_folder.open(&m_rig.messages, &folder);
        RecordingView view;
        auto game = std::make_unique<TestGameCtrl>(nullptr, 0, m_rig.env, nullptr, settings.get());
        game->view = &view;
        view.controller = game.get();
        CQelTraining training;
        game->Prepare(&training);
        game->result = 40.0;
        if (c.started) {
            std::int32_t t = 1000;
            if (c.finished) {
                PlayToTheEnd(*game, t);
            } else {
                game->SetRunning(true);
                game->OnSample(t, 0, 0, true);
                view.ResetGame(); // what a stop tap does
            }
        }
        const int writesBeforeTheClose = c.finished ? 1 : 0;
        ASSERT_EQ(folder.writes, writesBeforeTheClose);
        const QByteArray before = m_folder.text();

        folder.refuse = true;
        game.reset();
        EXPECT_EQ(folder.writes, writesBeforeTheClose);
        EXPECT_EQ(m_folder.text(), before);
        EXPECT_EQ(Joined(m_rig.messages.texts()), "");
    }
}

TEST_F(FinishedGames, ASaveThatFailsAtTheEndShowsItsMessageOnceAndTheGameGoesOn)
{
    const std::string failed = "Failed to write to ini-file.";
    struct Case {
        const char* name;
        std::uint8_t fromCard;
        bool writableAtClose; // the folder can be written again when the window closes
    };
    const Case cases[] = {
        {"free game, the folder still refusing at the close", 0, false},
        {"free game, the folder writable again at the close", 0, true},
        {"a game from the card, the folder still refusing at the close", 1, false},
        {"a game from the card, the folder writable again at the close", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_folder.writeUsed());
        const QByteArray before = m_folder.text();
        {
            std::lock_guard<Mutex> lock(CardLock);
            CardData.Exercises.assign(2, Training{});
            CardData.CurrentExercise = 1;
        }
        m_rig.card.state = CS_CARD_IN_READER;
        m_rig.messages.messages.clear();
        m_rig.log.clear();
        CountingFileWriter folder; // a folder that cannot be written
        folder.refuse = true;
        auto settings = m_folder.open(&m_rig.messages, &folder);

        RecordingView view(&m_rig.log);
        auto game = std::make_unique<TestGameCtrl>(nullptr, c.fromCard, m_rig.env, &m_rig.log, settings.get());
        game->view = &view;
        view.controller = game.get();
        CQelPerson who = *TestPerson("Ana", "Lind");
        CQelTraining training(&who);
        game->Prepare(&training);
        game->result = 27.9;
        const int startsBefore = m_rig.platform.starts;
        std::int32_t t = 1000;
        PlayToTheEnd(*game, t);
        ASSERT_EQ(game->ends, 1);

        // One message for the one save; nothing of the file changed.
        EXPECT_EQ(Joined(m_rig.messages.texts()), failed);
        EXPECT_EQ(m_folder.text().toStdString(), before.toStdString());
        // The rest of the end ran: counted, the result (the card's exercise marked), the reset, the
        // measurement started again.
        OverallStatistics want = UsedStatistics();
        want.chaseCount = 5, want.chaseSum = 277;
        EXPECT_EQ(OverallStatistics::Of(m_folder.record), want);
        if (c.fromCard == 1) {
            EXPECT_EQ(m_rig.count("dialogs.CardResult"), 1);
            std::lock_guard<Mutex> lock(CardLock);
            EXPECT_EQ(CardData.Exercises[1].Done, 1);
            EXPECT_EQ(CardData.Exercises[1].Result, 27);
        } else {
            EXPECT_EQ(m_rig.count("view.SimpleFinishedTitle"), 1);
            EXPECT_EQ(training.GetResult(), 27.9);
        }
        EXPECT_EQ(m_rig.count("view.ResetGame"), 1);
        EXPECT_EQ(game->restarts, 1);
        EXPECT_FALSE(game->IsRunning());
        EXPECT_EQ(m_rig.platform.starts, startsBefore + 1);
        EXPECT_TRUE(game->IsScanning());

        // The close saves once more: the count reaches the file if the folder takes it now, else one
        // more message.
        folder.refuse = !c.writableAtClose;
        game.reset();
        EXPECT_EQ(m_folder.text().toStdString(), (c.writableAtClose ? want.IniText() : before).toStdString());
        EXPECT_EQ(Joined(m_rig.messages.texts()), c.writableAtClose ? failed : failed + " | " + failed);
    }
}

} // namespace
