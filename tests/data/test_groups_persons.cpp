// Groups and persons tables: load orders, column mapping, the custom-identifier column and the writes.
#include "data/CGroupQelDataCtrl.h"
#include "data/CPersonQelDataCtrl.h"
#include "data/QelDateTime.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

using testsupport::DataFileTest;

namespace {

// Loads groups and their persons through the two data controllers and checks the results against
// rows written and read through a separate sibling connection. The fixture's load() follows the
// data manager: SelectAll fills the group list, then SelectByGroup attaches each group's persons,
// so persons are reachable only after both steps. Tests build the controllers first, because their
// construction gives the tables that the sibling's inserts need. They then check ordering, column
// mapping, NULL handling, the CustomID column check and the writes, while m_errors collects the
// texts the controllers report.
class GroupsPersons : public DataFileTest {
protected:
    // Groups then each group's persons, as the data manager loads them.
    std::list<CQelGroup> load()
    {
        CGroupQelDataCtrl groups(db());
        CPersonQelDataCtrl persons(db());
        std::list<CQelGroup> list;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; a failed select marks the test failed and the list is still returned.
        EXPECT_TRUE(groups.SelectAll(list));
        // Each group is taken by reference so the persons are attached to the element stored in
        // the list, whose address the tests later compare with each person's GetGroup().
        for (CQelGroup& g : list)
            EXPECT_TRUE(persons.SelectByGroup(g));
        return list;
    }
    static QStringList lastNames(CQelGroup& g)
    {
        QStringList out;
        // The walk ends when GetNextPerson yields null; an empty group yields null at once from
        // GetFirstPerson.
        for (CQelPerson* p = g.GetFirstPerson(); p; p = g.GetNextPerson())
            out << p->GetLastName();
        return out;
    }
};
KELVO_DATA_FILE_TESTS(GroupsPersons);

TEST_P(GroupsPersons, GroupsByNameThenPersonsByLastNameWithTheEngineCollation)
{
    { CGroupQelDataCtrl g(db()); CPersonQelDataCtrl p(db()); }
    // Names mix upper and lower case so the order shows the collation; group 4 gets no persons,
    // and person 14 points at group 99, which has no row.
    ASSERT_EQ(sibling().exec(
                  "INSERT INTO Groups (ID, Name) VALUES (1, 'alpha'), (2, 'Zeta'), (3, 'Beta'), (4, 'Empty');"
                  "INSERT INTO Persons (ID, LastName, GroupID) VALUES (10, 'smith', 2), (11, 'Adams', 2), (12, 'Brown', 2),"
                  " (13, 'Only', 1), (14, 'Orphan', 99);"),
              "");
    std::list<CQelGroup> groups = load();
    QStringList names;
    for (const CQelGroup& g : groups)
        names << g.GetName();
    // Binary order puts every uppercase letter before any lowercase one: 'B' (66) < 'E' (69) < 'Z'
    // (90) < 'a' (97), so 'alpha' comes last.
    EXPECT_EQ(names, (QStringList{"Beta", "Empty", "Zeta", "alpha"}));
    // Zeta is third in that order, hence index 2.
    auto zeta = std::next(groups.begin(), 2);
    // 'smith' follows 'Brown' for the same reason 'alpha' follows 'Zeta'.
    EXPECT_EQ(lastNames(*zeta), (QStringList{"Adams", "Brown", "smith"}));
    for (const CQelPerson& p : zeta->GetPersons())
        EXPECT_EQ(p.GetGroup(), &*zeta);
    // Empty is second and has no persons, so its walk yields null at once.
    EXPECT_EQ(std::next(groups.begin(), 1)->GetFirstPerson(), nullptr);
    // The person of a group that has no row is never loaded.
    int loaded = 0;
    for (const CQelGroup& g : groups)
        loaded += static_cast<int>(g.GetPersons().size());
    // Persons 10 to 13 load (three in Zeta, one in alpha), but person 14 of group 99 does not: 4
    // of the 5 rows.
    EXPECT_EQ(loaded, 4);
}

TEST_P(GroupsPersons, EveryColumnReachesItsFieldAndNullsReadEmpty)
{
    { CGroupQelDataCtrl g(db()); CPersonQelDataCtrl p(db()); }
    // The full-width inserts rely on column order. Groups take ID, Name, the four contact fields,
    // Created and AdditionalInfo. Persons take 17 values ending in Created, AdditionalInfo and
    // CustomID, as the checks below read them. Person 9 sets only ID and GroupID, so every other
    // column is NULL.
    ASSERT_EQ(sibling().exec(
                  "INSERT INTO Groups VALUES (5, 'G', 'CLast', 'CFirst', '555', 'c@x', 45000.25, 'ginfo');"
                  "INSERT INTO Persons VALUES (8, 'Müller', 'Jürg', 'Street 1', '8000', 'Town', 'CH', '0123', 'j@x', 5,"
                  " 'M', 30000.5, 182, 76000, 45001.75, 'Grüße €', 'C-17');"
                  "INSERT INTO Persons (ID, GroupID) VALUES (9, 5);"),
              "");
    std::list<CQelGroup> groups = load();
    ASSERT_EQ(groups.size(), 1u);
    CQelGroup& g = groups.front();
    EXPECT_EQ(g.GetID(), 5);
    EXPECT_EQ(g.GetContactLastName(), QStringLiteral("CLast"));
    EXPECT_EQ(g.GetContactFirstName(), QStringLiteral("CFirst"));
    EXPECT_EQ(g.GetContactPhone(), QStringLiteral("555"));
    EXPECT_EQ(g.GetContactEmail(), QStringLiteral("c@x"));
    // 45000.25 is exactly representable as a double, so EXPECT_EQ can compare it without a
    // tolerance.
    EXPECT_EQ(g.GetCreated(), 45000.25);
    EXPECT_EQ(g.GetAdditionalInfo(), QStringLiteral("ginfo"));
    ASSERT_EQ(g.GetPersons().size(), 2u);
    const CQelPerson& p = g.GetPersons().back();  // "Müller" sorts after the NULL last name
    EXPECT_EQ(p.GetID(), 8);
    EXPECT_EQ(p.GetLastName(), QStringLiteral("Müller"));
    EXPECT_EQ(p.GetFirstName(), QStringLiteral("Jürg"));
    EXPECT_EQ(p.GetStreetAddress(), QStringLiteral("Street 1"));
    EXPECT_EQ(p.GetPostCode(), QStringLiteral("8000"));
    EXPECT_EQ(p.GetTown(), QStringLiteral("Town"));
    EXPECT_EQ(p.GetCountry(), QStringLiteral("CH"));
    EXPECT_EQ(p.GetPhone(), QStringLiteral("0123"));
    EXPECT_EQ(p.GetEmail(), QStringLiteral("j@x"));
    EXPECT_EQ(p.GetSex(), QStringLiteral("M"));
    EXPECT_EQ(p.GetDateOfBirth(), 30000.5);
    EXPECT_EQ(p.GetHeight(), 182);
    EXPECT_EQ(p.GetWeight(), 76000);
    EXPECT_EQ(p.GetCreated(), 45001.75);
    // AdditionalInfo is compared with raw 8-bit bytes rather than with the UTF-8 text that was
    // inserted, so this field comes back in a single-byte encoding.
    EXPECT_EQ(p.GetAdditionalInfo(), std::string("Gr\xFC\xDF" "e \x80"));
    EXPECT_EQ(p.GetCustomID(), QStringLiteral("C-17"));
    // The front is person 9, whose columns other than ID and GroupID are all NULL.
    const CQelPerson& empty = g.GetPersons().front();
    EXPECT_EQ(empty.GetID(), 9);
    EXPECT_TRUE(empty.GetLastName().isEmpty());
    // NULL numeric columns read as zero and NULL texts as empty strings.
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_EQ(empty.GetWeight(), 0);
    EXPECT_EQ(empty.GetDateOfBirth(), 0.0);
    EXPECT_TRUE(empty.GetCustomID().isEmpty());
}

TEST_P(GroupsPersons, LegacyPersonsTableGainsTheCustomIDColumn)
{
    // The sibling makes Persons before any controller exists, in the legacy layout: the 16 columns
    // without CustomID.
    ASSERT_EQ(sibling().exec(
                  "CREATE TABLE Persons ( ID integer primary key not null, LastName varchar(75), FirstName varchar(50), "
                  "StreetAddress varchar(50), PostCode varchar(50), Town varchar(50), Country varchar(50), Phone "
                  "varchar(50), EMail varchar(50), GroupID integer, Sex varchar(1), DateOfBirth double, Height integer, "
                  "Weight integer, Created double, AdditionalInfo text);"
                  "INSERT INTO Persons (ID, LastName, GroupID) VALUES (1, 'Old', 1);"),
              "");
    // The group controller supplies the Groups table that load() reads further down.
    CGroupQelDataCtrl groups(db());
    CPersonQelDataCtrl persons(db());
    EXPECT_TRUE(persons.EnsureCustomIDColumn("Persons", "CustomID", "varchar(50)"));
    // The highest cid is the column added last, so CustomID is appended after AdditionalInfo.
    EXPECT_EQ(sibling().value("SELECT name FROM pragma_table_info('Persons') ORDER BY cid DESC LIMIT 1"), "CustomID");
    // The declared type is expected in the square-bracket spelling, not as the 'varchar(50)' text
    // passed in.
    EXPECT_EQ(sibling().value("SELECT type FROM pragma_table_info('Persons') WHERE name='CustomID'"), "varchar[50]");
    EXPECT_TRUE(m_errors.texts().isEmpty());

    ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (1, 'G');"), "");
    std::list<CQelGroup> list = load();
    ASSERT_EQ(list.front().GetPersons().size(), 1u);
    // A row that existed before the column was added reads an empty CustomID.
    EXPECT_TRUE(list.front().GetPersons().front().GetCustomID().isEmpty());

    // Present now: nothing changes, nothing is shown.
    const std::string schema = sibling().value("SELECT sql FROM sqlite_master WHERE name='Persons'");
    EXPECT_TRUE(persons.EnsureCustomIDColumn("Persons", "CustomID", "varchar(50)"));
    EXPECT_EQ(sibling().value("SELECT sql FROM sqlite_master WHERE name='Persons'"), schema);
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(GroupsPersons, CustomIDCheckIsDecidedByTheColumnListNotByAFailedStatement)
{
    CPersonQelDataCtrl persons(db());
    // A column of another name and case-insensitive matches of the right one.
    ASSERT_EQ(sibling().exec("ALTER TABLE Persons RENAME COLUMN CustomID TO customid;"), "");
    EXPECT_TRUE(persons.EnsureCustomIDColumn("Persons", "CustomID", "varchar(50)"));
    // Still 17 columns, so no second CustomID column was added.
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM pragma_table_info('Persons')"), 17);
    // Only the fixed column of the fixed table is known.
    EXPECT_FALSE(persons.EnsureCustomIDColumn("Groups", "CustomID", "varchar(50)"));
    // The column name carries extra SQL text; it is refused, and Persons still exists afterwards.
    EXPECT_FALSE(persons.EnsureCustomIDColumn("Persons", "Other\"; DROP TABLE Persons;--", "text"));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM pragma_table_info('Groups')"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM sqlite_master WHERE name='Persons'"), 1);
    // Refusals show no error text.
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(GroupsPersons, NoPersonsTableShowsTheAlterError)
{
    CPersonQelDataCtrl persons(db());
    ASSERT_EQ(sibling().exec("DROP TABLE Persons;"), "");
    // With no table, the column list cannot show the column, so the ALTER is tried; its engine
    // message is the one text shown.
    EXPECT_FALSE(persons.EnsureCustomIDColumn("Persons", "CustomID", "varchar(50)"));
    ASSERT_EQ(m_errors.texts().size(), 1);
    EXPECT_TRUE(m_errors.texts().front().contains(QStringLiteral("no such table")));
}

TEST_P(GroupsPersons, InsertsTakeTheNextIdentifierAndNowUpdatesAndDeletes)
{
    CGroupQelDataCtrl groups(db());
    CPersonQelDataCtrl persons(db());
    // Row 41 exists, so the next identifier is 42; the ID 3 set on the group is not used.
    ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (41, 'existing');"), "");
    CQelGroup g;
    g.SetID(3);
    g.SetCreated(1.0);
    g.SetName(QStringLiteral("New"));
    // Insert replaces Created with the current time, so the 1.0 set above must be gone and the new
    // value must fall between before and after.
    const double before = QelNow();
    ASSERT_TRUE(groups.Insert(g));
    const double after = QelNow();
    EXPECT_EQ(g.GetID(), 42);
    EXPECT_GE(g.GetCreated(), before);
    EXPECT_LE(g.GetCreated(), after);
    EXPECT_EQ(sibling().value("SELECT Name FROM Groups WHERE ID = 42"), "New");

    // The person is built with its group, whose ID 42 becomes GroupID; in an empty table the
    // person gets ID 1.
    CQelPerson p(&g);
    p.SetLastName(QStringLiteral("O'Neil"));
    p.SetAdditionalInfo(QStringLiteral("Grüße"));
    p.SetCustomID(QStringLiteral("X1"));
    ASSERT_TRUE(persons.Insert(p));
    EXPECT_EQ(p.GetID(), 1);
    // The apostrophe, the non-ASCII text and the CustomID all reach the row unchanged.
    EXPECT_EQ(sibling().value("SELECT GroupID || '|' || LastName || '|' || AdditionalInfo || '|' || CustomID FROM Persons"),
              "42|O'Neil|Grüße|X1");

    p.SetFirstName(QStringLiteral("Ann"));
    EXPECT_TRUE(persons.Update(p));
    EXPECT_EQ(sibling().value("SELECT FirstName FROM Persons WHERE ID = 1"), "Ann");
    // A person without a group can be neither inserted nor updated.
    CQelPerson homeless;
    EXPECT_FALSE(persons.Insert(homeless));
    EXPECT_FALSE(persons.Update(homeless));

    g.SetContactEmail(QStringLiteral("e@x"));
    EXPECT_TRUE(groups.Update(g));
    EXPECT_EQ(sibling().value("SELECT ContactEmail FROM Groups WHERE ID = 42"), "e@x");
    // Deleting the group removes only its own row; person 1 keeps GroupID 42.
    EXPECT_TRUE(groups.Delete(g));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Groups WHERE ID = 42"), 0);
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Persons"), 1);  // persons are not touched
    EXPECT_TRUE(persons.Delete(p));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM Persons"), 0);
}

TEST_P(GroupsPersons, AFailedSelectReportsAndLeavesTheListAlone)
{
    CGroupQelDataCtrl groups(db());
    // The table is dropped on the controller's own handle rather than through the sibling, before
    // the select runs.
    ASSERT_EQ(sqlite3_exec(db()->GetHandle(), "DROP TABLE Groups;", nullptr, nullptr, nullptr), SQLITE_OK);
    // One default group in the list shows that a failed select neither clears the list nor appends
    // to it.
    std::list<CQelGroup> list(1);
    EXPECT_FALSE(groups.SelectAll(list));
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(m_errors.texts().size(), 1);
    EXPECT_TRUE(m_errors.texts().front().contains(QStringLiteral("no such table")));
}

} // namespace
