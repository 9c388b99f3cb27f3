// The data manager: set-up of a new file (every table, registration, default account), the golden schema
// after the first and the second start, the caches of a file written by a sibling program, the card
// lookup, the walks, the top-10 query and the deletes.
#include "data/CQelBDataManager.h"
#include "data/QelDateTime.h"
#include "KelvoVersion.h"
#include "tests/support/DataTestDatabase.h"

#include <QFile>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

using testsupport::DataFileTest;

namespace {

std::vector<std::string> rowsOf(sqlite3* db, const char* sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The tables and indexes of the file and the program connection's temporary triggers, sorted.
std::vector<std::string> schemaOf(sqlite3* program)
{
    std::vector<std::string> all = rowsOf(program, "SELECT type || ' ' || name FROM main.sqlite_master");
    for (const std::string& t : rowsOf(program, "SELECT 'temp ' || type || ' ' || name FROM sqlite_temp_master"))
        all.push_back(t);
    return sorted(all);
}

const std::vector<std::string> kFirstStartSchema = sorted({
    "table BalanceMazes",
    "table BalanceProtocolPerformanceTypes",
    "table BalanceProtocolPerformances",
    "table BalanceProtocols",
    "table BalanceTestPerformances",
    "table BalanceTests",
    "table BalanceTrainings",
    "table BalanceUsers",
    "table Cards",
    "table Groups",
    "table LoggedUsers",
    "table Persons",
    "table SoftwareVersion",
    "table TestReferences",
    "table Users",
    "index sqlite_autoindex_LoggedUsers_1",
    "index sqlite_autoindex_LoggedUsers_2",
    "index sqlite_autoindex_Users_1",
});

std::vector<std::string> secondStartSchema()
{
    std::vector<std::string> v = kFirstStartSchema;
    v.push_back("table counter_table");
    v.push_back("index cards_person");
    for (const char* t : {"Groups", "Persons", "BalanceProtocols", "BalanceTests", "BalanceTrainings"})
        for (const char* op : {"insert", "update", "delete"})
            v.push_back(std::string("temp trigger ") + t + "_counter_trigger_" + op);
    return sorted(v);
}

class DataManager : public DataFileTest {
protected:
    void TearDown() override
    {
        closeManager();
        DataFileTest::TearDown();
    }

    // One program start on the test file.
    CQelBDataManager& start()
    {
        closeManager();
        m_manager = std::make_unique<CQelBDataManager>(testsupport::openTestDatabase(path(), key()));
        return *m_manager;
    }
    void closeManager()
    {
        if (m_manager) {
            EXPECT_EQ(testsupport::openStatements(m_manager->GetDatabase()->GetHandle()), 0);
        }
        m_manager.reset();
    }
    sqlite3* programHandle() { return m_manager->GetDatabase()->GetHandle(); }

    // A file written by a sibling program: every table in the shared schema, then rows. A sibling may
    // declare the trainings table in its own words.
    void createSharedSchema(const std::string& trainingsCreate = CQelBTrainingDataCtrl::kCreateText)
    {
        const char* texts[] = {
            CGroupQelDataCtrl::kCreateText,          CPersonQelDataCtrl::kCreateText,
            CQelBProtocolDataCtrl::kCreateText,      CQelBPerformanceDataCtrl::kCreateText,
            CQelBPerformanceTypeDataCtrl::kCreateText, CQelBTestDataCtrl::kCreateText,
            CQelBTestPerformanceDataCtrl::kCreateText, trainingsCreate.c_str(),
            CQelBMazeDataCtrl::kCreateText,          CQelCardDataCtrl::kCreateText,
            CQelUserDataCtrl::kCreateUsersText,      CQelUserDataCtrl::kCreateLoggedUsersText,
            CQelBUsersDataCtrl::kCreateText,         CQelTestrefDataCtrl::kCreateText,
            CQelVersionDataCtrl::kCreateText,
        };
        for (const char* t : texts)
            ASSERT_EQ(sibling().exec(t), "") << t;
    }
    void fillSiblingFile(const std::string& trainingsCreate = CQelBTrainingDataCtrl::kCreateText)
    {
        createSharedSchema(trainingsCreate);
        ASSERT_EQ(sibling().exec(
                      "INSERT INTO Groups (ID, Name) VALUES (1, 'zeta'), (2, 'Alpha'), (3, 'Beta');"
                      "INSERT INTO Persons (ID, LastName, FirstName, GroupID, Height) VALUES"
                      " (10, 'Young', 'Yan', 1, 180), (11, 'Adams', 'Ann', 2, 165), (12, 'Brown', 'Bob', 2, 170),"
                      " (13, 'Cole', 'Cid', 3, 175), (14, 'Lost', 'Lee', 99, 160);"
                      "INSERT INTO Cards (ID, PersonID, WelcomeName) VALUES (500, 12, 'Bobby'), (501, 14, 'Lee'),"
                      " (502, NULL, 'Nobody');"
                      "INSERT INTO BalanceProtocols (ID, Name, SampleFrequency, HasBPerfs) VALUES (2, 'Two', 100, 1),"
                      " (1, 'One', 200, 0);"
                      "INSERT INTO BalanceProtocolPerformanceTypes VALUES (4, 'Stand', 'still');"
                      "INSERT INTO BalanceProtocolPerformances VALUES (1, 4, 3, 'third', ''), (1, 4, 1, 'first', ''),"
                      " (1, 9, 2, 'second', ''), (2, 4, 1, 'only', ''), (77, 4, 1, 'orphan', '');"
                      "INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName, SensorCount) VALUES"
                      " (21, 11, 1, 'late', 4), (20, 11, 2, 'early', 3), (22, 13, 99, 'unknown protocol', 4);"
                      "INSERT INTO BalanceTestPerformances (TestID, ExecuteNumber, DataX) VALUES"
                      " (20, 1, X'0000803FCDCCCC3D000020C0'), (21, 1, X'0000803F');"
                      "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed, Duration, Data)"
                      " VALUES (31, 12, 'b', 40, 'Chase', 'Fast', 60, X'0100000002000000'),"
                      " (30, 12, 'a', 70, 'Chase', 'Fast', 60, NULL), (32, 13, 'c', 5, 'Maze', '', 90, NULL);"
                      "INSERT INTO BalanceMazes (ID, Name, Rows, Columns, Data) VALUES (8, 'eight', 1, 1,"
                      " X'0000000001000100'), (3, 'three', 0, 0, NULL);"),
                  "");
    }

    CQelPerson* person(int id)
    {
        for (const CQelGroup& g : m_manager->GetGroups())
            for (const CQelPerson& p : g.GetPersons())
                if (p.GetID() == id)
                    return const_cast<CQelPerson*>(&p);
        return nullptr;
    }

    std::unique_ptr<CQelBDataManager> m_manager;
};
KELVO_DATA_FILE_TESTS(DataManager);

TEST_P(DataManager, AnEmptyFileGetsEveryTableTheRegistrationAndTheDefaultAccountOnce)
{
    const double before = QelNow();
    CQelBDataManager& m = start();
    EXPECT_EQ(schemaOf(programHandle()), kFirstStartSchema);
    EXPECT_EQ(sibling().column("SELECT Software || '|' || Version FROM SoftwareVersion"),
              (std::vector<std::string>{"Stablo|" KELVO_VERSION_TEXT}));
    EXPECT_EQ(sibling().column("SELECT ID || '|' || Software || '|' || TableName FROM TestReferences ORDER BY ID"),
              (std::vector<std::string>{"1|Stablo|BalanceTests", "2|Stablo|BalanceTrainings"}));
    EXPECT_EQ(sibling().column("SELECT ID || '|' || UserName || '|' || quote(UserPassword) || '|' || AccessLevel || '|'"
                               " || AutomaticLogin FROM BalanceUsers"),
              (std::vector<std::string>{"1|Administrator|''|0|1"}));
    EXPECT_GE(std::stod(sibling().value("SELECT LastLogin FROM BalanceUsers")), before - 1e-6);
    EXPECT_EQ(m.GetFirstGroup(), nullptr);
    EXPECT_TRUE(m.GetProtocols().empty());
    EXPECT_TRUE(m.GetPerformanceTypes().empty());
    EXPECT_TRUE(m.GetMazes().empty());
    EXPECT_TRUE(m.GetTests().empty());
    EXPECT_TRUE(m.GetTrainings().empty());
    EXPECT_EQ(m.GetTestCount(nullptr, nullptr), 0);
    EXPECT_TRUE(m_errors.texts().isEmpty()) << m_errors.texts().join('\n').toStdString();

    // The second start installs the change counters and the cards index, and writes nothing else.
    const std::string lastChange = sibling().value("SELECT LastChange FROM SoftwareVersion");
    start();
    EXPECT_EQ(sibling().value("SELECT LastChange FROM SoftwareVersion"), lastChange);
    EXPECT_EQ(schemaOf(programHandle()), secondStartSchema());
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceUsers"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM SoftwareVersion"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM TestReferences"), 2);
    EXPECT_EQ(sibling().value("SELECT n FROM counter_table"), "0");
    // A third start finds the same schema.
    start();
    EXPECT_EQ(schemaOf(programHandle()), secondStartSchema());
    EXPECT_TRUE(m_errors.texts().isEmpty()) << m_errors.texts().join('\n').toStdString();
}

TEST_P(DataManager, RegistrationUpdatesAnOlderVersionAndKeepsReferencesOfOtherPrograms)
{
    createSharedSchema();
    ASSERT_EQ(sibling().exec("INSERT INTO SoftwareVersion VALUES ('Stablo', '0.9', 100.0, 100.0);"
                             "INSERT INTO TestReferences VALUES (5, 1.0, 'Other', 'BalanceTrainings');"),
              "");
    start();
    EXPECT_EQ(sibling().column("SELECT Version || '|' || Created || '|' || (LastChange > 100.0) FROM SoftwareVersion"),
              (std::vector<std::string>{KELVO_VERSION_TEXT "|100.0|1"}));
    EXPECT_EQ(sibling().column("SELECT ID || '|' || Software || '|' || TableName FROM TestReferences ORDER BY ID"),
              (std::vector<std::string>{"5|Other|BalanceTrainings", "6|Stablo|BalanceTests"}));
    // Existing BalanceUsers (even empty) gets no default account.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceUsers"), 0);
}

TEST_P(DataManager, ASiblingFileFillsEveryCache)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    EXPECT_TRUE(m_errors.texts().isEmpty()) << m_errors.texts().join('\n').toStdString();

    // Groups by name (binary collation), persons by last name; a person of no group is not loaded.
    QStringList groups;
    for (CQelGroup* g = m.GetFirstGroup(); g; g = m.GetNextGroup()) {
        QStringList persons;
        for (CQelPerson* p = g->GetFirstPerson(); p; p = g->GetNextPerson()) {
            EXPECT_EQ(p->GetGroup(), g);
            persons << p->GetLastName();
        }
        groups << g->GetName() + QLatin1Char(':') + persons.join(QLatin1Char(','));
    }
    EXPECT_EQ(groups, QStringList({"Alpha:Adams,Brown", "Beta:Cole", "zeta:Young"}));
    EXPECT_EQ(person(14), nullptr);

    // Protocols by ID; performances sorted by execute number whatever the row order; an unknown type
    // gets a default entry that keeps its ID; a performance of no protocol is not loaded.
    ASSERT_EQ(m.GetProtocols().size(), 3u);  // 1, 2 and the default for the test's protocol 99
    const CQelBProtocol& one = m.GetProtocols().at(1);
    EXPECT_EQ(one.GetSampleFrequency(), 200);
    EXPECT_FALSE(one.GetHasBPerfs());
    QStringList perfs;
    for (const CQelBPerformance& p : one.GetPerformances()) {
        EXPECT_EQ(p.GetProtocol(), &one);
        perfs << QStringLiteral("%1:%2:%3").arg(p.GetExecuteNumber()).arg(p.GetName()).arg(p.GetType()->GetID());
    }
    EXPECT_EQ(perfs, QStringList({"1:first:4", "2:second:9", "3:third:4"}));
    EXPECT_EQ(m.GetPerformanceTypes().at(4).GetName(), "Stand");
    EXPECT_EQ(m.GetPerformanceTypes().at(9).GetID(), 9);
    EXPECT_EQ(m.GetPerformanceTypes().at(9).GetName(), "");
    EXPECT_EQ(m.GetProtocols().at(2).GetPerformances().size(), 1u);
    EXPECT_EQ(m.GetProtocols().count(77), 0u);
    EXPECT_EQ(m.GetProtocols().at(99).GetID(), 99);

    // Tests per person in row order, each on its protocol.
    QStringList tests;
    for (CQelBTestStub* t = m.GetFirstTest(person(11)); t; t = m.GetNextTest()) {
        EXPECT_EQ(t->GetPerson(), person(11));
        tests << QStringLiteral("%1:%2:%3").arg(t->GetID()).arg(t->GetTestName()).arg(t->GetProtocol()->GetName());
    }
    EXPECT_EQ(tests, QStringList({"20:early:Two", "21:late:One"}));
    EXPECT_EQ(m.GetFirstTest(person(13))->GetProtocol(), &m.GetProtocols().at(99));
    EXPECT_EQ(m.GetFirstTest(person(12)), nullptr);
    EXPECT_EQ(m.GetTestCount(nullptr, nullptr), 3);
    EXPECT_EQ(m.GetTestCount(person(11)->GetGroup(), nullptr), 2);
    EXPECT_EQ(m.GetTestCount(nullptr, person(13)), 1);

    // Trainings per person in row order.
    QStringList trainings;
    for (CQelTraining* t = m.GetFirstTraining(person(12)); t; t = m.GetNextTraining())
        trainings << QStringLiteral("%1:%2:%3").arg(t->GetID()).arg(t->GetResult()).arg(t->GetData().size());
    EXPECT_EQ(trainings, QStringList({"30:70:0", "31:40:2"}));  // the engine's row order
    EXPECT_EQ(m.GetTrainingCount(nullptr, nullptr), 3);
    EXPECT_EQ(m.GetTrainingCount(person(12)->GetGroup(), nullptr), 2);
    EXPECT_EQ(m.GetFirstTraining(person(11)), nullptr);
    EXPECT_EQ(m.GetNextTraining(), nullptr);
    // A person object that is not the cached one finds nothing, even with the same ID.
    CQelPerson copy(*person(12));
    EXPECT_EQ(m.GetFirstTraining(&copy), nullptr);
    // The row index of the top-10 lists is read at the start as after another program's change: from the
    // table's pages, whole.
    EXPECT_TRUE(m.GetTrainingRowIndex().complete);
    EXPECT_EQ(m.GetTrainingRowIndex().readsFromPages, 1);
    EXPECT_EQ(m.GetTrainingRowIndex().readsThroughEngine, 0);

    // Mazes by ID with their cells.
    ASSERT_EQ(m.GetMazes().size(), 2u);
    EXPECT_EQ(m.GetMazes().begin()->first, 3);
    EXPECT_TRUE(m.GetMazes().at(3).GetData().empty());
    ASSERT_EQ(m.GetMazes().at(8).GetData().size(), 1u);
    EXPECT_EQ(m.GetMazes().at(8).GetData()[0], (Cell{0, 1, 0, 1, 0}));
}

TEST_P(DataManager, FindPersonByCard)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    std::string welcome;
    // A known card answers the cached person object.
    EXPECT_EQ(m.FindPersonByCard(500, welcome), person(12));
    EXPECT_EQ(welcome, "Bobby");
    // An unknown card: no person, the text "0".
    EXPECT_EQ(m.FindPersonByCard(404, welcome), nullptr);
    EXPECT_EQ(welcome, "0");
    // A card whose person no cached group holds.
    EXPECT_EQ(m.FindPersonByCard(501, welcome), nullptr);
    EXPECT_EQ(welcome, "Lee");
    // A NULL PersonID is 0: no person.
    EXPECT_EQ(m.FindPersonByCard(502, welcome), nullptr);
    // A person and card another program adds later: the card row is seen, the person is not cached.
    ASSERT_EQ(sibling().exec("INSERT INTO Persons (ID, LastName, GroupID) VALUES (15, 'New', 2);"
                             "INSERT INTO Cards (ID, PersonID, WelcomeName) VALUES (503, 15, 'Newbie');"),
              "");
    EXPECT_EQ(m.FindPersonByCard(503, welcome), nullptr);
    EXPECT_EQ(welcome, "Newbie");
    EXPECT_TRUE(m_errors.texts().isEmpty()) << m_errors.texts().join('\n').toStdString();
}

TEST_P(DataManager, TwoPersonsWithTheCardsIDAnswerTheFirstByGroupNameThenLastName)
{
    // An old Persons table whose ID is no key can hold one ID twice.
    std::string legacy = CPersonQelDataCtrl::kCreateText;
    const std::string key = "ID integer primary key not null";
    legacy.replace(legacy.find(key), key.size(), "ID integer");
    ASSERT_EQ(sibling().exec(legacy), "");
    ASSERT_EQ(sibling().exec(CGroupQelDataCtrl::kCreateText), "");
    ASSERT_EQ(sibling().exec(CQelCardDataCtrl::kCreateText), "");
    ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (1, 'b'), (2, 'a');"
                             "INSERT INTO Persons (ID, LastName, GroupID) VALUES (7, 'InB', 1), (7, 'Zed', 2),"
                             " (7, 'Able', 2);"
                             "INSERT INTO Cards (ID, PersonID) VALUES (1, 7);"),
              "");
    CQelBDataManager& m = start();
    std::string welcome;
    CQelPerson* found = m.FindPersonByCard(1, welcome);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetGroup()->GetName(), "a");
    EXPECT_EQ(found->GetLastName(), "Able");
    EXPECT_EQ(welcome, "");  // a NULL WelcomeName
}

// An old Persons table whose ID is no key can hold IDs that name no 32-bit person: NULL, a real number, a
// value past the 32-bit range. Such a row is no person of this program: read as 0 or as its low bits it
// would take the trainings and tests of the person whose ID that is, or be found for a card without a row.
TEST_P(DataManager, PersonsWhoseIDIsNoThirtyTwoBitIntegerAreNotLoaded)
{
    // An ID column without a declared type keeps a real as a real.
    std::string legacy = CPersonQelDataCtrl::kCreateText;
    const std::string key = "ID integer primary key not null";
    legacy.replace(legacy.find(key), key.size(), "ID");
    for (const char* t : {legacy.c_str(), CGroupQelDataCtrl::kCreateText, CQelBTrainingDataCtrl::kCreateText,
                          CQelBTestDataCtrl::kCreateText, CQelCardDataCtrl::kCreateText})
        ASSERT_EQ(sibling().exec(t), "") << t;
    ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (1, 'a');"
                             "INSERT INTO Persons (ID, LastName, GroupID) VALUES (12, 'Real', 1), (NULL, 'NoID', 1),"
                             " (12.5, 'Fraction', 1), (4294967308, 'Wide', 1), (-4294967284, 'WideBelow', 1),"
                             " (13.0, 'Whole', 1), ('12', 'Text', 1), (1e300, 'Huge', 1);"
                             "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Type) VALUES (30, 12, 'mine', 'Chase'),"
                             " (31, 0, 'nobody', 'Chase');"
                             "INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName) VALUES (20, 12, 1, 'mine');"
                             "INSERT INTO Cards (ID, PersonID, WelcomeName) VALUES (500, 12, 'Real');"),
              "");
    CQelBDataManager& m = start();
    ASSERT_NE(m.GetFirstGroup(), nullptr);
    QStringList loaded;
    for (const CQelPerson& p : m.GetGroups().front().GetPersons())
        loaded << p.GetLastName();
    EXPECT_EQ(loaded, QStringList({"Real", "Whole"}));
    EXPECT_EQ(person(13)->GetLastName(), "Whole");
    // Only the person 12 holds the trainings and tests of person 12; the card finds that person.
    EXPECT_EQ(m.GetTrainingCount(nullptr, nullptr), 1);
    EXPECT_EQ(m.GetTestCount(nullptr, nullptr), 1);
    std::string welcome;
    const CQelPerson* found = m.FindPersonByCard(500, welcome);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetLastName(), "Real");
}

// A card without a row, or whose PersonID is NULL, names no person, even when a row of an old Persons table
// carries the ID 0.
TEST_P(DataManager, ACardWithoutAPersonFindsNoneEvenBesideAPersonWithIDZero)
{
    fillSiblingFile();
    ASSERT_EQ(sibling().exec("INSERT INTO Persons (ID, LastName, FirstName, GroupID) VALUES (0, 'Zero', 'Zed', 2);"),
              "");
    CQelBDataManager& m = start();
    ASSERT_NE(person(0), nullptr);
    struct Case {
        int card;
        const char* welcome;
    };
    for (const Case& c : {Case{404, "0"}, Case{502, "Nobody"}}) {
        SCOPED_TRACE(c.card);
        std::string welcome;
        EXPECT_EQ(m.FindPersonByCard(c.card, welcome), nullptr);
        EXPECT_EQ(welcome, c.welcome);
    }
}

TEST_P(DataManager, AnUnreadablePerformanceTypeTableStopsTheLaterLoads)
{
    fillSiblingFile();
    // A view over a vanished table: it exists, but no select on it can be prepared.
    ASSERT_EQ(sibling().exec("DROP TABLE BalanceProtocolPerformanceTypes;"
                             "CREATE TABLE gone (ID integer, Name text, Instructions text);"
                             "CREATE VIEW BalanceProtocolPerformanceTypes AS SELECT * FROM gone;"
                             "DROP TABLE gone;"),
              "");
    CQelBDataManager& m = start();
    EXPECT_FALSE(m.Initialize());
    EXPECT_EQ(m.GetProtocols().size(), 2u);  // read before the types
    EXPECT_TRUE(m.GetTests().empty());
    EXPECT_TRUE(m.GetTrainings().empty());
    EXPECT_TRUE(m.GetMazes().empty());
    std::string welcome;
    EXPECT_NE(m.FindPersonByCard(500, welcome), nullptr);  // groups still loaded
}

TEST_P(DataManager, TopTenQueryRunsWithBoundValues)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    CQelTopTenQuery q;
    q.personID = 12;
    q.type = QStringLiteral("Chase");
    q.speed = QStringLiteral("Fast");
    q.match = CQelTopTenQuery::Match::SameSpeed;
    std::list<CQelTraining> trainings;
    QStringList names;
    m.RunTrainingQuery(q, trainings, names);
    ASSERT_EQ(trainings.size(), 2u);
    EXPECT_EQ(trainings.front().GetResult(), 70.0);
    EXPECT_EQ(names, QStringList({"Bob Brown", "Bob Brown"}));

    q.type = QStringLiteral("Chase' OR '1'='1");
    m.RunTrainingQuery(q, trainings, names);
    EXPECT_TRUE(trainings.empty());
    EXPECT_TRUE(names.isEmpty());
}

// Every field of a cached training, for comparing two reads of the same rows.
std::string describe(const CQelTraining& t)
{
    QString data;
    for (std::int32_t v : t.GetData())
        data += QString::number(v) + QLatin1Char(',');
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|")
               .arg(t.GetID())
               .arg(t.GetTrainingName())
               .arg(t.GetCreated(), 0, 'g', 17)
               .arg(t.GetTrainingInfo(), t.GetSupervisor())
               .arg(t.GetResult())
               .arg(t.GetType())
               .arg(t.GetDuration())
               .arg(t.GetSpeed(), t.GetSettings(), data)
               .toStdString()
        + std::to_string(reinterpret_cast<std::uintptr_t>(t.GetPerson()));
}

std::vector<std::string> describeAll(const std::list<CQelTraining>& list)
{
    std::vector<std::string> out;
    for (const CQelTraining& t : list)
        out.push_back(describe(t));
    return out;
}

// The start-up read takes the whole table in one pass; each person's cache entry must hold what a
// select of that person's rows delivers, row for row and in the same order, whatever a PersonID holds.
TEST_P(DataManager, OnePassLoadCachesExactlyWhatThePerPersonSelectReads)
{
    fillSiblingFile();
    ASSERT_EQ(sibling().exec(
                  "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, Supervisor, Result,"
                  " Type, Duration, Speed, Settings, Data) VALUES"
                  " (40, 11, 'n', 45000.25, 'i', 's', 7, 'Maze', 30, '', 'x', X'0300000004'),"
                  " (41, NULL, 'null person', 0, '', '', 1, 'Chase', 0, '', '', NULL),"
                  " (42, '12', 'text 12', 0, '', '', 2, 'Chase', 0, '', '', NULL),"
                  " (43, 12.0, 'real 12', 0, '', '', 3, 'Chase', 0, '', '', NULL),"
                  " (44, 12.5, 'fraction', 0, '', '', 4, 'Chase', 0, '', '', NULL),"
                  " (45, 4294967308, 'wide 12', 0, '', '', 5, 'Chase', 0, '', '', NULL),"
                  " (46, 'twelve', 'word', 0, '', '', 6, 'Chase', 0, '', '', NULL),"
                  " (47, 14, 'not cached', 0, '', '', 8, 'Chase', 0, '', '', NULL),"
                  " (29, 12, 'early', 0, '', 'Sue', 9, 'Chase', 60, 'Fast', '0', NULL),"
                  " (-5, 11, 'negative', 1.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, X'');"),
              "");
    CQelBDataManager& m = start();
    CQelBTrainingDataCtrl reference(m.GetDatabase());
    int persons = 0;
    for (const CQelGroup& g : m.GetGroups()) {
        for (const CQelPerson& p : g.GetPersons()) {
            SCOPED_TRACE(p.GetID());
            ++persons;
            CQelTrainingCache perPerson;
            ASSERT_TRUE(reference.SelectByPerson(const_cast<CQelPerson*>(&p), perPerson));
            const auto cached = m.GetTrainings().find(&p);
            ASSERT_EQ(cached != m.GetTrainings().end(), perPerson.count(&p) == 1);
            if (cached != m.GetTrainings().end()) {
                EXPECT_EQ(describeAll(cached->second), describeAll(perPerson[&p]));
            }
        }
    }
    EXPECT_EQ(persons, 4);
    // 29, 30, 31, and '12' and 12.0, which the column's integer affinity stored as 12.
    EXPECT_EQ(m.GetTrainingCount(nullptr, person(12)), 5);
    EXPECT_EQ(m.GetTrainingCount(nullptr, person(11)), 2);
}

// The top-10 query reads only the person's rows (found through the row index read at start-up); it must
// answer exactly what the query over the whole table answers, ties in the same order, also after other
// programs have added, moved or removed rows.
class TopTenAnswers : public DataManager {
protected:
    // Many rows of three persons with few distinct results, so that ties abound: the insert, and its run.
    static std::string trainingRows(int rows, int firstID, std::uint32_t seed)
    {
        std::mt19937 random(seed);
        const char* types[] = {"Chase", "Maze", "Static Pattern - 30", "Chase - x"};
        const char* speeds[] = {"Slow", "Fast"};
        std::string sql = "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, Result, Type, Duration,"
                          " Speed) VALUES ";
        for (int n = 0; n < rows; ++n) {
            sql += (n ? "," : "") + std::string("(") + std::to_string(firstID + n) + "," + std::to_string(11 + random() % 3)
                + ",'t" + std::to_string(firstID + n) + "'," + std::to_string(45000 + n) + "," + std::to_string(random() % 6)
                + ",'" + types[random() % 4] + "'," + std::to_string(30 + 30 * (random() % 2)) + ",'"
                + speeds[random() % 2] + "')";
        }
        return sql;
    }
    void fillTrainings(int rows, int firstID, std::uint32_t seed)
    {
        ASSERT_EQ(sibling().exec(trainingRows(rows, firstID, seed)), "");
    }
    // What the query over the whole table answers, from another connection: ID, name and display name.
    std::vector<std::string> wholeTable(const CQelTopTenQuery& q)
    {
        std::string sql = "SELECT BalanceTrainings.id || '|' || BalanceTrainings.trainingname || '|' || "
                          "BalanceTrainings.result || '|' || Persons.firstname || ' ' || Persons.lastname "
                          "FROM Persons, BalanceTrainings WHERE BalanceTrainings.personid = Persons.id AND "
                          "BalanceTrainings.personid = " + std::to_string(q.personID) + " AND BalanceTrainings.type = '"
            + q.type.toStdString() + "'";
        if (q.match == CQelTopTenQuery::Match::SameSpeed)
            sql += " AND BalanceTrainings.speed = '" + q.speed.toStdString() + "'";
        if (q.match == CQelTopTenQuery::Match::SameDuration)
            sql += " AND BalanceTrainings.duration = '" + q.duration.toStdString() + "'";
        sql += q.order == CQelTopTenQuery::Order::ResultAscending ? " ORDER BY BalanceTrainings.result ASC"
                                                                  : " ORDER BY BalanceTrainings.result DESC";
        return sibling().column(sql);
    }
    // The sibling counts its changes of the trainings as the family's programs do, through temporary triggers.
    void countSiblingChanges()
    {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            ASSERT_EQ(sibling().exec(std::string("CREATE TEMP TRIGGER c_") + op + " AFTER " + op
                                     + " ON BalanceTrainings FOR EACH ROW BEGIN UPDATE counter_table SET n = n + 1;"
                                       " END;"),
                      "");
    }
    void expectEveryQueryAnswersAsTheWholeTable()
    {
        const CQelTrainingRowIndex& index = m_manager->GetTrainingRowIndex();
        const std::int64_t dataVersion = index.dataVersion;
        const std::int64_t ownChanges = index.ownChanges;
        const int readsFromPages = index.readsFromPages;
        struct Case {
            int person;
            const char* type;
            CQelTopTenQuery::Match match;
            const char* value;
            CQelTopTenQuery::Order order;
        } cases[] = {
            {12, "Chase", CQelTopTenQuery::Match::SameSpeed, "Fast", CQelTopTenQuery::Order::ResultDescending},
            {11, "Chase", CQelTopTenQuery::Match::SameSpeed, "Slow", CQelTopTenQuery::Order::ResultDescending},
            {13, "Maze", CQelTopTenQuery::Match::TypeOnly, "", CQelTopTenQuery::Order::ResultAscending},
            {12, "Static Pattern - 30", CQelTopTenQuery::Match::SameDuration, "60",
             CQelTopTenQuery::Order::ResultDescending},
            {11, "Chase - x", CQelTopTenQuery::Match::TypeOnly, "", CQelTopTenQuery::Order::ResultDescending},
            {10, "Chase", CQelTopTenQuery::Match::TypeOnly, "", CQelTopTenQuery::Order::ResultDescending},
            {99, "Chase", CQelTopTenQuery::Match::TypeOnly, "", CQelTopTenQuery::Order::ResultDescending},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.person) + " " + c.type);
            CQelTopTenQuery q;
            q.personID = c.person;
            q.type = QString::fromUtf8(c.type);
            q.match = c.match;
            q.speed = q.duration = QString::fromUtf8(c.value);
            q.order = c.order;
            std::list<CQelTraining> trainings;
            QStringList names;
            ASSERT_TRUE(m_manager->RunTrainingQuery(q, trainings, names));
            std::vector<std::string> got;
            auto name = names.begin();
            for (const CQelTraining& t : trainings)
                got.push_back(QStringLiteral("%1|%2|%3|%4")
                                  .arg(t.GetID())
                                  .arg(t.GetTrainingName())
                                  .arg(t.GetResult())
                                  .arg(*name++)
                                  .toStdString());
            EXPECT_EQ(got, wholeTable(q));
        }
        // After a commit, the first query read the index again, from the table's pages.
        const bool changed = index.dataVersion != dataVersion || index.ownChanges != ownChanges;
        EXPECT_EQ(index.readsFromPages, readsFromPages + (changed ? 1 : 0));
        EXPECT_EQ(index.readsThroughEngine, 0);
    }
};

// Who writes: a program of the family that counts its changes, one that does not, the program's own
// connection, or a program in another process (which does not count).
enum class Writer { Counted, Uncounted, Own, OtherProcess };

const char* writerName(Writer w)
{
    switch (w) {
    case Writer::Counted: return "counted";
    case Writer::Uncounted: return "uncounted";
    case Writer::Own: return "own connection";
    case Writer::OtherProcess: return "another process";
    }
    return "?";
}

// Runs sql in a child process on a connection of its own, as a program beside this one; the engine's error
// text or empty.
std::string execInAnotherProcess(const QString& path, const QByteArray& key, const std::string& sql)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        testsupport::SiblingConnection other(path, key);
        _exit(other.handle() && other.exec("PRAGMA synchronous = OFF;" + sql).empty() ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return "no child process";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : "the child process failed";
}

// The top-10 list after writes of other programs, with the program's row index read at start-up: every
// write below, alone or with the others of its step, must leave every answer equal to the whole table's
// from the first query after it on.
class TopTenAfterWrites : public TopTenAnswers {
protected:
    struct Write {
        Writer writer;
        std::string sql;
    };

    // The file of the persons and 301 trainings (IDs 100 to 400, the newest one person 11's; 1 to 29 and 33
    // to 99 free) as the program leaves it after its first start; the program started on a copy of it and
    // asked once, and the writers opened. The writers do not wait for the disk: the file's durability is not
    // what is tested here, and a sync costs up to tens of milliseconds on a busy machine.
    void startOnFreshCopy()
    {
        const QString base = path() + QStringLiteral(".base");
        if (!QFile::exists(base)) {
            ASSERT_EQ(sibling().exec("PRAGMA synchronous = OFF"), "");
            fillSiblingFile();
            fillTrainings(300, 100, 40);
            ASSERT_EQ(sibling().exec("INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed)"
                                     " VALUES (400, 11, 'newest', 3, 'Chase', 'Slow')"),
                      "");
            start();
            closeManager();
            // Every change is committed and no transaction is open: the file alone holds the database.
            ASSERT_TRUE(QFile::copy(path(), base));
        }
        closeManager();
        m_uncounted.reset();
        removeFile();
        ASSERT_TRUE(QFile::copy(base, path()));
        start();
        ASSERT_EQ(sibling().exec("PRAGMA synchronous = OFF"), "");
        countSiblingChanges();
        m_uncounted = std::make_unique<testsupport::SiblingConnection>(path(), key());
        ASSERT_EQ(m_uncounted->exec("PRAGMA synchronous = OFF"), "");
        SCOPED_TRACE("as loaded");
        expectEveryQueryAnswersAsTheWholeTable();
    }
    using Step = std::vector<Write>;

    // One step: its writes, then every query compared (the writes of one step fall between two queries).
    void runStep(const Step& step)
    {
        for (const Write& w : step)
            run(w);
        expectAnswersAfter(step);
    }
    // The first queries after the writes of a step (already run), which the trace names.
    void expectAnswersAfter(const Step& step)
    {
        std::string writes = "after the writes:";
        for (const Write& w : step)
            writes += "\n  " + std::string(writerName(w.writer)) + ": " + w.sql;
        SCOPED_TRACE(step.empty() ? "after no write" : writes);
        expectEveryQueryAnswersAsTheWholeTable();
    }
    void run(const Write& w)
    {
        SCOPED_TRACE(std::string(writerName(w.writer)) + ": " + w.sql);
        switch (w.writer) {
        case Writer::Counted:
            ASSERT_EQ(sibling().exec(w.sql), "");
            break;
        case Writer::Uncounted:
            ASSERT_EQ(m_uncounted->exec(w.sql), "");
            break;
        case Writer::Own: {
            char* error = nullptr;
            const int rc = sqlite3_exec(programHandle(), w.sql.c_str(), nullptr, nullptr, &error);
            const std::string text = error ? error : "";
            sqlite3_free(error);
            ASSERT_EQ(rc, SQLITE_OK) << text;
            break;
        }
        case Writer::OtherProcess:
            ASSERT_EQ(execInAnotherProcess(path(), key(), w.sql), "");
            break;
        }
    }

    std::unique_ptr<testsupport::SiblingConnection> m_uncounted;
};
KELVO_DATA_FILE_TESTS(TopTenAfterWrites);

// Each sequence runs on a fresh copy of one file, from the first writes the program sees; the queries are
// compared after each step (the writes of one step fall between two queries).
TEST_P(TopTenAfterWrites, EverySequenceOfWritesIsFollowedFromTheFirstCommitOn)
{
    const std::string insert =
        "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed, Duration) ";
    const std::string append = insert + "SELECT MAX(ID) + 1, ";
    // A Chase/Fast training of person 11 (in the middle of the table) and the newest training.
    const std::string oldChaseFastOf11 =
        "(SELECT ID FROM BalanceTrainings WHERE PersonID = 11 AND Type = 'Chase' AND Speed = 'Fast' AND ID > 200"
        " ORDER BY ID LIMIT 1)";
    const std::string newest = "(SELECT MAX(ID) FROM BalanceTrainings)";
    // A Chase/Fast training of person 12 added by a program that does not count its changes.
    const auto uncountedChaseOf12 = [&](int id) {
        return Write{Writer::Uncounted, insert + "VALUES (" + std::to_string(id) + ", 12, 'uncounted', 4, 'Chase', 'Fast', 60)"};
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"an insert below the highest ID",
         {{{Writer::Uncounted, insert + "VALUES (3, 12, 'low', 5, 'Chase', 'Fast', 60)"}}}},
        {"an INSERT OR REPLACE of an existing ID for another person",
         {{{Writer::Uncounted, "INSERT OR REPLACE INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type,"
                               " Speed) SELECT " + oldChaseFastOf11 + ", 12, 'replaced', 5, 'Chase', 'Fast'"}}}},
        {"an ID changed to a lower free ID",
         {{{Writer::Uncounted, "UPDATE BalanceTrainings SET ID = 4 WHERE ID = (SELECT MAX(ID) FROM BalanceTrainings"
                               " WHERE PersonID = 12 AND Type = 'Chase' AND Speed = 'Fast')"}}}},
        {"the newest training deleted and its ID reused by the next append",
         {{{Writer::Uncounted, "DELETE FROM BalanceTrainings WHERE ID = " + newest}},
          {{Writer::Uncounted, append + "13, 'reused', 2, 'Maze', '', 60 FROM BalanceTrainings"}}}},
        {"the same two writes counted",
         {{{Writer::Counted, "DELETE FROM BalanceTrainings WHERE ID = " + newest}},
          {{Writer::Counted, append + "13, 'reused', 2, 'Maze', '', 60 FROM BalanceTrainings"}}}},
        {"several old trainings moved to another person",
         {{{Writer::Uncounted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID IN (SELECT ID FROM"
                               " BalanceTrainings WHERE PersonID = 11 AND Type = 'Chase' AND Speed = 'Fast'"
                               " ORDER BY ID LIMIT 8)"}}}},
        {"one uncounted append and one counted move of an old training between two queries",
         {{{Writer::Uncounted, append + "12, 'new', 1, 'Maze', '', 60 FROM BalanceTrainings"},
           {Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID = " + oldChaseFastOf11}}}},
        {"an insert below the highest ID by another process",
         {{{Writer::OtherProcess, insert + "VALUES (5, 12, 'other process', 5, 'Chase', 'Fast', 60)"}}}},
        {"counted appends and a counted move",
         {{{Writer::Counted, append + "12, 'new', 7, 'Chase', 'Fast', 60 FROM BalanceTrainings"}},
          {{Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID = " + oldChaseFastOf11}}}},
        {"the program's own connection appends, renumbers and removes",
         {{{Writer::Own, append + "12, 'own', 8, 'Chase', 'Fast', 60 FROM BalanceTrainings"}},
          {{Writer::Own, "UPDATE BalanceTrainings SET ID = 6 WHERE ID = " + newest}},
          {{Writer::Own, "DELETE FROM BalanceTrainings WHERE ID = 6"},
           {Writer::Own, insert + "VALUES (6, 13, 'own low', 1, 'Maze', '', 60)"}}}},
        {"a person edited, then nothing written",
         {{{Writer::Uncounted, "UPDATE Persons SET FirstName = 'Bobby' WHERE ID = 12"}}, {}}},
        {"counted writes one after another, then one that is not counted",
         {{{Writer::Counted, trainingRows(50, 1000, 8)}},
          {{Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID % 7 = 0"}},
          {{Writer::Counted, "DELETE FROM BalanceTrainings WHERE ID % 5 = 0"}},
          {{Writer::Counted, insert + "VALUES (5, 12, 'low', 9, 'Chase', 'Fast', 60)"}},
          {{Writer::Counted, trainingRows(3, 2000, 9)},
           {Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID = 101"}},
          {uncountedChaseOf12(3000)}}},
        {"counted and uncounted writes mixed for a whole session",
         {{uncountedChaseOf12(5000)},
          // As many counted changes as new rows: the counter alone cannot tell the move from the append.
          {uncountedChaseOf12(5001),
           {Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID = (SELECT MIN(ID) FROM"
                             " BalanceTrainings WHERE PersonID = 11 AND Type = 'Chase' AND Speed = 'Fast')"}},
          {uncountedChaseOf12(5002), {Writer::Counted, insert + "VALUES (7, 12, 'low', 5, 'Chase', 'Fast', 60)"}},
          {{Writer::Uncounted, "UPDATE BalanceTrainings SET PersonID = 11 WHERE ID = 104"}},
          {{Writer::Uncounted, insert + "VALUES (8, 11, 'low', 5, 'Chase', 'Slow', 60)"}},
          {{Writer::Counted, trainingRows(1, 5003, 12)},
           {Writer::Uncounted, "UPDATE BalanceTrainings SET PersonID = 13 WHERE ID BETWEEN 110 AND 120"}},
          {{Writer::Counted, "UPDATE Persons SET FirstName = 'Bobby' WHERE ID = 12"}},
          {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOnFreshCopy();
        ASSERT_NE(sibling().value("SELECT " + oldChaseFastOf11), "NULL");
        if (HasFatalFailure())
            return;
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            SCOPED_TRACE("step " + std::to_string(n + 1));
            runStep(c.steps[n]);
        }
    }
}

// Seeded random sequences of writes of every kind (appends, inserts below the highest ID, replaced rows,
// moves to another person, renumbered and deleted rows, a deleted newest row whose ID the next append takes
// again, person edits), each write by a program that counts, one that does not, the program's own
// connection or (once) another process; every sequence starts a new program session on the file as
// the previous sequences left it, and the queries are compared after every step.
TEST_P(TopTenAfterWrites, RandomSequencesOfWritesAreFollowedAfterEveryStep)
{
    constexpr int kSequences = 80;
    startOnFreshCopy();
    std::mt19937 random(key().isEmpty() ? 1001 : 1002);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char* const types[] = {"'Chase', 'Fast'", "'Chase', 'Slow'", "'Maze', ''", "'Static Pattern - 30', ''"};
    const int persons[] = {11, 12, 13, 12, 11, 13, 10, 99};
    const auto values = [&](const std::string& id) {
        return id + ", " + std::to_string(persons[pick(std::size(persons))]) + ", 'r', "
            + std::to_string(pick(6)) + ", " + types[pick(std::size(types))] + ", " + (pick(2) ? "30" : "60");
    };
    const std::string columns = "(ID, PersonID, TrainingName, Result, Type, Speed, Duration)";
    // One random write on the table as it is now.
    const auto randomWrite = [&]() -> std::string {
        const std::vector<std::string> ids = sibling().column("SELECT ID FROM BalanceTrainings ORDER BY ID");
        const std::string someID = ids.empty() ? "1" : ids[pick(ids.size())];
        const std::string freeID = std::to_string(1 + pick(99));
        const std::string notTaken = " WHERE NOT EXISTS (SELECT 1 FROM BalanceTrainings WHERE ID = " + freeID + ")";
        switch (pick(10)) {
        case 0:
        case 1:
            return "INSERT INTO BalanceTrainings " + columns + " SELECT " + values("IFNULL(MAX(ID), 0) + 1")
                + " FROM BalanceTrainings";
        case 2:
            return "INSERT INTO BalanceTrainings " + columns + " SELECT " + values(freeID) + notTaken;
        case 3:
            return "INSERT OR REPLACE INTO BalanceTrainings " + columns + " VALUES (" + values(someID) + ")";
        case 4:
            return "UPDATE BalanceTrainings SET PersonID = " + std::to_string(persons[pick(std::size(persons))])
                + " WHERE ID IN (" + someID + ", " + (ids.empty() ? "1" : ids[pick(ids.size())]) + ")";
        case 5:
            return "UPDATE BalanceTrainings SET ID = " + freeID + " WHERE ID = " + someID + " AND NOT EXISTS (SELECT 1"
                " FROM BalanceTrainings WHERE ID = " + freeID + ")";
        case 6:
            return "DELETE FROM BalanceTrainings WHERE ID = " + someID;
        case 7:
            // The newest row removed and its ID taken again at once by the next append.
            return "DELETE FROM BalanceTrainings WHERE ID = (SELECT MAX(ID) FROM BalanceTrainings);"
                   "INSERT INTO BalanceTrainings " + columns + " SELECT " + values("IFNULL(MAX(ID), 0) + 1")
                + " FROM BalanceTrainings";
        case 8:
            return "DELETE FROM BalanceTrainings WHERE ID = (SELECT MAX(ID) FROM BalanceTrainings)";
        default:
            return "UPDATE Persons SET FirstName = 'F" + std::to_string(pick(1000)) + "' WHERE ID = "
                + std::to_string(11 + pick(3));
        }
    };
    for (int sequence = 0; sequence < kSequences && !HasFailure(); ++sequence) {
        std::string done = "sequence " + std::to_string(sequence) + ":";
        start();
        const int steps = 1 + static_cast<int>(pick(3));
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            const int writes = 1 + static_cast<int>(pick(2));
            Step written; // each write is made on the table as the one before left it
            for (int n = 0; n < writes; ++n) {
                // Another process writes the first sequence's first row only: a fork of the sanitizer build
                // costs about a second.
                const std::size_t who = pick(20);
                const Writer writer = sequence == 0 && step == 0 && n == 0 ? Writer::OtherProcess
                    : who < 9                                              ? Writer::Uncounted
                    : who < 17                                             ? Writer::Counted
                                                                           : Writer::Own;
                written.push_back({writer, randomWrite()});
                done += "\n  " + std::string(writerName(writer)) + ": " + written.back().sql;
                run(written.back());
            }
            done += "\n  (query)";
            SCOPED_TRACE(done);
            expectAnswersAfter(written);
        }
    }
    // Person 10, who had none, got rows, and the table kept some.
    EXPECT_GT(sibling().count("SELECT count(*) FROM BalanceTrainings WHERE PersonID = 10"), 0);
    EXPECT_GT(sibling().count("SELECT count(*) FROM BalanceTrainings"), 100);
}

// A sibling program may declare PersonID as text: the engine then stores every person ID as its decimal
// text and compares it as text ("12" is person 12, " 12", "012" and "12.0" are nobody). The cache and the
// top-10 list must see the rows the engine's own comparison finds, at start and after other programs wrote.
TEST_P(TopTenAfterWrites, APersonIDColumnDeclaredAsTextIsReadAsTheEngineComparesIt)
{
    const std::string create = CQelBTrainingDataCtrl::kCreateText;
    const std::string textColumn =
        std::string(create).replace(create.find("PersonID integer"), 16, "PersonID text");
    ASSERT_NE(textColumn, create);
    fillSiblingFile(textColumn);
    fillTrainings(300, 100, 13);
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed) VALUES"
                             " (50, ' 12', 'space', 3, 'Chase', 'Fast'), (51, '012', 'zero', 3, 'Chase', 'Fast'),"
                             " (52, 12.0, 'real', 3, 'Chase', 'Fast'), (53, X'3132', 'blob', 3, 'Chase', 'Fast'),"
                             " (54, NULL, 'null', 3, 'Chase', 'Fast'), (55, 12, 'integer', 3, 'Chase', 'Fast')"),
              "");
    ASSERT_EQ(sibling().value("SELECT typeof(PersonID) FROM BalanceTrainings WHERE ID = 55"), "text");
    CQelBDataManager& m = start();
    CQelBTrainingDataCtrl reference(m.GetDatabase());
    for (int id : {11, 12, 13}) {
        SCOPED_TRACE(id);
        CQelTrainingCache perPerson;
        ASSERT_TRUE(reference.SelectByPerson(person(id), perPerson));
        ASSERT_EQ(perPerson.count(person(id)), 1u);
        ASSERT_EQ(m.GetTrainings().count(person(id)), 1u);
        EXPECT_EQ(describeAll(m.GetTrainings().at(person(id))), describeAll(perPerson[person(id)]));
    }
    {
        SCOPED_TRACE("as loaded");
        expectEveryQueryAnswersAsTheWholeTable();
    }
    countSiblingChanges();
    const Step steps[] = {
        {{Writer::Counted, trainingRows(20, 1000, 14)}},                                  // rows added at the end
        {{Writer::Counted, "UPDATE BalanceTrainings SET PersonID = 12 WHERE ID % 9 = 0"}}, // old rows moved
    };
    for (const Step& step : steps)
        runStep(step);
}

TEST_P(DataManager, DeleteTestRemovesPerformancesAndRowTogether)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    CQelBTestStub* first = m.GetFirstTest(person(11));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetID(), 20);

    // The test row cannot be removed: the performances it owns stay too.
    ASSERT_EQ(sibling().exec("CREATE TRIGGER keep BEFORE DELETE ON BalanceTests BEGIN SELECT RAISE(ABORT, 'kept'); END;"),
              "");
    EXPECT_FALSE(m.DeleteTest(*first));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances WHERE TestID = 20"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE ID = 20"), 1);
    EXPECT_EQ(m.GetTestCount(nullptr, person(11)), 2);
    ASSERT_EQ(sibling().exec("DROP TRIGGER keep;"), "");

    // The walk stands on test 21 (after returning 20): removing 21 moves it on, to the end.
    ASSERT_EQ(m.GetFirstTest(person(11))->GetID(), 20);
    const CQelBTestStub late = m.GetTests().at(person(11)).back();
    ASSERT_EQ(late.GetID(), 21);
    EXPECT_TRUE(m.DeleteTest(late));
    EXPECT_EQ(m.GetNextTest(), nullptr);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances WHERE TestID = 21"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE ID = 21"), 0);

    // Deleting through the cached element itself; the person's entry goes with its last test.
    EXPECT_TRUE(m.DeleteTest(*m.GetFirstTest(person(11))));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE PersonID = 11"), 0);
    EXPECT_EQ(m.GetNextTest(), nullptr);
    EXPECT_EQ(m.GetTests().count(person(11)), 0u);
    EXPECT_EQ(m.GetTestCount(nullptr, nullptr), 1);
}

// A delete of a person who has nothing cached removes the row from the file but answers false.
TEST_P(DataManager, DeletesOfAPersonWithNothingCachedAnswerFalse)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    // Rows another program added after the start: the cache does not know them.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName) VALUES (40, 12, 2, 'new');"
                             "INSERT INTO BalanceTestPerformances (TestID, ExecuteNumber) VALUES (40, 1);"
                             "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Type) VALUES"
                             " (41, 11, 'new', 'Chase');"),
              "");
    ASSERT_EQ(m.GetFirstTest(person(12)), nullptr);
    ASSERT_EQ(m.GetFirstTraining(person(11)), nullptr);

    CQelBTestStub stub(person(12));
    stub.SetID(40);
    EXPECT_FALSE(m.DeleteTest(stub));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE ID = 40"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances WHERE TestID = 40"), 0);

    CQelTraining training(person(11));
    training.SetID(41);
    EXPECT_FALSE(m.DeleteTraining(training));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTrainings WHERE ID = 41"), 0);

    // The caches of the others are untouched.
    EXPECT_EQ(m.GetTestCount(nullptr, nullptr), 3);
    EXPECT_EQ(m.GetTrainingCount(nullptr, nullptr), 3);
}

TEST_P(DataManager, DeletePersonTestsRefusesWhileAnotherProgramHoldsRowsOfThePerson)
{
    fillSiblingFile();
    ASSERT_EQ(sibling().exec("CREATE TABLE OtherTests (ID integer, PersonID integer);"
                             "INSERT INTO OtherTests VALUES (1, 11);"
                             "INSERT INTO TestReferences VALUES (1, 1.0, 'Stablo', 'BalanceTests'),"
                             " (2, 1.0, 'Stablo', 'BalanceTrainings'), (3, 1.0, 'Posturo', 'OtherTests'),"
                             " (4, 1.0, 'Posturo', 'DroppedLongAgo');"),
              "");
    CQelBDataManager& m = start();
    EXPECT_FALSE(m.DeletePersonTests(person(11)));
    ASSERT_EQ(m_errors.texts().size(), 1);
    EXPECT_EQ(m_errors.texts().front(),
              QStringLiteral("Person 'Ann Adams'\nhas test(s) in the 'Posturo'.\n\nPlease first remove test(s) from the "
                             "other software."));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE PersonID = 11"), 2);
    // The reference to the vanished table is gone.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM TestReferences WHERE TableName = 'DroppedLongAgo'"), 0);

    ASSERT_EQ(sibling().exec("DELETE FROM OtherTests;"), "");
    EXPECT_TRUE(m.DeletePersonTests(person(11)));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE PersonID = 11"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances"), 0);
    EXPECT_EQ(m.GetFirstTest(person(11)), nullptr);
    // A person without tests has nothing to delete.
    EXPECT_TRUE(m.DeletePersonTests(person(12)));
}

// A test or training row whose ID another program stored past the 32-bit range cannot be named by this
// program: cached under its low bits, removing it would remove the row of another person that has those bits
// as its ID (and that test's measurements).
TEST_P(DataManager, RowsWhoseIDIsPastTheThirtyTwoBitRangeAreNotCachedSoNoDeleteHitsAnotherRow)
{
    fillSiblingFile();
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName) VALUES"
                             " (4294967316, 13, 1, 'wide');"  // low bits: 20, a test of person 11
                             "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Type) VALUES"
                             " (4294967326, 13, 'wide', 'Maze');"),  // low bits: 30, a training of person 12
              "");
    CQelBDataManager& m = start();
    EXPECT_EQ(m.GetTestCount(nullptr, person(13)), 1);
    EXPECT_EQ(m.GetTrainingCount(nullptr, person(13)), 1);
    EXPECT_TRUE(m.DeletePersonTests(person(13)));
    EXPECT_TRUE(m.DeletePersonTrainings(person(13)));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests WHERE ID = 20"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances WHERE TestID = 20"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTrainings WHERE ID = 30"), 1);
    // The rows this program can name are gone; the wide ones are the other program's to remove.
    EXPECT_EQ(sibling().column("SELECT ID FROM BalanceTests WHERE PersonID = 13"),
              (std::vector<std::string>{"4294967316"}));
    EXPECT_EQ(sibling().column("SELECT ID FROM BalanceTrainings WHERE PersonID = 13"),
              (std::vector<std::string>{"4294967326"}));
}

TEST_P(DataManager, DeleteTrainingsOfAPersonAndReloadTests)
{
    fillSiblingFile();
    CQelBDataManager& m = start();
    EXPECT_TRUE(m.DeletePersonTrainings(person(12)));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTrainings WHERE PersonID = 12"), 0);
    EXPECT_EQ(m.GetFirstTraining(person(12)), nullptr);
    EXPECT_EQ(m.GetTrainingCount(nullptr, nullptr), 1);
    EXPECT_TRUE(m.DeletePersonTrainings(person(11)));  // nothing cached

    // A reload reflects the file: a new test appears, and a person whose tests are gone has no entry.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName) VALUES (40, 12, 2, 'new');"
                             "DELETE FROM BalanceTests WHERE PersonID = 13;"),
              "");
    EXPECT_TRUE(m.ReloadPersonTests(nullptr));
    EXPECT_TRUE(m.ReloadPersonTests(person(12)));
    ASSERT_NE(m.GetFirstTest(person(12)), nullptr);
    EXPECT_EQ(m.GetFirstTest(person(12))->GetProtocol(), &m.GetProtocols().at(2));
    EXPECT_TRUE(m.ReloadPersonTests(person(13)));
    EXPECT_EQ(m.GetTests().count(person(13)), 0u);
}

TEST_P(DataManager, TheVersionComesFromTheBuild)
{
    EXPECT_EQ(CQelBDataManager::GetVersionInfoValue("FileVersion"), std::string(KELVO_VERSION_TEXT));
    EXPECT_EQ(CQelBDataManager::GetVersionInfoValue("ProductName"), "");
    // The release's file version: four parts, as the sibling programs read it from the shared file.
    EXPECT_STREQ(KELVO_VERSION_TEXT, "1.0.7.0");
    start();
    EXPECT_EQ(sibling().column("SELECT Version FROM SoftwareVersion WHERE Software = 'Stablo'"),
              (std::vector<std::string>{"1.0.7.0"}));
}

} // namespace
