// The tests and test-performances tables (per-person cache, float sample blobs) and the user tables
// (default account, Users and LoggedUsers, passwords only as bound values).
#include "data/CQelBTestDataCtrl.h"
#include "data/CQelBTestPerformanceDataCtrl.h"
#include "data/CQelBUsersDataCtrl.h"
#include "data/CQelUserDataCtrl.h"
#include "data/QelDateTime.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

#include <cmath>

using testsupport::DataFileTest;

namespace {

class Tests : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        // The controllers take db(), so they are built only after the base SetUp has run.
        m_tests = std::make_unique<CQelBTestDataCtrl>(db());
        m_performances = std::make_unique<CQelBTestPerformanceDataCtrl>(db());
        m_person.SetID(11);
        m_other.SetID(12);
        m_protocols[1].SetID(1);
        m_protocols[1].SetName(QStringLiteral("One"));
    }
    void TearDown() override
    {
        // Both controllers are released before the base TearDown, which must stay last.
        m_tests.reset();
        m_performances.reset();
        DataFileTest::TearDown();
    }

    std::unique_ptr<CQelBTestDataCtrl> m_tests;
    std::unique_ptr<CQelBTestPerformanceDataCtrl> m_performances;
    CQelPerson m_person;
    CQelPerson m_other;
    CQelProtocolCache m_protocols;
    CQelTestCache m_cache;
};
// Registers the TEST_P cases of Tests with the parameters this macro supplies.
KELVO_DATA_FILE_TESTS(Tests);

TEST_P(Tests, APersonsTestsAreCachedInRowOrderOnTheirProtocols)
{
    // Person 11 has two rows: ID 5 is complete on protocol 1, and ID 6 is all NULLs on protocol
    // 99, which is absent from m_protocols. Person 12 has one row, which must stay out of the
    // cache because only m_person is asked for.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTests VALUES (5, 11, 1, 'first', 45000.5, 'info', 'sup', 4),"
                             " (6, 11, 99, NULL, NULL, NULL, NULL, NULL), (7, 12, 1, 'other', 0, '', '', 3);"),
              "");
    ASSERT_TRUE(m_tests->SelectByPerson(&m_person, m_protocols, m_cache));
    // There is one cache key, the asked person, even though person 12 also has a row.
    ASSERT_EQ(m_cache.size(), 1u);
    // The list keeps the table's row order, so front is ID 5 and back is ID 6.
    const std::list<CQelBTestStub>& list = m_cache.at(&m_person);
    ASSERT_EQ(list.size(), 2u);
    const CQelBTestStub& a = list.front();
    const CQelBTestStub& b = list.back();
    EXPECT_EQ(a.GetID(), 5);
    EXPECT_EQ(a.GetTestName(), "first");
    EXPECT_DOUBLE_EQ(a.GetCreated(), 45000.5);
    EXPECT_EQ(a.GetTestInfo(), "info");
    EXPECT_EQ(a.GetSupervisor(), "sup");
    EXPECT_EQ(a.GetSensorCount(), 4);
    // The stub points at the caller's own person and protocol objects, so these checks compare
    // addresses.
    EXPECT_EQ(a.GetPerson(), &m_person);
    EXPECT_EQ(a.GetProtocol(), &m_protocols.at(1));
    // A row of NULLs starts from the stub's defaults, not from the row before.
    EXPECT_EQ(b.GetID(), 6);
    EXPECT_EQ(b.GetTestName(), "");
    EXPECT_EQ(b.GetTestInfo(), "");
    EXPECT_EQ(b.GetSupervisor(), "");
    EXPECT_EQ(b.GetCreated(), 0.0);
    EXPECT_EQ(b.GetSensorCount(), 0);
    // An unknown protocol gets a default entry that keeps its ID.
    ASSERT_EQ(m_protocols.count(99), 1u);
    EXPECT_EQ(b.GetProtocol(), &m_protocols.at(99));
    EXPECT_EQ(m_protocols.at(99).GetID(), 99);
    EXPECT_EQ(m_protocols.at(1).GetName(), "One");

    // A person without rows gets no entry; a failed read answers false.
    CQelPerson nobody;
    nobody.SetID(50);
    ASSERT_TRUE(m_tests->SelectByPerson(&nobody, m_protocols, m_cache));
    EXPECT_EQ(m_cache.count(&nobody), 0u);
    // A null person is refused before any query.
    EXPECT_FALSE(m_tests->SelectByPerson(nullptr, m_protocols, m_cache));
    // Dropping the table through the raw handle makes the next select fail inside the engine.
    ASSERT_EQ(sqlite3_exec(db()->GetHandle(), "DROP TABLE BalanceTests;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(m_tests->SelectByPerson(&m_other, m_protocols, m_cache));
    // Neither of the failed reads left an error text.
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

// A test on a protocol the file does not hold, written again (a copy), still names that protocol.
TEST_P(Tests, ATestOnAnUnknownProtocolWrittenBackKeepsItsProtocolID)
{
    // The only row of person 11 names protocol 99, so the select creates that protocol's default
    // entry.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTests VALUES (6, 11, 99, 'orphan', 1.0, '', '', 4);"), "");
    ASSERT_TRUE(m_tests->SelectByPerson(&m_person, m_protocols, m_cache));
    // The copy takes the stub's protocol pointer, which is the created entry with ID 99.
    CQelBTest copy(m_cache.at(&m_person).front());
    // Insert gives the copy the next ID, 7 after the existing 6.
    ASSERT_TRUE(m_tests->Insert(copy));
    EXPECT_EQ(sibling().column("SELECT ID || '|' || ProtocolID FROM BalanceTests ORDER BY ID"),
              (std::vector<std::string>{"6|99", "7|99"}));
}

TEST_P(Tests, InsertTakesTheNextIDAndNowOnlyForAZeroCreationTime)
{
    // A stub of person 11 on protocol 1 whose creation time is left at zero, so Insert stamps the
    // current time.
    CQelBTestStub stub(&m_person);
    stub.SetProtocol(&m_protocols.at(1));
    stub.SetTestName(QStringLiteral("t"));
    stub.SetSensorCount(3);
    CQelBTest test(stub);
    // Taken before Insert, so the stamped creation time must be at least this value.
    const double before = QelNow();
    ASSERT_TRUE(m_tests->Insert(test));
    // The table is empty, so the first ID handed out is 1.
    EXPECT_EQ(test.GetID(), 1);
    EXPECT_GE(test.GetCreated(), before);
    CQelBTest dated(stub);
    // A nonzero creation time is written unchanged, and this row gets ID 2.
    dated.SetCreated(40000.25);
    ASSERT_TRUE(m_tests->Insert(dated));
    EXPECT_EQ(sibling().column("SELECT ID || '|' || PersonID || '|' || ProtocolID || '|' || TestName || '|' || "
                               "SensorCount FROM BalanceTests ORDER BY ID"),
              (std::vector<std::string>{"1|11|1|t|3", "2|11|1|t|3"}));
    EXPECT_EQ(sibling().value("SELECT Created FROM BalanceTests WHERE ID = 2"), "40000.25");

    // The update writes nothing; a test without protocol is not written.
    test.SetTestName(QStringLiteral("changed"));
    EXPECT_TRUE(m_tests->Update(test));
    EXPECT_EQ(sibling().value("SELECT TestName FROM BalanceTests WHERE ID = 1"), "t");
    // No SetProtocol call, so this test has no protocol and Insert refuses it.
    CQelBTest bare{CQelBTestStub(&m_person)};
    EXPECT_FALSE(m_tests->Insert(bare));
    // Delete removes ID 1 only, leaving the dated row 2 for a count of 1.
    EXPECT_TRUE(m_tests->Delete(test));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTests"), 1);
}

TEST_P(Tests, SampleBlobsAreLittleEndianSingleFloats)
{
    CQelBTest test;
    test.SetID(8);
    // AddPerformance answers the performance held by the test, which links it to test ID 8, as the
    // TestID column later shows.
    CQelBTestPerformance* p = test.AddPerformance(CQelBTestPerformance());
    p->SetExecuteNumber(1);
    p->SetName(QStringLiteral("eyes open"));
    // Three values become 12 blob bytes (24 hex digits), 4 bytes per single float.
    p->SetDataX({1.0, 0.1, -2.5});
    p->SetForceData({1.0, 2.0, 3.0, 4.0, 5.0});
    p->SetLeftDistribution(0.1f);
    p->SetRightDistribution(0.9f);
    ASSERT_TRUE(m_performances->Insert(*p));
    EXPECT_EQ(sibling().value("SELECT hex(DataX) FROM BalanceTestPerformances"), "0000803FCDCCCC3D000020C0");
    // DataY was never set, so the column holds NULL rather than an empty blob.
    EXPECT_EQ(sibling().value("SELECT quote(DataY) FROM BalanceTestPerformances"), "NULL");
    // Five force values at 4 bytes each give 20 bytes.
    EXPECT_EQ(sibling().value("SELECT length(ForceData) FROM BalanceTestPerformances"), "20");
    EXPECT_EQ(sibling().value("SELECT TestID || '|' || ExecuteNumber || '|' || Name FROM BalanceTestPerformances"),
              "8|1|eyes open");
    double left = 0;
    {
        // The value is read as a double through the raw API, so the comparison is exact rather
        // than against printed text.
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(sibling().handle(), "SELECT LeftDistribution FROM BalanceTestPerformances", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        left = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
    }
    // The distribution is stored as the float 0.1f widened to double, which differs from the
    // double 0.1.
    EXPECT_EQ(left, static_cast<double>(0.1f));

    // Decoding widens whole elements only.
    const std::vector<double> back = CQelBTestPerformanceDataCtrl::DecodeSamples(
        {0x00, 0x00, 0x80, 0x3F, 0xCD, 0xCC, 0xCC, 0x3D, 0x00, 0x00});
    EXPECT_EQ(back, (std::vector<double>{1.0, static_cast<double>(0.1f)}));

    // DataY longer than DataX is stored whole.
    CQelBTestPerformance longY(&test);
    longY.SetExecuteNumber(2);
    longY.SetDataX({1.0});
    longY.SetDataY({1.0, 2.0, 3.0});
    ASSERT_TRUE(m_performances->Insert(longY));
    // One X value takes 4 bytes and three Y values take 12, so DataY is not cut to the length of
    // DataX.
    EXPECT_EQ(sibling().value("SELECT length(DataX) || '|' || length(DataY) FROM BalanceTestPerformances WHERE "
                              "ExecuteNumber = 2"),
              "4|12");

    // Single deletes and updates write nothing; the test's delete removes all its performances only.
    EXPECT_TRUE(m_performances->Delete(longY));
    EXPECT_TRUE(m_performances->Update(longY));
    // Both rows are still there after the single Delete and Update.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceTestPerformances"), 2);
    // A row of test 9 shows that DeleteByTest touches only the rows of test 8.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceTestPerformances (TestID, ExecuteNumber) VALUES (9, 1);"), "");
    EXPECT_TRUE(m_performances->DeleteByTest(test));
    EXPECT_EQ(sibling().column("SELECT TestID FROM BalanceTestPerformances"), (std::vector<std::string>{"9"}));
    // A default-constructed performance has no test, and Insert refuses it.
    CQelBTestPerformance orphan;
    EXPECT_FALSE(m_performances->Insert(orphan));
}

// The fixture adds nothing, so each test builds the controllers it needs.
class Users : public DataFileTest {};
KELVO_DATA_FILE_TESTS(Users);

TEST_P(Users, ANewBalanceUsersTableGetsTheDefaultAccountOnce)
{
    const double before = QelNow();
    {
        // Constructing the controller creates BalanceUsers, and the scope ends it before the table
        // is read.
        CQelBUsersDataCtrl users(db());
    }
    // The default account has ID 1, an empty-text password (quote gives '' rather than NULL),
    // access level 0 and automatic login 1.
    EXPECT_EQ(sibling().column("SELECT ID || '|' || UserName || '|' || quote(UserPassword) || '|' || AccessLevel || "
                               "'|' || AutomaticLogin FROM BalanceUsers"),
              (std::vector<std::string>{"1|Administrator|''|0|1"}));
    // LastLogin is the creation time, and 1e-6 allows for the text round trip of the REAL value.
    EXPECT_GE(std::stod(sibling().value("SELECT LastLogin FROM BalanceUsers")), before - 1e-6);
    // After a reopen the table already exists, so building the controller again must not seed a
    // second account.
    reopen();
    CQelBUsersDataCtrl again(db());
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceUsers"), 1);

    // An insert takes the next ID and now as last login.
    User u;
    u.SetNameAndPassword(QStringLiteral("Nurse"), QStringLiteral("pw"));
    // Insert overwrites this 1.0 with the current time, so the stored login is later.
    u.SetLastLogin(1.0);
    ASSERT_TRUE(again.Insert(u));
    EXPECT_EQ(u.GetID(), 2);
    EXPECT_GT(u.GetLastLogin(), 1.0);
    // A user inserted without those fields set gets access level 3 and automatic login 0.
    EXPECT_EQ(sibling().value("SELECT AccessLevel || '|' || AutomaticLogin FROM BalanceUsers WHERE ID = 2"), "3|0");
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(Users, AnExistingBalanceUsersTableGetsNoDefaultAccount)
{
    // The table is made beforehand with the controller's own create text, so seeding happens only
    // for a table the controller itself creates.
    ASSERT_EQ(sibling().exec(CQelBUsersDataCtrl::kCreateText), "");
    CQelBUsersDataCtrl users(db());
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceUsers"), 0);
}

TEST_P(Users, UsersAndLoggedUsersAreCreatedOneAfterTheOther)
{
    // This Users table has no UserPassword column, and the controller must leave its definition as
    // it is.
    ASSERT_EQ(sibling().exec("CREATE TABLE Users (UserName TEXT(20) PRIMARY KEY, PersonID INTEGER);"), "");
    // The controller keeps this Users table and creates LoggedUsers after it, since the foreign
    // key of LoggedUsers references Users(UserName).
    CQelUserDataCtrl users(db());
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name = 'Users'"),
              "CREATE TABLE Users (UserName TEXT(20) PRIMARY KEY, PersonID INTEGER)");
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name = 'LoggedUsers'"),
              "CREATE TABLE LoggedUsers ( UserName TEXT(20), Login REAL, ComputerID TEXT(64) UNIQUE, PRIMARY KEY "
              "(UserName), FOREIGN KEY (UserName) REFERENCES Users(UserName) )");

    // The insert into this Users table (no UserPassword column) reports the engine's text, which never
    // carries the password.
    CQelUser u;
    u.SetUserName("nurse");
    u.SetUserPassword("s3cret-pw");
    EXPECT_FALSE(users.Insert(u));
    // The failed insert reports exactly one error text.
    ASSERT_EQ(m_errors.texts().size(), 1);
    EXPECT_FALSE(m_errors.texts().front().contains(QStringLiteral("s3cret-pw")));
}

TEST_P(Users, UsersWritesAreBoundAndEmptyAccountsRefused)
{
    // On a file without Users, the controller creates the table in the full form checked next.
    CQelUserDataCtrl users(db());
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name = 'Users'"),
              "CREATE TABLE Users (UserName TEXT(20) PRIMARY KEY,PersonID INTEGER,UserPassword TEXT(20),AccessLevel "
              "INTEGER,LastLogin REAL,FOREIGN KEY (PersonID) REFERENCES Persons)");

    struct Case { const char* name; const char* password; };
    // The three cases are an empty password, an empty name, and both empty, and each is refused
    // without writing a row.
    for (const Case& c : {Case{"nurse", ""}, Case{"", "pw"}, Case{"", ""}}) {
        CQelUser u;
        u.SetUserName(c.name);
        u.SetUserPassword(c.password);
        EXPECT_FALSE(users.Insert(u)) << c.name << "/" << c.password;
    }
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Users"), 0);

    // Quotes in the texts are values, not SQL.
    CQelUser u;
    // Quotes and SQL keywords come back verbatim only if the text is bound as a value.
    u.SetUserName("o'neil\"; DROP TABLE Users;--");
    u.SetUserPassword("p'w");
    u.SetPersonID(4);
    u.SetAccessLevel(2);
    u.SetLastLogin(45000.0);
    ASSERT_TRUE(users.Insert(u));
    EXPECT_EQ(sibling().column("SELECT UserName || '|' || PersonID || '|' || UserPassword || '|' || AccessLevel FROM Users"),
              (std::vector<std::string>{"o'neil\"; DROP TABLE Users;--|4|p'w|2"}));
    // A second account of the same name is refused by the key.
    EXPECT_FALSE(users.Insert(u));

    // Update changes the row of the name; an unknown name changes nothing and answers true.
    u.SetUserPassword("new");
    u.SetAccessLevel(1);
    // Update finds the row by UserName and rewrites its password and access level.
    EXPECT_TRUE(users.Update(u));
    CQelUser unknown;
    unknown.SetUserName("ghost");
    unknown.SetUserPassword("x");
    // No row has the name ghost, so nothing changes.
    EXPECT_TRUE(users.Update(unknown));
    EXPECT_EQ(sibling().column("SELECT UserName || '|' || UserPassword || '|' || AccessLevel FROM Users"),
              (std::vector<std::string>{"o'neil\"; DROP TABLE Users;--|new|1"}));
    // Delete by name removes the only row.
    EXPECT_TRUE(users.Delete(u));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Users"), 0);
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

} // namespace
