// The cards table lookups and the program's registration in SoftwareVersion and TestReferences,
// including references whose table name is hostile.
#include "data/CQelCardDataCtrl.h"
#include "data/CQelTestrefDataCtrl.h"
#include "data/CQelVersionDataCtrl.h"
#include "data/QelDateTime.h"
#include "data/QelRegistration.h"
#include "KelvoVersion.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

using testsupport::DataFileTest;

namespace {

class Cards : public DataFileTest {};
KELVO_DATA_FILE_TESTS(Cards);

// A card with no row answers PersonID 0 and the welcome text "0", not an empty one, and reports no
// error.
TEST_P(Cards, LookupsOfACardWithoutARowGiveZeroAndTheTextZero)
{
    CQelCardDataCtrl cards(db());
    EXPECT_EQ(cards.GetPersonID(12345), 0);
    EXPECT_EQ(cards.GetWelcomeName(12345), "0");
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(Cards, LookupsReadTheRowAndItsNulls)
{
    CQelCardDataCtrl cards(db());
    // sibling().exec answers an empty text when the statements ran.
    ASSERT_EQ(sibling().exec("INSERT INTO Cards (ID, PersonID, WelcomeName) VALUES (7, 42, 'Grüezi Jürg'), (8, NULL, NULL),"
                             " (9, 4294967297, 'x');"),
              "");
    EXPECT_EQ(cards.GetPersonID(7), 42);
    // The UTF-8 text comes back as 8-bit bytes: ü is read as the single byte 0xFC.
    EXPECT_EQ(cards.GetWelcomeName(7), std::string("Gr\xFC" "ezi J\xFC" "rg"));
    // A NULL PersonID reads as 0 and a NULL WelcomeName as an empty text, unlike a missing row.
    EXPECT_EQ(cards.GetPersonID(8), 0);
    EXPECT_EQ(cards.GetWelcomeName(8), "");
    // 4294967297 is 2^32 + 1; only its low 32 bits, 1, reach the int.
    EXPECT_EQ(cards.GetPersonID(9), 1);  // the low 32 bits
}

TEST_P(Cards, IndexComesWithTheSecondStartAndInsertStoresTheTypeAsText)
{
    { CQelCardDataCtrl first(db()); }
    // Constructing the control on a new file does not yet make the cards_person index; it appears
    // only after the reopen.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE name='cards_person'"), 0);
    reopen();
    CQelCardDataCtrl cards(db());
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE name='cards_person'"), 1);
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name='cards_person'"),
              "CREATE INDEX cards_person ON Cards(PersonID)");

    CQelPerson person;
    person.SetID(5);
    CQelCard card;
    card.SetPerson(&person);
    card.SetCardType(3);
    card.SetWelcomeName(QStringLiteral("Hi"));
    ASSERT_TRUE(cards.Insert(card));
    // Insert writes the new row's ID back into the card; in the empty table that is 1.
    EXPECT_EQ(card.GetID(), 1);
    // The type is stored as text "3", not as the integer 3.
    EXPECT_EQ(sibling().value("SELECT typeof(CardType) || ':' || CardType FROM Cards"), "text:3");
    EXPECT_EQ(cards.GetPersonID(1), 5);
    card.SetComments(QStringLiteral("c"));
    EXPECT_TRUE(cards.Update(card));
    EXPECT_EQ(sibling().value("SELECT Comments FROM Cards"), "c");
    EXPECT_TRUE(cards.Delete(card));
    // After Delete the row is gone, so the lookup falls back to 0.
    EXPECT_EQ(cards.GetPersonID(1), 0);
}

TEST_P(Cards, AMissingTableIsReported)
{
    CQelCardDataCtrl cards(db());
    // The table is dropped under the control, behind its back.
    ASSERT_EQ(sqlite3_exec(db()->GetHandle(), "DROP TABLE Cards;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(cards.GetPersonID(1), 0);
    EXPECT_EQ(cards.GetWelcomeName(1), "0");
    // Each of the two lookups reports one error and still answers its default.
    EXPECT_EQ(m_errors.texts().size(), 2);
}

class Registration : public DataFileTest {
protected:
    // Registers the version first, then the test references, each through its own control on the
    // same database.
    void registerProgram(const std::string& version)
    {
        CQelVersionDataCtrl versions(db());
        QelRegisterSoftwareVersion(versions, version);
        CQelTestrefDataCtrl references(db());
        QelRegisterTestReferences(references);
    }
    // Rows changed through this connection since it opened; comparing two readings shows whether
    // anything was written between them.
    int changes() { return sqlite3_total_changes(db()->GetHandle()); }
};
KELVO_DATA_FILE_TESTS(Registration);

TEST_P(Registration, AnEmptyFileGetsTheVersionRowAndBothReferences)
{
    // The version the program registers is the build's version text.
    EXPECT_EQ(QelProgramFileVersion(), std::string(KELVO_VERSION_TEXT));
    const double before = QelNow();
    registerProgram(QelProgramFileVersion());
    const double after = QelNow();
    EXPECT_EQ(sibling().column("SELECT Software || '|' || Version FROM SoftwareVersion"),
              (std::vector<std::string>{"Stablo|" KELVO_VERSION_TEXT}));
    // On a first registration Created and LastChange hold the same time.
    EXPECT_EQ(sibling().value("SELECT Created = LastChange FROM SoftwareVersion"), "1");
    const double created = std::stod(sibling().value("SELECT Created FROM SoftwareVersion"));
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_EQ(sibling().column("SELECT ID || '|' || Software || '|' || TableName FROM TestReferences ORDER BY ID"),
              (std::vector<std::string>{"1|Stablo|BalanceTests", "2|Stablo|BalanceTrainings"}));
    // The 1e-6 margin keeps the floating-point comparison from dropping a row created at exactly
    // before.
    EXPECT_EQ(sibling().value("SELECT COUNT(*) FROM TestReferences WHERE Created >= " + std::to_string(before - 1e-6)), "2");
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(Registration, TheSameVersionWritesNothing)
{
    registerProgram("1.0.7.0");
    reopen();
    // Read after the reopen, so start belongs to the new connection that the second registration
    // uses.
    const int start = changes();
    registerProgram("1.0.7.0");
    // An equal stored version makes registration write no row at all, and the references are not
    // added twice.
    EXPECT_EQ(changes(), start);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM SoftwareVersion"), 1);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM TestReferences"), 2);
}

TEST_P(Registration, ANewVersionRewritesVersionAndLastChangeOnly)
{
    { CQelVersionDataCtrl v(db()); }
    ASSERT_EQ(sibling().exec("INSERT INTO SoftwareVersion VALUES ('Stablo', '1.0.6.0', 100.5, 200.5),"
                             " ('Other', '9', 1, 1);"),
              "");
    registerProgram("1.0.7.0");
    EXPECT_EQ(sibling().column("SELECT Software || '|' || Version || '|' || Created FROM SoftwareVersion ORDER BY rowid"),
              (std::vector<std::string>{"Stablo|1.0.7.0|100.5", "Other|9|1.0"}));
    // LastChange is set to the current time, which lies past 200.5.
    EXPECT_GT(std::stod(sibling().value("SELECT LastChange FROM SoftwareVersion WHERE Software='Stablo'")), 200.5);
}

TEST_P(Registration, AnEmptyStoredVersionCountsAsNoRow)
{
    { CQelVersionDataCtrl v(db()); }
    ASSERT_EQ(sibling().exec("INSERT INTO SoftwareVersion VALUES ('Stablo', NULL, 1, 1);"), "");
    registerProgram("2.0");
    // A row whose version is NULL does not count as registered: a new row is appended and the NULL
    // row is left as it was.
    EXPECT_EQ(sibling().column("SELECT ifnull(Version, 'NULL') FROM SoftwareVersion ORDER BY rowid"),
              (std::vector<std::string>{"NULL", "2.0"}));
}

TEST_P(Registration, ReferencesOfAnotherProgramCountByExactTableName)
{
    { CQelTestrefDataCtrl r(db()); }
    ASSERT_EQ(sibling().exec("INSERT INTO TestReferences VALUES (5, 1, 'Other', 'BalanceTests'),"
                             " (6, 1, 'Other', 'balancetrainings');"),
              "");
    registerProgram("1");
    // Another program's 'BalanceTests' counts because its name matches exactly, so none is added;
    // 'balancetrainings' differs in case, so BalanceTrainings is added with the next ID, 7.
    EXPECT_EQ(sibling().column("SELECT ID || '|' || Software || '|' || TableName FROM TestReferences ORDER BY ID"),
              (std::vector<std::string>{"5|Other|BalanceTests", "6|Other|balancetrainings", "7|Stablo|BalanceTrainings"}));
}

TEST_P(Registration, InsertKeepsAGivenCreationTimeAndBytesOfTexts)
{
    CQelTestrefDataCtrl references(db());
    CQelTestref ref;
    // A creation time set beforehand is kept as given, not replaced by the current time.
    ref.SetCreated(123.25);
    ref.SetSoftware("Caf\xE9");  // 8-bit texts are stored byte for byte
    ref.SetTableName("T");
    ASSERT_TRUE(references.Insert(ref));
    EXPECT_EQ(ref.GetID(), 1);
    std::list<CQelTestref> rows;
    // SelectAll appends to the list without emptying it first, so the list ends with 2 rows and
    // the stored row is the last.
    rows.emplace_back();  // not emptied first
    ASSERT_TRUE(references.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().GetCreated(), 123.25);
    EXPECT_EQ(rows.back().GetSoftware(), std::string("Caf\xE9"));
    // 436166E9 are the four bytes as given; E9 is the 8-bit é.
    EXPECT_EQ(sibling().value("SELECT hex(Software) FROM TestReferences"), "436166E9");
}

class PersonRows : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        // Results holds a row for person 7; "Odd""Name" holds a double quote inside its name;
        // NoPerson has no PersonID column; Secret lets a later check see whether any name ran
        // statements of its own.
        ASSERT_EQ(sibling().exec("CREATE TABLE Results (ID integer, PersonID integer);"
                                 "INSERT INTO Results VALUES (1, 7);"
                                 "CREATE TABLE \"Odd\"\"Name\" (PersonID integer); INSERT INTO \"Odd\"\"Name\" VALUES (7);"
                                 "CREATE TABLE NoPerson (ID integer);"
                                 "CREATE TABLE Secret (PersonID integer, Word text); INSERT INTO Secret VALUES (1, 'x');"),
                  "");
        m_person.SetID(7);
    }
    // Asks whether the named table holds rows of person 7.
    bool has(const char* table)
    {
        CQelTestrefDataCtrl references(db());
        CQelTestref ref;
        ref.SetTableName(table);
        return references.HasPersonRows(ref, &m_person);
    }
    CQelPerson m_person;
};
KELVO_DATA_FILE_TESTS(PersonRows);

TEST_P(PersonRows, AnExistingTableIsAskedWithTheNameQuoted)
{
    EXPECT_TRUE(has("Results"));
    // Table names match whatever their letter case; a name with a double quote inside still finds
    // its table.
    EXPECT_TRUE(has("results"));
    EXPECT_TRUE(has("Odd\"Name"));
    // A table without a PersonID column, a missing table and an empty name each answer false
    // without reporting an error.
    EXPECT_FALSE(has("NoPerson"));
    EXPECT_FALSE(has("Missing"));
    EXPECT_FALSE(has(""));
    CQelPerson other;
    other.SetID(8);
    CQelTestrefDataCtrl references(db());
    CQelTestref ref;
    ref.SetTableName("Results");
    EXPECT_FALSE(references.HasPersonRows(ref, &other));
    // Another person's ID, or no person at all, answers false.
    EXPECT_FALSE(references.HasPersonRows(ref, nullptr));
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(PersonRows, HostileNamesAnswerFalseAndRunNothingElse)
{
    CQelTestrefDataCtrl references(db());
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        db()->GetHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
            // The trace callback keeps each statement's SQL as the engine runs it, in the vector
            // passed as ctx.
            static_cast<std::vector<std::string>*>(ctx)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
        },
        &statements);
    const char* hostile[] = {
        "Persons\"--",
        "Results\" WHERE 1=1 OR \"",
        "Results' OR '1'='1",
        "Results WHERE 0 UNION SELECT PersonID, Word FROM Secret --",
        "Results; DROP TABLE Secret;--",
        "Results\" UNION SELECT 1 FROM \"Secret",
    };
    for (const char* name : hostile) {
        statements.clear();
        CQelTestref ref;
        ref.SetTableName(name);
        CQelPerson p;
        p.SetID(1);
        // None of these names matches a table, so only the name lookup runs. The name is a bound
        // parameter and never becomes part of a statement.
        EXPECT_FALSE(references.HasPersonRows(ref, &p)) << name;
        ASSERT_EQ(statements.size(), 1u) << name;
        EXPECT_EQ(statements[0], "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    }
    // Turns tracing off before the local vector that the callback writes into goes out of scope.
    sqlite3_trace_v2(db()->GetHandle(), 0, nullptr, nullptr);
    // Secret still holds its one row, so no name dropped or changed it.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Secret"), 1);
}

TEST_P(PersonRows, RemoveMissingTablesKeepsDeletesAndDrops)
{
    CQelTestrefDataCtrl references(db());
    ASSERT_EQ(sibling().exec("INSERT INTO TestReferences VALUES (1, 1, 'A', 'Results'), (2, 1, 'B', 'Gone');"), "");
    std::list<CQelTestref> rows;
    ASSERT_TRUE(references.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    // The reference to 'Gone' names no table: it leaves both the list and TestReferences, and the
    // one to Results stays in both.
    ASSERT_TRUE(references.RemoveMissingTables(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().GetTableName(), "Results");
    EXPECT_EQ(sibling().column("SELECT TableName FROM TestReferences"), (std::vector<std::string>{"Results"}));
}

// Table names are not case-sensitive in the engine: a reference that spells its table in other letters
// still names that table (as HasPersonRows finds it), and its row is another program's to keep.
TEST_P(PersonRows, RemoveMissingTablesKnowsATableWhateverItsLetterCase)
{
    CQelTestrefDataCtrl references(db());
    ASSERT_EQ(sibling().exec("INSERT INTO TestReferences VALUES (1, 1, 'A', 'results'), (2, 1, 'B', 'RESULTS'),"
                             " (3, 1, 'C', 'odd\"name'), (4, 1, 'D', 'Gone');"),
              "");
    std::list<CQelTestref> rows;
    ASSERT_TRUE(references.SelectAll(rows));
    ASSERT_TRUE(references.RemoveMissingTables(rows));
    std::vector<std::string> kept;
    for (const CQelTestref& r : rows) {
        kept.push_back(r.GetTableName());
        // The const_cast is needed because HasPersonRows takes a non-const reference.
        EXPECT_TRUE(references.HasPersonRows(const_cast<CQelTestref&>(r), &m_person)) << r.GetTableName();
    }
    // Every spelling of an existing table is kept; only 'Gone' is removed.
    const std::vector<std::string> expected{"results", "RESULTS", "odd\"name"};
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(sibling().column("SELECT TableName FROM TestReferences ORDER BY ID"), expected);
}

} // namespace
