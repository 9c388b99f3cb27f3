/*
 * Maps protocol records to BalanceProtocols rows. SelectAll rebuilds each cached protocol from
 * SELECT * by column index, and Insert and Update share bindColumns, so both statements write the
 * nine columns in the same order. Texts use the 16-bit bind and column calls, and Created is a
 * double.
 */
#include "data/CQelBProtocolDataCtrl.h"

#include "data/QelDateTime.h"

#include <sqlite3.h>

namespace {
const char* const kSelectAll = "SELECT * FROM BalanceProtocols";
const char* const kInsert =
    "INSERT INTO BalanceProtocols (ID, Name, Description, SampleFrequency, MeasureTime, AverageFactor, Author, "
    "Created, HasBPerfs) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kUpdate =
    "UPDATE BalanceProtocols SET ID = ?, Name = ?, Description = ?, SampleFrequency = ?, MeasureTime = ?, "
    "AverageFactor = ?, Author = ?, Created = ?, HasBPerfs = ? WHERE ID = ?";
const char* const kDelete = "DELETE FROM BalanceProtocols WHERE ID = ?";

// Parameters 1 to 9 of the insert and the update, in the column order of the table.
bool bindColumns(QelStatement& st, const CQelBProtocol& p, int id, double created)
{
    // HasBPerfs is stored as 0 or 1; reading back treats any nonzero value as true.
    return st.BindInt(1, id) && st.BindText16(2, p.GetName()) && st.BindText16(3, p.GetDescription())
        && st.BindInt(4, p.GetSampleFrequency()) && st.BindInt(5, p.GetMeasureTime())
        && st.BindInt(6, p.GetAverageFactor()) && st.BindText16(7, p.GetAuthor()) && st.BindDouble(8, created)
        && st.BindInt(9, p.GetHasBPerfs() ? 1 : 0);
}
} // namespace

CQelBProtocolDataCtrl::CQelBProtocolDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelSetUpWatchedTable(database, QelTable::BalanceProtocols, kCreateText);
}

bool CQelBProtocolDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelBProtocolDataCtrl::SelectAll(CQelProtocolCache& protocols)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectAll))
        return false;
    while (st.Step() == SQLITE_ROW) {
        CQelBProtocol p;  // every row starts from the record's defaults
        p.SetID(st.ColumnInt(0));
        p.SetName(st.ColumnText16(1));
        p.SetDescription(st.ColumnText16(2));
        p.SetSampleFrequency(st.ColumnInt(3));
        p.SetMeasureTime(st.ColumnInt(4));
        p.SetAverageFactor(st.ColumnInt(5));
        p.SetAuthor(st.ColumnText16(6));
        p.SetCreated(st.ColumnDouble(7));
        p.SetHasBPerfs(st.ColumnInt(8) != 0);
        // Assigning over an existing entry goes through CopyFrom, which clears that entry's
        // performances: p has none, so reading the table again drops the performance list of a
        // protocol that was already cached.
        protocols[p.GetID()] = p;
    }
    return true;
}

bool CQelBProtocolDataCtrl::Insert(CQelBProtocol& protocol)
{
    double now = 0.0;
    const auto bind = [&](QelStatement& st, int newID) {
        // The time is taken inside the bind, once the helper has chosen the ID, and kept in now so
        // that the record receives exactly the value that was stored.
        now = QelNow();
        return bindColumns(st, protocol, newID, now);
    };
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::BalanceProtocols, kInsert, bind);
    if (id == 0)
        return false;
    protocol.SetID(id);
    protocol.SetCreated(now);
    return true;
}

bool CQelBProtocolDataCtrl::Delete(CQelBProtocol& protocol)
{
    return QelDeleteByID(GetDatabase(), kDelete, protocol.GetID());
}

bool CQelBProtocolDataCtrl::Update(CQelBProtocol& protocol)
{
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        // Parameter 10 is the WHERE ID and equals parameter 1, so an update never changes a row's
        // ID.
        return bindColumns(st, protocol, protocol.GetID(), protocol.GetCreated()) && st.BindInt(10, protocol.GetID());
    });
}
