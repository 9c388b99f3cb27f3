#include "data/CGroupQelDataCtrl.h"

#include "data/DataErrorReporter.h"
#include "data/QelDateTime.h"

#include <sqlite3.h>

namespace {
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
    QelImmediateTransaction tx(GetDatabase());
    if (!tx.IsActive())
        return false;
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kInsert))
        return false;
    const int id = QelNextID(GetDatabase(), QelTable::Groups);
    if (id <= 0)
        return false;
    const double now = QelNow();
    const bool bound = st.BindInt(1, id) && st.BindText16(2, group.GetName())
        && st.BindText16(3, group.GetContactLastName()) && st.BindText16(4, group.GetContactFirstName())
        && st.BindText16(5, group.GetContactPhone()) && st.BindText16(6, group.GetContactEmail())
        && st.BindDouble(7, now) && st.BindText16(8, group.GetAdditionalInfo());
    if (!bound || !st.Execute())
        return false;
    st.Finalize();
    if (!tx.Commit())
        return false;
    group.SetID(id);
    group.SetCreated(now);
    return true;
}

bool CGroupQelDataCtrl::Update(CQelGroup& group)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kUpdate))
        return false;
    const bool bound = st.BindText16(1, group.GetName()) && st.BindText16(2, group.GetContactLastName())
        && st.BindText16(3, group.GetContactFirstName()) && st.BindText16(4, group.GetContactPhone())
        && st.BindText16(5, group.GetContactEmail()) && st.BindText16(6, group.GetAdditionalInfo())
        && st.BindDouble(7, group.GetCreated()) && st.BindInt(8, group.GetID());
    return bound && st.Execute();
}

bool CGroupQelDataCtrl::Delete(CQelGroup& group)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kDelete))
        return false;
    return st.BindInt(1, group.GetID()) && st.Execute();
}
