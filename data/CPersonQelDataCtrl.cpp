/*
 * Maps CQelPerson records to the Persons table. The constructor sets the table up as watched, and
 * SelectByGroup fills a group with its persons. EnsureCustomIDColumn adds the CustomID column to
 * tables that lack it, and Insert, Update and Delete bind a person's fields to one prepared
 * statement each. The stored GroupID always comes from the group the person points to, so insert
 * and update refuse a person without one. Text fields are bound as 16-bit text, except
 * AdditionalInfo, which is first converted from CP1252.
 */
#include "data/CPersonQelDataCtrl.h"

#include "data/DataErrorReporter.h"
#include "data/QelDateTime.h"
#include "port/Cp1252.h"

#include <sqlite3.h>


namespace {
// "SELECT *" relies on the stored column order. A table that predates CustomID lacks column 16,
// which SelectByGroup checks through the column count.
const char* const kSelectByGroup = "SELECT * FROM PERSONS WHERE (GroupID = ?) ORDER BY LastName ASC";
const char* const kInsert =
    "INSERT INTO Persons (ID, LastName, FirstName, StreetAddress, PostCode, Town, Country, Phone, Email, GroupID, "
    "Sex, DateOfBirth, Height, Weight, AdditionalInfo, Created, CustomID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?)";
// Created is absent here, so a row's creation time is never changed after its insert.
const char* const kUpdate =
    "UPDATE Persons SET LastName = ?, FirstName = ?, StreetAddress = ?, PostCode = ?, Town = ?, Country = ?, "
    "Phone = ?, Email = ?, GroupID = ?, Sex = ?, DateOfBirth = ?, Height = ?, Weight = ?, AdditionalInfo = ?, "
    "CustomID = ?  WHERE ID = ?";
const char* const kDelete = "DELETE FROM Persons WHERE ID = ?";
const char* const kColumnList = "PRAGMA table_info(Persons)";

// Insert and update both bind AdditionalInfo through this conversion, so its text is decoded from
// CP1252 before it is stored.
QString additionalInfoText(const CQelPerson& person)
{
    return port::fromCp1252(person.GetAdditionalInfo());
}
} // namespace

CPersonQelDataCtrl::CPersonQelDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelSetUpWatchedTable(database, QelTable::Persons, kCreateText);
}

bool CPersonQelDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CPersonQelDataCtrl::SelectByGroup(CQelGroup& group)
{
    QelStatement st;
    // The group's identifier filters the rows. A failed bind returns before any person is added.
    if (!QelPrepareReported(st, GetDatabase(), kSelectByGroup) || !st.BindInt(1, group.GetID()))
        return false;
    while (st.Step() == SQLITE_ROW) {
        // A row of an old table whose ID is NULL, a real or past the 32-bit range is no person of this
        // program: read as its low bits it would take the rows and cards of the person with that ID.
        int id = 0;
        if (!st.ColumnInt32(0, id))
            continue;
        CQelPerson p(&group);
        p.SetID(id);
        p.SetLastName(st.ColumnText16(1));
        p.SetFirstName(st.ColumnText16(2));
        p.SetStreetAddress(st.ColumnText16(3));
        p.SetPostCode(st.ColumnText16(4));
        p.SetTown(st.ColumnText16(5));
        p.SetCountry(st.ColumnText16(6));
        p.SetPhone(st.ColumnText16(7));
        p.SetEmail(st.ColumnText16(8));
        // Column 9, GroupID, is not read: the person's group is the one passed to its constructor.
        p.SetSex(st.ColumnText16(10));
        p.SetDateOfBirth(st.ColumnDouble(11));
        p.SetHeight(st.ColumnInt(12));
        p.SetWeight(st.ColumnInt(13));
        // Created is read from 14 and AdditionalInfo from 15, in kCreateText's order, with Created
        // before AdditionalInfo.
        p.SetCreated(st.ColumnDouble(14));
        p.SetAdditionalInfo(st.ColumnText16(15));
        // A table created before CustomID existed yields 16 columns, so the field is left empty
        // rather than read past the end.
        p.SetCustomID(st.ColumnCount() > 16 ? st.ColumnText16(16) : QString());
        group.AddPerson(p);
    }
    return true;
}

bool CPersonQelDataCtrl::EnsureCustomIDColumn(const char* table, const char* column, const char* type)
{
    // Both names are compared without regard to case against the Persons table's name and
    // "CustomID", so "persons" with "customid" is accepted. A null table or column answers false.
    if (!table || !column || sqlite3_stricmp(table, QelTableName(QelTable::Persons)) != 0
        || sqlite3_stricmp(column, "CustomID") != 0)
        return false;
    (void)type;

    QelStatement columns;
    if (!QelPrepareReported(columns, GetDatabase(), kColumnList))
        return false;
    bool present = false;
    int rc;
    while ((rc = columns.Step()) == SQLITE_ROW) {
        // Each row of table_info carries the column's name at index 1.
        if (sqlite3_stricmp(columns.ColumnText8(1).c_str(), "CustomID") == 0)
            present = true;
    }
    if (rc != SQLITE_DONE) {
        ReportDataError(columns.ErrorText());
        return false;
    }
    columns.Finalize();
    if (present)
        return true;

    QelStatement alter;
    if (!QelPrepareReported(alter, GetDatabase(), kAddCustomIDText))
        return false;
    // Only a final SQLITE_DONE counts as success; a failing step answers false without a report.
    while ((rc = alter.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

bool CPersonQelDataCtrl::Insert(CQelPerson& person)
{
    // Without a group there is no GroupID to bind, so the insert is refused before an identifier
    // is taken.
    if (!person.GetGroup())
        return false;
    double now = 0.0;
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::Persons, kInsert, [&](QelStatement& st, int newID) {
        now = QelNow();
        return st.BindInt(1, newID) && st.BindText16(2, person.GetLastName())
            && st.BindText16(3, person.GetFirstName()) && st.BindText16(4, person.GetStreetAddress())
            && st.BindText16(5, person.GetPostCode()) && st.BindText16(6, person.GetTown())
            && st.BindText16(7, person.GetCountry()) && st.BindText16(8, person.GetPhone())
            && st.BindText16(9, person.GetEmail()) && st.BindInt(10, person.GetGroup()->GetID())
            && st.BindText16(11, person.GetSex()) && st.BindDouble(12, person.GetDateOfBirth())
            && st.BindInt(13, person.GetHeight()) && st.BindInt(14, person.GetWeight())
            && st.BindText16(15, additionalInfoText(person)) && st.BindDouble(16, now)
            && st.BindText16(17, person.GetCustomID());
    });
    // An answer of 0 means no row was stored; the person's ID and Created then stay as they were.
    if (id == 0)
        return false;
    person.SetID(id);
    person.SetCreated(now);
    return true;
}

bool CPersonQelDataCtrl::Update(CQelPerson& person)
{
    if (!person.GetGroup())
        return false;
    // GroupID is bound again from the current group pointer, so moving a person to another group
    // is stored here. The ID is bound last, for the WHERE clause.
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        return st.BindText16(1, person.GetLastName()) && st.BindText16(2, person.GetFirstName())
            && st.BindText16(3, person.GetStreetAddress()) && st.BindText16(4, person.GetPostCode())
            && st.BindText16(5, person.GetTown()) && st.BindText16(6, person.GetCountry())
            && st.BindText16(7, person.GetPhone()) && st.BindText16(8, person.GetEmail())
            && st.BindInt(9, person.GetGroup()->GetID()) && st.BindText16(10, person.GetSex())
            && st.BindDouble(11, person.GetDateOfBirth()) && st.BindInt(12, person.GetHeight())
            && st.BindInt(13, person.GetWeight()) && st.BindText16(14, additionalInfoText(person))
            && st.BindText16(15, person.GetCustomID()) && st.BindInt(16, person.GetID());
    });
}

bool CPersonQelDataCtrl::Delete(CQelPerson& person)
{
    // Only the row is removed; the person's entry in its group's cached list stays.
    return QelDeleteByID(GetDatabase(), kDelete, person.GetID());
}
