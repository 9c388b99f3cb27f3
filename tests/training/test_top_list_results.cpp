// The top-10 rows of a game window with a person, run through the data manager on a real database
// file (plain and keyed), and the rank a card game's result window gives a finished training.
#include "data/CQelBDataManager.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"
#include "tests/support/DataTestDatabase.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "training/ResultRanking.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A parameterised fixture whose instances are created by KELVO_DATA_FILE_TESTS below. Each test
// opens the manager on a database file and adds rows through sibling(), whose exec returns an
// empty string on success.
class TopList : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        manager = std::make_unique<CQelBDataManager>(openTestDatabase(path(), key()));
        auto p = std::make_shared<CQelPerson>();
        // ID 12 is the PersonID of the rows the tests add, so only those rows belong to this
        // person.
        p->SetID(12);
        person = p;
        env.platform = &platform;
        env.dialogs = &dialogs;
        env.timers = &timers;
        env.clock = &clock;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo")};
    }
    void TearDown() override
    {
        // The game is reset before the manager because the game holds a raw pointer to it.
        game.reset();
        manager.reset();
        DataFileTest::TearDown();
    }
    // Links view and controller both ways, so ShowStatistics writes into view.rows. A second call
    // replaces the previous game.
    TestGameCtrl& make(CQelBDataManager* dataManager)
    {
        game = std::make_unique<TestGameCtrl>(person, 0, env, nullptr, nullptr, nullptr, dataManager);
        game->view = &view;
        view.controller = game.get();
        return *game;
    }
    void addTraining(int id, int personId, const char* name, double result, const char* type, const char* speed,
                     int duration)
    {
        // std::to_string on a double writes six decimals, so 87.6 goes in as 87.600000.
        ASSERT_EQ(sibling().exec("INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed, "
                                 "Duration) VALUES (" +
                                 std::to_string(id) + ", " + std::to_string(personId) + ", '" + name + "', " +
                                 std::to_string(result) + ", '" + type + "', '" + speed + "', " +
                                 std::to_string(duration) + ")"),
                  "");
    }
    void addPerson() { ASSERT_EQ(sibling().exec("INSERT INTO Persons (ID, LastName, FirstName) VALUES (12, 'Brown', 'Bob')"), ""); }
    // Takes a copy of the view's rows, so a test can index rows without reading the view directly.
    std::vector<std::pair<QString, QString>> rows() const { return {view.rows.begin(), view.rows.end()}; }

    std::unique_ptr<CQelBDataManager> manager;
    std::shared_ptr<const CQelPerson> person;
    FakeTrainerPlatform platform;
    RecordingDialogs dialogs;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    RecordingMessageSink messages;
    RecordingView view;
    TrainerEnvironment env;
    std::unique_ptr<TestGameCtrl> game;
};

TEST_P(TopList, TheTenBestOfTwelveChaseTrainingsOfTheSameSpeedBestFirst)
{
    addPerson();
    // Sorted highest first, these give t10 95, t4 90, t1 87.6, t3 87.2 and so on. The last two,
    // t11 with 8 and t5 with 3, fall outside the ten rows.
    const double results[] = {55, 87.6, 12, 87.2, 90, 3, 40, 66, 71, 20, 95, 8};
    for (int i = 0; i < 12; ++i)
        addTraining(100 + i, 12, ("t" + std::to_string(i)).c_str(), results[i], "Chase - Circle", "Fast", 60);
    // Each of these three rows scores 99 and would come first if it were counted. Each differs
    // from the others in just one of speed, person or type.
    addTraining(200, 12, "slow", 99, "Chase - Circle", "Slow", 60);    // another speed
    addTraining(201, 13, "other", 99, "Chase - Circle", "Fast", 60);   // another person
    addTraining(202, 12, "cross", 99, "Chase - Cross", "Fast", 60);    // another course

    TestGameCtrl& g = make(manager.get());
    // The duration "120" does not match the rows' 60, yet they are listed: for Chase the duration
    // is not a condition.
    EXPECT_TRUE(g.ShowStatistics(QStringLiteral("Chase - Circle"), QStringLiteral("Fast"), QStringLiteral("120"), {}, {}));
    // 87.6 and 87.2 both show as "87" yet keep their order, so the sorting uses the stored value,
    // not the shown one.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"1. t10", "95"}, {"2. t4", "90"}, {"3. t1", "87"}, {"4. t3", "87"}, {"5. t8", "71"},
        {"6. t7", "66"},  {"7. t0", "55"}, {"8. t6", "40"}, {"9. t9", "20"}, {"10. t2", "12"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows()[i], (std::pair{QString::fromLatin1(expected[i].first), QString::fromLatin1(expected[i].second)}))
            << "row " << i + 1;
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(TopList, TwoTrainingsFillTwoRowsAndTheRestShowTheirNumbers)
{
    addPerson();
    addTraining(1, 12, "a", 10, "Stepper", "", 60);
    addTraining(2, 12, "b", 30, "Stepper", "", 60);
    TestGameCtrl& g = make(manager.get());
    ASSERT_TRUE(g.ShowStatistics(QStringLiteral("Stepper"), {}, {}, {}, {}));
    EXPECT_EQ(rows()[0], (std::pair{QStringLiteral("1. b"), QStringLiteral("30")}));
    EXPECT_EQ(rows()[1], (std::pair{QStringLiteral("2. a"), QStringLiteral("10")}));
    // The rows without a training show only their number with a dot, such as "3.", and an empty
    // value.
    for (int r = 3; r <= 10; ++r)
        EXPECT_EQ(rows()[std::size_t(r - 1)], (std::pair{QString::number(r) + QLatin1Char('.'), QString()})) << r;
}

TEST_P(TopList, OrderAndExtraConditionFollowTheGame)
{
    addPerson();
    addTraining(1, 12, "m1", 80, "Maze 10x10", "", 0);
    addTraining(2, 12, "m2", 45, "Maze 10x10", "", 0);
    addTraining(3, 12, "s60", 20, "Static Pattern - Square", "", 60);
    addTraining(4, 12, "s90", 50, "Static Pattern - Square", "", 90);
    addTraining(5, 12, "c-any-duration", 70, "Chase", "Fast", 300);
    TestGameCtrl& g = make(manager.get());

    struct Case {
        const char* what;
        const char* type;
        const char* speed;
        const char* duration;
        const char* format;
        std::vector<const char*> names;
    };
    // The "min:s" format sorts ascending for the maze; without it the same maze rows come out
    // descending. Static Pattern keeps only duration 60, which drops s90. For Chase the speed
    // matters and a 300-second duration does not.
    const Case cases[] = {
        {"Maze: shortest time first", "Maze 10x10", "", "", "min:s", {"1. m2", "2. m1"}},
        {"Maze type with another format: descending", "Maze 10x10", "", "", "", {"1. m1", "2. m2"}},
        {"Static Pattern: same duration only", "Static Pattern - Square", "", "60", "", {"1. s60", "2."}},
        {"Chase: the speed, not the duration", "Chase", "Fast", "60", "", {"1. c-any-duration", "2."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(g.ShowStatistics(QString::fromLatin1(c.type), QString::fromLatin1(c.speed),
                                     QString::fromLatin1(c.duration), {}, QString::fromLatin1(c.format)));
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(rows()[i].first, QString::fromLatin1(c.names[i]));
    }
}

TEST_P(TopList, ABrokenQueryIsReportedAndAnswersFalse)
{
    addPerson();
    TestGameCtrl& g = make(manager.get());
    // Dropping the table makes the next query fail. The messages are cleared first so that only
    // the failure's report is left.
    ASSERT_EQ(sibling().exec("DROP TABLE BalanceTrainings"), "");
    messages.messages.clear();
    EXPECT_FALSE(g.ShowStatistics(QStringLiteral("Tennis"), {}, {}, {}, {}));
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_TRUE(messages.messages.back().text.startsWith(QStringLiteral("Error Updating Top List!\n")));
}

TEST_P(TopList, WithoutADataManagerNothingIsReadAndTheRowsStay)
{
    // A null data manager: ShowStatistics answers false and must not touch the rows set to "old"
    // below.
    TestGameCtrl& g = make(nullptr);
    for (auto& r : view.rows)
        r = {QStringLiteral("old"), QStringLiteral("old")};
    EXPECT_FALSE(g.ShowStatistics(QStringLiteral("Tennis"), {}, {}, {}, {}));
    for (const auto& r : rows())
        EXPECT_EQ(r.first, QStringLiteral("old"));
}

KELVO_DATA_FILE_TESTS(TopList);

// Builds a training with the four fields RankResult compares. Speed and duration default to empty
// and 0.
CQelTraining training(double result, const char* type, const char* speed = "", int duration = 0)
{
    CQelTraining t;
    t.SetResult(result);
    t.SetType(QString::fromLatin1(type));
    t.SetSpeed(QString::fromLatin1(speed));
    t.SetDuration(duration);
    return t;
}

// RankResult draws the earlier trainings one at a time from the lambda, which answers null after
// the last one. The key translator returns the key itself, so the outcome text is made of raw
// keys. worst is filled only when a pointer is given.
QString outcomeOf(const CQelTraining& finished, const std::vector<CQelTraining>& earlier, bool lowerIsBetter,
                  bool* worst = nullptr)
{
    std::size_t at = 0;
    const ResultRank rank = RankResult(
        finished, [&]() -> const CQelTraining* { return at < earlier.size() ? &earlier[at++] : nullptr; },
        lowerIsBetter);
    const RankOutcome outcome = RankOutcomeText(rank, [](const char* key) { return QString::fromLatin1(key); });
    if (worst)
        *worst = outcome.worst;
    return outcome.text;
}

TEST(ResultRank, EdgeCasesOfTheCardResultWindow)
{
    struct Case {
        const char* what;
        CQelTraining finished;
        std::vector<CQelTraining> earlier;
        bool lowerIsBetter;
        const char* outcome;
        bool worst;
    };
    // With three earlier trainings all better the result is the worst; with two both better it is
    // third. In these cases the worst label needs at least three earlier trainings. Equal results
    // don't count as better. Trainings that differ in type, in speed or duration (Chase) or in
    // duration (Static) are skipped. Maze flips the comparison.
    const Case cases[] = {
        {"three earlier, all better: worst", training(40, "Tennis"),
         {training(50, "Tennis"), training(60, "Tennis"), training(70, "Tennis")}, false,
         "_Your_Result _Worst _Result", true},
        {"two earlier, both better: third, not worst", training(40, "Tennis"),
         {training(50, "Tennis"), training(60, "Tennis")}, false, "_Your_Result 3_Third _Best _Result", false},
        {"one better: second", training(40, "Tennis"), {training(50, "Tennis"), training(30, "Tennis")}, false,
         "_Your_Result 2_Second _Best _Result", false},
        {"four better of five: 5th", training(1, "Tennis"),
         {training(5, "Tennis"), training(4, "Tennis"), training(3, "Tennis"), training(2, "Tennis"),
          training(0, "Tennis")},
         false, "_Your_Result 5_Nth _Best _Result", false},
        {"an equal result is not better", training(40, "Tennis"), {training(40, "Tennis")}, false,
         "_Your_Result _Best _Result", false},
        {"no earlier training: best", training(40, "Tennis"), {}, false, "_Your_Result _Best _Result", false},
        {"Chase with another duration or speed is not compared", training(40, "Chase", "Fast", 60),
         {training(90, "Chase", "Fast", 120), training(90, "Chase", "Slow", 60), training(90, "Chase", "Fast", 60)},
         false, "_Your_Result 2_Second _Best _Result", false},
        {"Static with another duration is not compared", training(40, "Static Pattern - Square", "", 60),
         {training(90, "Static Pattern - Square", "", 90)}, false, "_Your_Result _Best _Result", false},
        {"another type is not compared", training(40, "Tennis"), {training(90, "Stepper")}, false,
         "_Your_Result _Best _Result", false},
        {"Maze: the slowest time is the worst", training(95, "Maze 10x10"),
         {training(50, "Maze 10x10"), training(60, "Maze 10x10"), training(70, "Maze 10x10")}, true,
         "_Your_Result _Worst _Result", true},
        {"Maze: the fastest time is the best", training(30, "Maze 10x10"),
         {training(50, "Maze 10x10"), training(60, "Maze 10x10"), training(70, "Maze 10x10")}, true,
         "_Your_Result _Best _Result", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool worst = false;
        EXPECT_EQ(outcomeOf(c.finished, c.earlier, c.lowerIsBetter, &worst), QString::fromLatin1(c.outcome));
        EXPECT_EQ(worst, c.worst);
    }
}

// The rank's suffix follows the English ordinal rule, each suffix a text of its own.
TEST(ResultRank, TheSuffixFollowsTheOrdinalRule)
{
    struct Case {
        int place;
        const char* suffix;
    };
    // 11 to 13 take _Nth while 21 to 23 take _First, _Second, _Third: the tens digit 1 overrides
    // the last digit.
    const Case cases[] = {
        {2, "_Second"}, {3, "_Third"}, {4, "_Nth"},  {5, "_Nth"},  {6, "_Nth"},     {7, "_Nth"},
        {8, "_Nth"},    {9, "_Nth"},   {10, "_Nth"}, {11, "_Nth"}, {12, "_Nth"},    {13, "_Nth"},
        {14, "_Nth"},   {15, "_Nth"},  {16, "_Nth"}, {17, "_Nth"}, {18, "_Nth"},    {19, "_Nth"},
        {20, "_Nth"},   {21, "_First"}, {22, "_Second"}, {23, "_Third"}, {24, "_Nth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // place - 1 of place earlier trainings did better: ranked, not the worst.
        const ResultRank rank{c.place, c.place - 1};
        // For place 21 the expected text is "_Your_Result 21_First _Best _Result".
        EXPECT_EQ(RankOutcomeText(rank, [](const char* key) { return QString::fromLatin1(key); }).text,
                  QStringLiteral("_Your_Result %1%2 _Best _Result").arg(c.place).arg(QString::fromLatin1(c.suffix)));
    }
}

} // namespace
