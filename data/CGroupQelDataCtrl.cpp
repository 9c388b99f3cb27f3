/*
 * Maps CQelGroup records to the Groups table through the shared Qel statement helpers. The
 * constructor sets the table up as watched, and SelectAll reads rows by column position into
 * groups. Insert, Update and Delete each bind the record's fields to one prepared statement.
 * Insert writes the new identifier and creation time back to the record only after a non-zero
 * identifier comes back.
 */
#include "data/CGroupQelDataCtrl.h"

#include "data/DataErrorReporter.h"
#include "data/QelDateTime.h"

#include <sqlite3.h>

namespace {
// "Select *" relies on kCreateText's column order: 0 is ID, 1 to 5 are the name and contact
// fields, 6 is Created and 7 is AdditionalInfo. SelectAll reads them by these positions.
const char* const kSelectAll = "Select * FROM GROUPS ORDER BY Name ASC";
const char* const kInsert =
    "INSERT INTO Groups (ID, Name, ContactLastName, ContactFirstName, ContactPhone, ContactEmail, Created, "
    "AdditionalInfo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kUpdate =
    "UPDATE Groups SET Name = ?, ContactLastName = ?, ContactFirstName = ?, ContactPhone = ?, ContactEmail = ?, "
    "AdditionalInfo = ?, Created = ? WHERE ID = ?";
const char* const kDelete = "DELETE FROM Groups WHERE ID = ?";
} // namespace

CGroupQelDataCtrl::CGroupQelDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelSetUpWatchedTable(database, QelTable::Groups, kCreateText);
}

bool CGroupQelDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CGroupQelDataCtrl::SelectAll(std::list<CQelGroup>& groups)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kSelectAll))
        return false;
    // Stepping stops at the first result that is not a row, whether the select finished or failed.
    // Either way the method answers true with the groups read so far.
    while (st.Step() == SQLITE_ROW) {
        CQelGroup g;
        g.SetID(st.ColumnInt(0));
        g.SetName(st.ColumnText16(1));
        g.SetContactLastName(st.ColumnText16(2));
        g.SetContactFirstName(st.ColumnText16(3));
        g.SetContactPhone(st.ColumnText16(4));
        g.SetContactEmail(st.ColumnText16(5));
        g.SetCreated(st.ColumnDouble(6));
        g.SetAdditionalInfo(st.ColumnText16(7));
        groups.push_back(g);
    }
    return true;
}

bool CGroupQelDataCtrl::Insert(CQelGroup& group)
{
    double now = 0.0;
    // An answer of 0 counts as failure and leaves the record's ID and Created untouched.
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::Groups, kInsert, [&](QelStatement& st, int newID) {
        // The time is taken inside the binder, so the stored Created and the value written back to
        // the record are the same.
        now = QelNow();
        return st.BindInt(1, newID) && st.BindText16(2, group.GetName())
            && st.BindText16(3, group.GetContactLastName()) && st.BindText16(4, group.GetContactFirstName())
            && st.BindText16(5, group.GetContactPhone()) && st.BindText16(6, group.GetContactEmail())
            && st.BindDouble(7, now) && st.BindText16(8, group.GetAdditionalInfo());
    });
    if (id == 0)
        return false;
    group.SetID(id);
    group.SetCreated(now);
    return true;
}

bool CGroupQelDataCtrl::Update(CQelGroup& group)
{
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        // Parameter order follows kUpdate: Created is bound seventh, after AdditionalInfo, the
        // reverse of the insert. The ID comes last, for the WHERE clause.
        return st.BindText16(1, group.GetName()) && st.BindText16(2, group.GetContactLastName())
            && st.BindText16(3, group.GetContactFirstName()) && st.BindText16(4, group.GetContactPhone())
            && st.BindText16(5, group.GetContactEmail()) && st.BindText16(6, group.GetAdditionalInfo())
            && st.BindDouble(7, group.GetCreated()) && st.BindInt(8, group.GetID());
    });
}

bool CGroupQelDataCtrl::Delete(CQelGroup& group)
{
    // Removes the row by identifier only; the cached group and its persons are not touched here.
    return QelDeleteByID(GetDatabase(), kDelete, group.GetID());
}
