// The trainings table: stored fields, blobs, the per-person cache and the top-10 query.
#include "data/CGroupQelDataCtrl.h"
#include "data/CPersonQelDataCtrl.h"
#include "data/CQelBTrainingDataCtrl.h"
#include "data/QelDateTime.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

#include <algorithm>

using testsupport::DataFileTest;

namespace {

// Fixture for the trainings table: each test starts from DataFileTest's set-up with one controller
// over db(), while the sibling() connection writes and checks rows outside it. Person 3's first
// and last names hold a '%' and an apostrophe, and the query tests expect them back unchanged as
// "Ann% O'Neil".
class Trainings : public DataFileTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because db() and sibling() come from it.
        DataFileTest::SetUp();
        CGroupQelDataCtrl groups(db());
        CPersonQelDataCtrl persons(db());
        // The controller is held by pointer so that TearDown can drop it before the base tear-down
        // runs.
        m_ctrl = std::make_unique<CQelBTrainingDataCtrl>(db());
        m_person.SetID(3);
        m_person.SetFirstName(QStringLiteral("Ann%"));
        m_person.SetLastName(QStringLiteral("O'Neil"));
        // Person 4 gives the tests a second owner. The apostrophe is doubled in the SQL literal,
        // and an empty result from exec is the success condition.
        ASSERT_EQ(sibling().exec("INSERT INTO Persons (ID, LastName, FirstName) VALUES (3, 'O''Neil', 'Ann%'),"
                                 " (4, 'Other', 'Bob');"),
                  "");
    }
    void TearDown() override
    {
        // The steps run in the reverse order of SetUp, so the controller is gone before the base
        // tear-down.
        m_ctrl.reset();
        DataFileTest::TearDown();
    }
    // Builds and inserts one training, owned by person when it is given and by m_person otherwise,
    // and named "r" followed by the result (87.6 gives "r87.6"). It uses EXPECT rather than ASSERT
    // because gtest's ASSERT macros only work in functions that return void. The returned copy
    // carries the ID and Created that Insert set.
    CQelTraining add(const QString& type, double result, const QString& speed = QString(), int duration = 60,
                     CQelPerson* person = nullptr)
    {
        CQelTraining t(person ? person : &m_person);
        t.SetType(type);
        t.SetResult(result);
        t.SetSpeed(speed);
        t.SetDuration(duration);
        t.SetTrainingName(QStringLiteral("r%1").arg(result));
        EXPECT_TRUE(m_ctrl->Insert(t));
        return t;
    }
    // Turns results into text so that lists can be compared in one check. QString::number writes a
    // whole 87 as "87".
    QStringList results(const std::list<CQelTraining>& list)
    {
        QStringList out;
        for (const CQelTraining& t : list)
            out << QString::number(t.GetResult());
        return out;
    }

    std::unique_ptr<CQelBTrainingDataCtrl> m_ctrl;
    CQelPerson m_person;
};
KELVO_DATA_FILE_TESTS(Trainings);

// Result 12.9 is stored as 12, so the fraction is dropped rather than rounded. Data is stored as
// little-endian 32-bit integers: 1, -2 and 300000 (0x000493E0) become 01000000, FEFFFFFF and
// E0930400. Settings stays text.
TEST_P(Trainings, InsertStoresEveryColumnAndReadsBack)
{
    CQelTraining t(&m_person);
    t.SetResult(12.9);
    t.SetType(QStringLiteral("Chase"));
    t.SetSpeed(QStringLiteral("Fast"));
    t.SetDuration(90);
    t.SetSettings(QStringLiteral("3;1"));
    t.SetData({1, -2, 300000});
    t.SetTrainingName(QStringLiteral("Morning"));
    t.SetSupervisor(QStringLiteral("Sue"));
    t.SetTrainingInfo(QStringLiteral("info"));
    const double before = QelNow();
    ASSERT_TRUE(m_ctrl->Insert(t));
    // Insert writes the new row's ID back into t, and Created is set to the moment of the insert,
    // no earlier than before.
    EXPECT_EQ(t.GetID(), 1);
    EXPECT_GE(t.GetCreated(), before);
    EXPECT_EQ(sibling().value("SELECT PersonID || '|' || Result || '|' || typeof(Settings) || '|' || Settings || '|' || "
                              "hex(Data) FROM BalanceTrainings"),
              "3|12|text|3;1|01000000FEFFFFFFE0930400");

    // A Created that is set before Insert is kept as given, and an empty Data vector is stored as
    // NULL, not as an empty blob.
    CQelTraining dated(&m_person);
    dated.SetCreated(45000.5);
    ASSERT_TRUE(m_ctrl->Insert(dated));
    EXPECT_EQ(dated.GetID(), 2);
    EXPECT_EQ(sibling().value("SELECT Created || '|' || ifnull(Data, 'NULL') FROM BalanceTrainings WHERE ID = 2"),
              "45000.5|NULL");

    // SelectByPerson keys the cache by the person pointer it was given. The list comes back in ID
    // order, so front() is row 1.
    CQelTrainingCache cache;
    ASSERT_TRUE(m_ctrl->SelectByPerson(&m_person, cache));
    ASSERT_EQ(cache.size(), 1u);
    const std::list<CQelTraining>& list = cache[&m_person];
    ASSERT_EQ(list.size(), 2u);
    const CQelTraining& r = list.front();
    EXPECT_EQ(r.GetID(), 1);
    // The stored 12, not the 12.9 that was set, is what reads back.
    EXPECT_EQ(r.GetResult(), 12.0);
    EXPECT_EQ(r.GetType(), QStringLiteral("Chase"));
    EXPECT_EQ(r.GetSpeed(), QStringLiteral("Fast"));
    EXPECT_EQ(r.GetDuration(), 90);
    EXPECT_EQ(r.GetSettings(), QStringLiteral("3;1"));
    EXPECT_EQ(r.GetData(), (std::vector<std::int32_t>{1, -2, 300000}));
    EXPECT_EQ(r.GetTrainingName(), QStringLiteral("Morning"));
    EXPECT_EQ(r.GetSupervisor(), QStringLiteral("Sue"));
    EXPECT_EQ(r.GetTrainingInfo(), QStringLiteral("info"));
    EXPECT_EQ(r.GetCreated(), t.GetCreated());
    // Rows read by person point back at the very object that was passed in.
    EXPECT_EQ(r.GetPerson(), &m_person);
    EXPECT_TRUE(list.back().GetData().empty());

    // Update and Delete both use the ID that Insert wrote into t, so only row 2 is left.
    EXPECT_TRUE(m_ctrl->Update(t));
    EXPECT_TRUE(m_ctrl->Delete(t));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTrainings"), 1);
}

// The Data blob here is 10 bytes long. Its two full 4-byte values read back as 1 and 2, and the 2
// trailing bytes are dropped.
TEST_P(Trainings, CacheEntriesOnlyForPersonsWithRowsAndPartBlobElementsDropped)
{
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTrainings (ID, PersonID, Data, Result) VALUES "
                             "(1, 3, x'01000000020000000300', -7);"),
              "");
    // A separate object with ID 4 is used: rows are selected by the stored ID, and person 4 has
    // none, so no cache entry is made for it.
    CQelPerson nobody;
    nobody.SetID(4);
    CQelTrainingCache cache;
    ASSERT_TRUE(m_ctrl->SelectByPerson(&nobody, cache));
    EXPECT_TRUE(cache.empty());
    ASSERT_TRUE(m_ctrl->SelectByPerson(&m_person, cache));
    ASSERT_EQ(cache.count(&m_person), 1u);
    EXPECT_EQ(cache[&m_person].front().GetData(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(cache[&m_person].front().GetResult(), -7.0);
    EXPECT_TRUE(cache[&m_person].front().GetType().isEmpty());  // NULL reads empty
    // A null person is refused and the call returns false.
    EXPECT_FALSE(m_ctrl->SelectByPerson(nullptr, cache));
}

// The type holds an apostrophe and a non-ASCII letter. Beside the four matching rows there are
// near misses: one with another duration, one whose type is only a prefix of the pattern, and one
// that belongs to another person.
TEST_P(Trainings, TopTenWithAnApostropheInTheTypeKeepsTheRightRowsInBothOrders)
{
    const QString pattern = QStringLiteral("Static Pattern - L'étoile");
    for (double r : {40.0, 87.6, 12.0, 87.2})
        add(pattern, r, QString(), 60);
    add(pattern, 99, QString(), 30);                 // another duration
    add(QStringLiteral("Static Pattern - L"), 98);   // a type that only starts the same
    CQelPerson other;
    other.SetID(4);
    add(pattern, 97, QString(), 60, &other);         // another person

    CQelTopTenQuery q;
    q.personID = 3;
    q.type = pattern;
    q.duration = QStringLiteral("60");
    q.match = CQelTopTenQuery::Match::SameDuration;
    std::list<CQelTraining> top;
    // The names list starts out holding a stale entry, so the check at 152 shows that the call
    // replaces the list instead of appending to it.
    QStringList names{QStringLiteral("stale")};
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    // No order is set yet, so the default is descending by result. Results 87.6 and 87.2 were
    // stored as 87, so they show as "87" twice.
    EXPECT_EQ(results(top), (QStringList{"87", "87", "40", "12"}));
    EXPECT_EQ(names, QStringList(4, QStringLiteral("Ann% O'Neil")));
    // Top-ten rows carry no person pointer; the owner's name is given in names instead, one entry
    // per row.
    EXPECT_EQ(top.front().GetPerson(), nullptr);
    EXPECT_EQ(top.front().GetType(), pattern);
    EXPECT_EQ(top.front().GetDuration(), 60);

    q.order = CQelTopTenQuery::Order::ResultAscending;
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    // Only the order changes here; the match and the set of rows stay the same.
    EXPECT_EQ(results(top), (QStringList{"12", "40", "87", "87"}));

    // TypeOnly no longer filters on duration, so the 30-minute row with result 99 is added. The
    // prefix type and the other person stay out, and the ascending order set before still holds.
    q.match = CQelTopTenQuery::Match::TypeOnly;
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    EXPECT_EQ(results(top), (QStringList{"12", "40", "87", "87", "99"}));
    // m_errors comes from the base fixture; none of the three queries reported an error.
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(Trainings, TopTenMatchesTheSpeedForChaseAndEmptiesTheListsWithoutRows)
{
    add(QStringLiteral("Chase"), 10, QStringLiteral("Slow"));
    add(QStringLiteral("Chase"), 20, QStringLiteral("Fast"));
    // The third speed is written as SQL text, so the two checks after it show the speed is matched
    // only as a literal value.
    add(QStringLiteral("Chase"), 30, QStringLiteral("Fast' OR '1'='1"));
    CQelTopTenQuery q;
    q.personID = 3;
    q.type = QStringLiteral("Chase");
    q.speed = QStringLiteral("Fast");
    q.match = CQelTopTenQuery::Match::SameSpeed;
    std::list<CQelTraining> top;
    QStringList names;
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    // Only the row whose speed is exactly "Fast" matches; the longer speed that starts with
    // "Fast'" does not.
    EXPECT_EQ(results(top), (QStringList{"20"}));

    q.speed = QStringLiteral("Fast' OR '1'='1");
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    EXPECT_EQ(results(top), (QStringList{"30"}));

    // No row has the type "Maze", so both lists, which were filled by the query before, come back
    // empty while the call still succeeds.
    q.type = QStringLiteral("Maze");
    ASSERT_TRUE(m_ctrl->SelectTopTen(q, top, names));
    EXPECT_TRUE(top.empty());
    EXPECT_TRUE(names.isEmpty());
}

// SelectByQuery runs caller-given SQL whose columns come in the order shown. The 'é' in the SQL
// must reach the engine as UTF-8 for the row with result 5 to match and the plain "Tennis" row to
// stay out.
TEST_P(Trainings, QueryRunnerTakesUtf8TextAndRefusesWrites)
{
    add(QStringLiteral("Tennis é"), 5);
    add(QStringLiteral("Tennis"), 6);
    const QString select = QStringLiteral(
        "SELECT BalanceTrainings.id, trainingname, BalanceTrainings.created, result, type, speed, duration, lastname, firstname, Data "
        "FROM Persons, BalanceTrainings WHERE BalanceTrainings.personid = Persons.id AND type = 'Tennis é'");
    std::list<CQelTraining> top;
    QStringList names;
    ASSERT_TRUE(m_ctrl->SelectByQuery(select, top, names));
    EXPECT_EQ(results(top), (QStringList{"5"}));
    EXPECT_EQ(names, (QStringList{"Ann% O'Neil"}));

    // A statement that would write is refused, and a malformed SELECT fails. In both cases the
    // lists keep their earlier content and both rows stay in the table.
    EXPECT_FALSE(m_ctrl->SelectByQuery(QStringLiteral("DELETE FROM BalanceTrainings"), top, names));
    EXPECT_FALSE(m_ctrl->SelectByQuery(QStringLiteral("SELECT FROM"), top, names));
    EXPECT_EQ(results(top), (QStringList{"5"}));  // lists left as they were
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTrainings"), 2);
}

TEST_P(Trainings, InsertsOfTwoProgramsNeverShareAnIdentifier)
{
    // The sibling holds the write lock while it inserts the next identifier itself.
    add(QStringLiteral("Chase"), 1);
    // BEGIN IMMEDIATE takes the write lock on the sibling connection and holds it until the COMMIT
    // at 219.
    ASSERT_EQ(sibling().exec("BEGIN IMMEDIATE; INSERT INTO BalanceTrainings (ID, PersonID) VALUES (2, 4);"), "");
    CQelTraining t(&m_person);
    // The insert fails while the lock is held, and t keeps the ID -1 instead of taking ID 2, which
    // the sibling already used.
    EXPECT_FALSE(m_ctrl->Insert(t));
    EXPECT_EQ(t.GetID(), -1);
    ASSERT_EQ(sibling().exec("COMMIT;"), "");
    EXPECT_TRUE(m_ctrl->Insert(t));
    // After the commit, the new row is given the next free ID, 3, not a number handed out before
    // the sibling's row.
    EXPECT_EQ(t.GetID(), 3);
    EXPECT_EQ(sibling().column("SELECT PersonID FROM BalanceTrainings ORDER BY ID"),
              (std::vector<std::string>{"3", "4", "3"}));
}

// The row index holds, under each person ID, exactly the rows that the engine's "PersonID = ?" finds with
// that ID bound, whatever the PersonID column was declared as and whatever it holds; read from the pages
// (inside a read transaction), through the engine (outside one) or by the start-up read, which also fills
// the cached persons' trainings, it is the same.
class TrainingRowIndex : public DataFileTest {};
KELVO_DATA_FILE_TESTS(TrainingRowIndex);

TEST_P(TrainingRowIndex, HoldsUnderEachPersonWhatTheEnginesComparisonFinds)
{
    const std::string create = CQelBTrainingDataCtrl::kCreateText;
    // Swaps the declarations of the two columns in the shared create text. 16 and 31 are the
    // lengths of "PersonID integer" and "ID integer primary key not null", the texts being
    // replaced.
    const auto withColumns = [&](const std::string& id, const std::string& person) {
        std::string text = create;
        text.replace(text.find("PersonID integer"), 16, person);
        text.replace(text.find("ID integer primary key not null"), 31, id);
        return text;
    };
    struct Case {
        const char* what;
        // In SQLite, "integer primary key" makes ID the rowid, while "int primary key" and
        // "integer primary key desc" leave ID as a column of its own beside the rowid.
        std::string create;
    } cases[] = {
        {"the shared schema", create},
        {"PersonID declared as text", withColumns("ID integer primary key not null", "PersonID text")},
        {"PersonID as text compared without trailing blanks",
         withColumns("ID integer primary key not null", "PersonID varchar(10) collate rtrim")},
        {"PersonID without a type", withColumns("ID integer primary key not null", "PersonID")},
        {"PersonID as a real", withColumns("ID integer primary key not null", "PersonID double")},
        {"ID a column of its own", withColumns("ID int primary key not null", "PersonID integer")},
        {"ID a column of its own, in descending order", withColumns("ID integer primary key desc", "PersonID text")},
    };
    // The owners that are checked. IDs that none of the stored values should land under are also
    // covered, such as 4294967308 (2^32 + 12), which a person ID cut to 32 bits would file under
    // 12.
    const std::vector<int> persons = {12, 13, -3, 0, 1, 99};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a new file whose table is made by the sibling with that case's
        // declaration.
        removeFile();
        testsupport::SiblingConnection other(path(), key());
        ASSERT_EQ(other.exec(c.create), "");
        // The values mix integer, text, real, blob, NULL, padded, signed and out-of-range forms of
        // 12, 13, -3 and 0, along with row IDs below zero and above 32 bits. The recursive part
        // adds 1901 rows that alternate between 12 and 13, with TrainingName texts from 0 to 78
        // characters long.
        ASSERT_EQ(other.exec("INSERT INTO BalanceTrainings (ID, PersonID) VALUES (1, 12), (2, '12'), (3, 12.0),"
                             " (4, 12.5), (5, ' 12'), (6, '12  '), (7, '012'), (8, NULL), (9, X'3132'),"
                             " (10, 4294967308), (11, -3), (12, '-3'), (13, 'abc'), (-4, 13), (4294967400, 13),"
                             " (14, '+13'), (15, 0), (16, '0'), (17, '-0'), (18, 1e0), (19, '99');"
                             "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO BalanceTrainings (ID, PersonID, TrainingName) SELECT i, 12 + i % 2,"
                             " hex(zeroblob(i % 40)) FROM n;"),
                  "");
        CQelBTrainingDataCtrl trainings(db());
        CQelTrainingRowIndex throughEngine;
        ASSERT_GT(trainings.SelectRowIndex(throughEngine), 0);
        sqlite3* h = db()->GetHandle();
        // BEGIN on the controller's own handle opens the read transaction under which the index is
        // read from the pages.
        ASSERT_EQ(sqlite3_exec(h, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
        CQelTrainingRowIndex fromPages;
        EXPECT_EQ(trainings.SelectRowIndex(fromPages), trainings.SelectRowIndex(throughEngine));
        ASSERT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(fromPages.complete);
        EXPECT_EQ(fromPages.rows, throughEngine.rows);
        CQelPerson twelve;
        CQelPerson minusThree;
        twelve.SetID(12);
        minusThree.SetID(-3);
        // Only persons 12 and -3 are cached. Person 13 has rows but no cached person, so the cache
        // ends up with exactly two entries.
        const CQelPersonsByID cached = {{12, {&twelve}}, {-3, {&minusThree}}};
        CQelTrainingCache cache;
        CQelTrainingRowIndex atStartUp;
        EXPECT_TRUE(trainings.SelectAll(cached, cache, atStartUp));
        EXPECT_TRUE(atStartUp.complete);
        EXPECT_EQ(atStartUp.rows, throughEngine.rows);
        EXPECT_EQ(cache.size(), 2u);
        // Any key outside persons, such as one made from 12.5 or 'abc', would fail here.
        for (const auto& [owner, ids] : fromPages.rows)
            EXPECT_NE(std::find(persons.begin(), persons.end(), owner), persons.end()) << owner;
        for (int owner : persons) {
            SCOPED_TRACE(owner);
            std::vector<std::string> expected;
            // The literal integer in this SQL compares like an integer bound to "PersonID = ?", so
            // the engine's own answer is the reference.
            for (const std::string& id : other.column("SELECT ID FROM BalanceTrainings WHERE PersonID = "
                                                          + std::to_string(owner) + " ORDER BY ID"))
                expected.push_back(id);
            std::vector<std::string> got;
            // A person with no list in the index counts as having no rows, and matches an empty
            // expected list.
            if (auto it = fromPages.rows.find(owner); it != fromPages.rows.end())
                for (std::int64_t id : it->second)
                    got.push_back(std::to_string(id));
            EXPECT_EQ(got, expected);
        }
    }
}

// An index read again keeps its lists' memory: it must then hold the rows of now and nothing of before
// (a person whose rows all went has no list), from the pages as through the engine.
TEST_P(TrainingRowIndex, ReadAgainItHoldsOnlyTheRowsOfNow)
{
    // 3000 rows are spread over persons 10 to 13, so that each change below both moves and removes
    // rows.
    testsupport::SiblingConnection other(path(), key());
    ASSERT_EQ(other.exec(CQelBTrainingDataCtrl::kCreateText), "");
    ASSERT_EQ(other.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                         " INSERT INTO BalanceTrainings (ID, PersonID) SELECT i, 10 + i % 4 FROM n;"),
              "");
    CQelBTrainingDataCtrl trainings(db());
    sqlite3* h = db()->GetHandle();
    struct Read {
        const char* what;
        bool fromPages;  // inside a read transaction the pages are read, outside it the engine answers
    } reads[] = {{"from the pages", true}, {"through the engine", false}};
    struct Change {
        const char* what;
        const char* sql;
    } changes[] = {
        {"rows moved and removed", "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID % 7 = 0;"
                                   "DELETE FROM BalanceTrainings WHERE ID % 5 = 0;"},
        {"every row of person 13 gone", "DELETE FROM BalanceTrainings WHERE PersonID = 13"},
        {"a new person and fewer rows", "UPDATE BalanceTrainings SET PersonID = 99 WHERE ID > 2500;"
                                        "DELETE FROM BalanceTrainings WHERE ID BETWEEN 100 AND 1900"},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        // kept is read again after every change without being cleared, while fresh is new each
        // time and serves as the reference.
        CQelTrainingRowIndex kept;
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            // ASSERT inside this void lambda only returns from the lambda, so a failed BEGIN or
            // COMMIT still lets the test go on to the checks after it.
            const auto read = [&](CQelTrainingRowIndex& index) {
                if (r.fromPages) {
                    ASSERT_EQ(sqlite3_exec(h, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
                }
                EXPECT_GE(trainings.SelectRowIndex(index), 0);
                if (r.fromPages) {
                    ASSERT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
                }
            };
            // The first read records the state before the change and the second the state after
            // it, so kept must forget keys and rows that are gone. After "every row of person 13
            // gone", person 13 must have no list at all.
            read(kept);
            ASSERT_EQ(other.exec(c.sql), "");
            read(kept);
            CQelTrainingRowIndex fresh;
            read(fresh);
            EXPECT_TRUE(kept.complete);
            EXPECT_EQ(kept.rows, fresh.rows);
        }
    }
}

} // namespace
