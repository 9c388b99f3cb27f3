// Table set-up shared by every controller: exact create texts, change counter on the second start,
// the cards index, write answers, locks held by a sibling program, and the statement wrapper.
#include "data/CGroupQelDataCtrl.h"
#include "data/CPersonQelDataCtrl.h"
#include "data/CQelBTrainingDataCtrl.h"
#include "data/CQelCardDataCtrl.h"
#include "data/CQelTestrefDataCtrl.h"
#include "data/CQelVersionDataCtrl.h"
#include "data/QelStatement.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

#include <memory>

using testsupport::DataFileTest;

namespace {

// Every controller of this store, built as the program builds them at start.
struct Controllers {
    explicit Controllers(CaQelDatabase* db)
        : groups(db), persons(db), versions(db), references(db), trainings(db), cards(db) {}
    CGroupQelDataCtrl groups;
    CPersonQelDataCtrl persons;
    CQelVersionDataCtrl versions;
    CQelTestrefDataCtrl references;
    CQelBTrainingDataCtrl trainings;
    CQelCardDataCtrl cards;
};

class TableSetup : public DataFileTest {};
KELVO_DATA_FILE_TESTS(TableSetup);

TEST_P(TableSetup, CreatesEveryTableWithTheSharedSchemaText)
{
    // Building all six controllers on a fresh file is what creates the tables, in member order, so
    // Persons exists before Cards, whose foreign keys name it.
    Controllers c(db());
    struct Expected { const char* name; const char* sql; };
    const Expected expected[] = {
        {"Groups", "CREATE TABLE Groups ( ID integer primary key not null, Name varchar(50), ContactLastName varchar(50), "
                   "ContactFirstName varchar(25), ContactPhone varchar(20), ContactEmail varchar(50), Created double, "
                   "AdditionalInfo text )"},
        {"Persons", "CREATE TABLE Persons ( ID integer primary key not null, LastName varchar(75), FirstName varchar(50), "
                    "StreetAddress varchar(50), PostCode varchar(50), Town varchar(50), Country varchar(50), Phone "
                    "varchar(50), EMail varchar(50), GroupID integer, Sex varchar(1), DateOfBirth double, Height integer, "
                    "Weight integer, Created double, AdditionalInfo text, CustomID varchar(50))"},
        {"SoftwareVersion", "CREATE TABLE SoftwareVersion ( Software varchar(100), Version varchar(50), Created double, "
                            "LastChange double)"},
        {"TestReferences", "CREATE TABLE TestReferences ( ID integer primary key not null, Created double, Software "
                           "varchar(100), TableName varchar(100))"},
        {"BalanceTrainings", "CREATE TABLE BalanceTrainings ( ID integer primary key not null, PersonID integer, "
                             "TrainingName varchar(75), Created double, TrainingInfo text, Supervisor varchar(75), Result "
                             "integer, Type varchar(50), Duration integer, Speed varchar(50), Settings blob, Data blob)"},
        {"Cards", "CREATE TABLE Cards (ID INTEGER PRIMARY KEY,PersonID INTEGER,CardType TEXT(1),StartHour INTEGER,EndHour "
                  "INTEGER,CardIssued REAL,CardExpires REAL,WelcomeName TEXT(15),Comments TEXT,SupervisorID "
                  "INTEGER,FOREIGN KEY (PersonID) REFERENCES Persons,FOREIGN KEY (SupervisorID) REFERENCES Persons)"},
    };
    // The engine keeps each CREATE text as written, so this exact comparison fails on any change
    // of spacing, case, column order or type in a controller's create statement.
    for (const Expected& e : expected)
        EXPECT_EQ(sibling().value(std::string("SELECT sql FROM sqlite_master WHERE type='table' AND name='") + e.name + "'"),
                  e.sql)
            << e.name;
    // Creating the tables must not report anything through the error collector.
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

// Two starts on the same file: the first only creates tables, and the trigger, index and counter
// set-up appears only once a second connection builds the controllers on the existing file.
TEST_P(TableSetup, FirstStartCreatesWithoutTriggersTheSecondInstallsThem)
{
    {
        Controllers first(db());
        EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_temp_master"), 0);
        // Setting up must not leave any prepared statement open on the program's connection.
        EXPECT_EQ(testsupport::openStatements(db()->GetHandle()), 0);
        EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE name='cards_person'"), 0);
        EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE name='counter_table'"), 0);
    }
    // Closing and opening again stands in for a second start of the program on the same file.
    reopen();
    Controllers second(db());
    // The triggers are temporary: they live in the program's own connection.
    sqlite3_stmt* stmt = nullptr;
    // Temporary triggers are visible only to the connection that made them, so this query runs on
    // the program's own handle and not through the sibling.
    ASSERT_EQ(sqlite3_prepare_v2(db()->GetHandle(), "SELECT name FROM sqlite_temp_master WHERE type='trigger' ORDER BY name",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    QStringList triggers;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        triggers << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    QStringList expected;
    // The names are built in the same alphabetical order the query sorts by, nine in all, starting
    // with BalanceTrainings_counter_trigger_delete and ending with Persons_counter_trigger_update.
    for (const char* t : {"BalanceTrainings", "Groups", "Persons"})
        for (const char* op : {"delete", "insert", "update"})
            expected << QStringLiteral("%1_counter_trigger_%2").arg(QLatin1String(t), QLatin1String(op));
    EXPECT_EQ(triggers, expected);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='cards_person'"), 1);
    // The counter row starts at zero when the triggers are installed.
    EXPECT_EQ(sibling().value("SELECT n FROM counter_table"), "0");

    // Every change of a watched table through the program now counts in the file.
    CQelGroup g;
    ASSERT_TRUE(second.groups.Insert(g));
    // One insert through the program fires the insert trigger once, and the sibling sees the
    // counter at 1 in the shared file.
    EXPECT_EQ(sibling().value("SELECT n FROM counter_table"), "1");
}

// A table that already exists is neither replaced nor altered: both its row and its stored create
// text must survive the controller's start.
TEST_P(TableSetup, ExistingTablesAreLeftAsTheyAre)
{
    ASSERT_EQ(sibling().exec("CREATE TABLE Groups (ID integer primary key not null, Name varchar(50));"
                             "INSERT INTO Groups VALUES (7, 'kept');"),
              "");
    CGroupQelDataCtrl groups(db());
    EXPECT_EQ(sibling().value("SELECT Name FROM Groups WHERE ID = 7"), "kept");
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name='Groups'"),
              "CREATE TABLE Groups (ID integer primary key not null, Name varchar(50))");
}

// The controller's insert names every column of its own schema, so a reduced Groups table makes
// the engine reject the statement.
TEST_P(TableSetup, AnInsertIntoATableLackingAColumnReportsTheEngineText)
{
    ASSERT_EQ(sibling().exec("CREATE TABLE Groups ( ID integer primary key not null, Name varchar(50));"), "");
    CGroupQelDataCtrl groups(db());
    CQelGroup g;
    g.SetID(-1);
    EXPECT_FALSE(groups.Insert(g));
    // The engine's message reaches the error collector exactly once.
    ASSERT_EQ(m_errors.texts().size(), 1);
    EXPECT_TRUE(m_errors.texts().front().contains(QStringLiteral("no column named ContactLastName")))
        << m_errors.texts().front().toStdString();
    EXPECT_EQ(g.GetID(), -1);  // a failed insert leaves the record as it was
    // Nothing is written when the statement fails.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Groups"), 0);
}

// The sibling holds the write lock with an uncommitted row while the program tries every kind of
// write.
TEST_P(TableSetup, WritesAgainstAFileLockedBySiblingAnswerFalseAndLoseNothing)
{
    Controllers c(db());
    CQelGroup group;
    group.SetName(QStringLiteral("first"));
    ASSERT_TRUE(c.groups.Insert(group));
    const int firstID = group.GetID();

    // Both lock kinds are tried in turn, each released by the ROLLBACK at the end of the loop
    // body.
    for (const char* lock : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
        SCOPED_TRACE(lock);
        ASSERT_EQ(sibling().exec(lock), "");
        ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (100, 'sibling');"), "");

        CQelGroup other;
        other.SetName(QStringLiteral("second"));
        EXPECT_FALSE(c.groups.Insert(other));
        // The default ID of -1 stays when the insert fails.
        EXPECT_EQ(other.GetID(), -1);
        group.SetName(QStringLiteral("renamed"));
        EXPECT_FALSE(c.groups.Update(group));
        EXPECT_FALSE(c.groups.Delete(group));
        CQelTestref ref;
        ref.SetTableName("X");
        EXPECT_FALSE(c.references.Insert(ref));
        EXPECT_FALSE(c.versions.Insert("Stablo", "1"));
        CQelTraining training;
        EXPECT_FALSE(c.trainings.Insert(training));
        // A write that fails on the lock must finalize its statement and must not leave a
        // transaction open on the program's connection.
        EXPECT_EQ(testsupport::openStatements(db()->GetHandle()), 0);
        EXPECT_TRUE(sqlite3_get_autocommit(db()->GetHandle()));

        // The rollback also discards the sibling's row with ID 100.
        ASSERT_EQ(sibling().exec("ROLLBACK;"), "");
    }
    // The lock gone, the same writes go through.
    EXPECT_EQ(sibling().value("SELECT Name FROM Groups WHERE ID = " + std::to_string(firstID)), "first");
    CQelGroup other;
    EXPECT_TRUE(c.groups.Insert(other));
    // With row 100 rolled back, the highest ID is firstID again, so the engine gives the next row
    // firstID + 1; for firstID 1 that is 2.
    EXPECT_EQ(other.GetID(), firstID + 1);
    EXPECT_TRUE(c.groups.Update(group));
    EXPECT_EQ(sibling().value("SELECT Name FROM Groups WHERE ID = " + std::to_string(firstID)), "renamed");
    // Lock failures answer false without writing anything to the error collector.
    EXPECT_TRUE(m_errors.texts().isEmpty()) << m_errors.texts().join('\n').toStdString();
}

// An insert made while the caller has a transaction open must neither commit nor end it.
TEST_P(TableSetup, AnInsertInsideTheCallersTransactionLeavesItOpen)
{
    CGroupQelDataCtrl groups(db());
    ASSERT_TRUE(db()->BeginTransaction());
    CQelGroup a, b;
    EXPECT_TRUE(groups.Insert(a));
    EXPECT_TRUE(groups.Insert(b));
    EXPECT_EQ(b.GetID(), a.GetID() + 1);
    // The connection is still inside the caller's transaction after both inserts.
    EXPECT_FALSE(sqlite3_get_autocommit(db()->GetHandle()));
    ASSERT_TRUE(db()->Rollback());
    // Rolling back removes both rows, which proves neither insert committed on its own.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Groups"), 0);
}

TEST_P(TableSetup, AFailedStepAnswersFalse)
{
    // A sibling's trigger refuses the update: the engine does not finish it.
    CGroupQelDataCtrl groups(db());
    CQelGroup g;
    ASSERT_TRUE(groups.Insert(g));
    ASSERT_EQ(sibling().exec("CREATE TRIGGER refuse BEFORE UPDATE ON Groups BEGIN SELECT RAISE(ABORT, 'no'); END;"), "");
    // The program opens the file again before building a new controller, so the new controller
    // works on the file that now holds the trigger.
    reopen();
    CGroupQelDataCtrl again(db());
    EXPECT_FALSE(again.Update(g));
    // A step the engine aborts answers false without an entry in the error collector.
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST(QelStatementTest, FinalizesOnEveryPathAndCopiesBoundTexts)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (a text, b blob);", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // A statement that fails to prepare keeps the engine's message, and each later step or
        // bind on it fails instead of touching a null handle.
        QelStatement bad(db, "SELECT x FROM nowhere");
        EXPECT_FALSE(bad.IsPrepared());
        EXPECT_TRUE(bad.ErrorText().contains(QStringLiteral("no such table"))) << bad.ErrorText().toStdString();
        EXPECT_EQ(bad.Step(), SQLITE_MISUSE);
        EXPECT_FALSE(bad.BindInt(1, 1));
    }
    {
        QelStatement insert(db, "INSERT INTO t VALUES (?, ?)");
        ASSERT_TRUE(insert.IsPrepared());
        {
            QString text = QStringLiteral("L'été");
            ASSERT_TRUE(insert.BindText16(1, text));
            // Overwriting the source string after binding must not change what is stored; the read
            // further down still finds the original text.
            text.fill(QLatin1Char('x'));  // the engine holds its own copy
        }
        // A null pointer with length zero binds as NULL, which the read of column 1 below
        // confirms.
        EXPECT_TRUE(insert.BindBlob(2, nullptr, 0));
        EXPECT_FALSE(insert.BindInt(3, 1));  // no such parameter
        EXPECT_TRUE(insert.Execute());
        // Execute leaves the statement prepared; only destruction or Finalize releases it.
        EXPECT_EQ(testsupport::openStatements(db), 1);
        // Moving transfers the handle without opening a second statement, and the moved-from
        // object must not finalize it again, so the count drops to zero, not below, after the
        // scope.
        QelStatement moved(std::move(insert));
        EXPECT_EQ(testsupport::openStatements(db), 1);
    }
    EXPECT_EQ(testsupport::openStatements(db), 0);
    {
        QelStatement read(db, "SELECT a, b, NULL FROM t");
        ASSERT_EQ(read.Step(), SQLITE_ROW);
        EXPECT_EQ(read.ColumnText16(0), QStringLiteral("L'été"));
        EXPECT_TRUE(read.ColumnIsNull(1));
        // NULL columns read back as empty text and empty bytes rather than failing.
        EXPECT_TRUE(read.ColumnText16(2).isEmpty());
        EXPECT_TRUE(read.ColumnText8(2).empty());
        EXPECT_TRUE(read.ColumnBlob(1).empty());
        read.Prepare(db, "SELECT 1");  // re-preparing finalizes the earlier statement
        EXPECT_EQ(testsupport::openStatements(db), 1);
    }
    EXPECT_EQ(testsupport::openStatements(db), 0);
    sqlite3_close(db);
}

TEST(QelStatementTest, BlobsAreLittleEndianWholeElements)
{
    const std::vector<std::int32_t> values{1, -2, 0x01020304};
    // Each value takes four bytes, least significant first.
    const std::vector<std::uint8_t> bytes = QelEncodeInt32Blob(values);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    EXPECT_EQ(QelDecodeInt32Blob(bytes), values);
    // Ten bytes hold two whole elements and two leftover bytes, and the leftover bytes are dropped
    // rather than read as a partial third value.
    std::vector<std::uint8_t> ten(bytes.begin(), bytes.begin() + 10);
    EXPECT_EQ(QelDecodeInt32Blob(ten), (std::vector<std::int32_t>{1, -2}));
    EXPECT_TRUE(QelDecodeInt32Blob({}).empty());
}

// A name is wrapped in double quotes, and each double quote inside it is doubled, so a semicolon
// or comment marker stays part of one identifier.
TEST(QelStatementTest, QuotedIdentifiersNameExactlyTheirTable)
{
    struct Case {
        const char* name;
        const char* quoted;
    };
    const Case cases[] = {
        {"Results", "\"Results\""},
        {"", "\"\""},
        {"Odd\"Name", "\"Odd\"\"Name\""},
        {"\"", "\"\"\"\""},
        {"x\"; DROP TABLE Persons; --", "\"x\"\"; DROP TABLE Persons; --\""},
        {"two words", "\"two words\""},
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = QelQuotedIdentifier(c.name);
        EXPECT_EQ(quoted, c.quoted);
        if (!*c.name)
            continue; // the engine refuses an empty identifier
        // The engine reads the quoted text back as exactly one table of exactly that name.
        ASSERT_EQ(sqlite3_exec(db, ("CREATE TABLE " + quoted + "(ID INTEGER)").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Only the one table made from the quoted text exists, and its stored name equals the
        // unquoted input.
        QelStatement st(db, "SELECT name FROM sqlite_master WHERE type='table'");
        ASSERT_EQ(st.Step(), SQLITE_ROW);
        EXPECT_EQ(st.ColumnText8(0), c.name);
        EXPECT_EQ(st.Step(), SQLITE_DONE);
        // The query is finalized so that no statement stays open on the connection while the table
        // is dropped.
        st.Finalize();
        // Each case drops its table, so the next case again expects exactly one row from
        // sqlite_master.
        ASSERT_EQ(sqlite3_exec(db, ("DROP TABLE " + quoted).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
}

} // namespace
