/*
 * Reads and writes performance-type rows through prepared statements. SelectAll fills the ID-keyed
 * cache from every row, while Insert, Update and Delete bind a record's fields to fixed statements
 * and hand the running to the shared Qel helpers. Texts go through the 8-bit bind and column
 * calls, so their bytes stay as stored.
 */
#include "data/CQelBPerformanceTypeDataCtrl.h"

#include <sqlite3.h>

namespace {
// SELECT * depends on the table's column order (ID, Name, Instructions, as kCreateText declares
// it), which SelectAll reads by index 0 to 2.
const char* const kSelectAll = "SELECT * FROM BalanceProtocolPerformanceTypes";
const char* const kInsert = "INSERT INTO BalanceProtocolPerformanceTypes (ID, Name, Instructions) VALUES (?, ?, ?)";
const char* const kUpdate =
    "UPDATE BalanceProtocolPerformanceTypes SET ID = ?, Name = ?, Instructions = ? WHERE ID = ?";
const char* const kDelete = "DELETE FROM BalanceProtocolPerformanceTypes WHERE ID = ?";
} // namespace

CQelBPerformanceTypeDataCtrl::CQelBPerformanceTypeDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelCreateWhenMissing(database, QelTable::BalanceProtocolPerformanceTypes, kCreateText);
}

bool CQelBPerformanceTypeDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelBPerformanceTypeDataCtrl::SelectAll(CQelPerformanceTypeCache& types)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectAll))
        return false;
    while (st.Step() == SQLITE_ROW) {
        CQelBPerformanceType t;  // every row starts from a new record
        t.SetID(st.ColumnInt(0));
        t.SetName(st.ColumnText8(1).c_str());
        t.SetInstructions(st.ColumnText8(2).c_str());
        // Assigning by ID replaces an existing map entry in place, so pointers into the map stay
        // valid.
        types[t.GetID()] = t;
    }
    return true;
}

bool CQelBPerformanceTypeDataCtrl::Insert(CQelBPerformanceType& type)
{
    // The helper picks the new ID and passes it in here, so the record's own ID is never what gets
    // stored.
    const auto bind = [&](QelStatement& st, int newID) {
        return st.BindInt(1, newID) && st.BindText8(2, type.GetName()) && st.BindText8(3, type.GetInstructions());
    };
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::BalanceProtocolPerformanceTypes, kInsert, bind);
    // Zero is the helper's failure answer; the record then keeps its old ID.
    if (id == 0)
        return false;
    type.SetID(id);
    return true;
}

bool CQelBPerformanceTypeDataCtrl::Delete(CQelBPerformanceType& type)
{
    return QelDeleteByID(GetDatabase(), kDelete, type.GetID());
}

bool CQelBPerformanceTypeDataCtrl::Update(CQelBPerformanceType& type)
{
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        return st.BindInt(1, type.GetID()) && st.BindText8(2, type.GetName())
            && st.BindText8(3, type.GetInstructions()) && st.BindInt(4, type.GetID());
    });
}
