/*
 * Reads and writes protocol performances in BalanceProtocolPerformances, where a row is found by
 * its protocol ID and execute number rather than by a key of its own. SelectByProtocol builds
 * records from rows, tying each to its protocol and to an entry of the performance-type cache, and
 * the write methods bind those same two IDs through the record's pointers.
 */
#include "data/CQelBPerformanceDataCtrl.h"

#include <sqlite3.h>

namespace {
const char* const kSelectByProtocol = "SELECT * FROM BalanceProtocolPerformances WHERE ProtocolID = ?";
const char* const kInsert =
    "INSERT INTO BalanceProtocolPerformances (ProtocolID, PerformanceTypeID, ExecuteNumber, Name, Instructions) "
    "VALUES (?, ?, ?, ?, ?)";
const char* const kUpdate =
    "UPDATE BalanceProtocolPerformances SET ProtocolID = ?,  PerformanceTypeID = ?, ExecuteNumber = ?, Name = ?, "
    "Instructions = ? WHERE ProtocolID = ? AND ExecuteNumber = ?";
const char* const kDelete = "DELETE FROM BalanceProtocolPerformances WHERE ProtocolID = ? AND ExecuteNumber = ?";

// Insert and Update read both IDs through these pointers, so a record missing either is refused;
// Delete needs only the protocol.
bool complete(const CQelBPerformance& p)
{
    return p.GetProtocol() && p.GetType();
}
} // namespace

CQelBPerformanceDataCtrl::CQelBPerformanceDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelCreateWhenMissing(database, QelTable::BalanceProtocolPerformances, kCreateText);
}

bool CQelBPerformanceDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelBPerformanceDataCtrl::SelectByProtocol(CQelBProtocol* protocol, CQelPerformanceTypeCache& types)
{
    if (!protocol)
        return false;
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectByProtocol) || !st.BindInt(1, protocol->GetID()))
        return false;
    while (st.Step() == SQLITE_ROW) {
        CQelBPerformance p(protocol);  // every row starts from a new record
        const int typeID = st.ColumnInt(1);
        // try_emplace leaves existing entries alone, and std::map nodes do not move when others
        // are added, so the pointer stored below stays valid as later rows add types; with types 1
        // and 2 cached, a row naming 7 adds an entry for 7.
        auto [entry, added] = types.try_emplace(typeID);
        if (added)
            // The default entry keeps the ID it stands for: with ID 0, writing the performance back would
            // point its row at type 0 and lose the type the other program meant.
            entry->second.SetID(typeID);
        p.SetType(&entry->second);
        p.SetExecuteNumber(st.ColumnInt(2));
        p.SetName(st.ColumnText16(3));
        p.SetInstructions(st.ColumnText16(4));
        protocol->AddPerformance(p);
    }
    return true;
}

bool CQelBPerformanceDataCtrl::Insert(CQelBPerformance& performance)
{
    if (!complete(performance))
        return false;
    return QelRunWrite(GetDatabase(), kInsert, [&](QelStatement& st) {
        return st.BindInt(1, performance.GetProtocol()->GetID()) && st.BindInt(2, performance.GetType()->GetID())
            && st.BindInt(3, performance.GetExecuteNumber()) && st.BindText16(4, performance.GetName())
            && st.BindText16(5, performance.GetInstructions());
    });
}

bool CQelBPerformanceDataCtrl::Delete(CQelBPerformance& performance)
{
    if (!performance.GetProtocol())
        return false;
    return QelRunWrite(GetDatabase(), kDelete, [&](QelStatement& st) {
        return st.BindInt(1, performance.GetProtocol()->GetID()) && st.BindInt(2, performance.GetExecuteNumber());
    });
}

bool CQelBPerformanceDataCtrl::Update(CQelBPerformance& performance)
{
    if (!complete(performance))
        return false;
    // The same protocol ID and execute number go both into SET and into WHERE, so the matched row
    // keeps its key and only its type, name and instructions change.
    const int protocolID = performance.GetProtocol()->GetID();
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        return st.BindInt(1, protocolID) && st.BindInt(2, performance.GetType()->GetID())
            && st.BindInt(3, performance.GetExecuteNumber()) && st.BindText16(4, performance.GetName())
            && st.BindText16(5, performance.GetInstructions()) && st.BindInt(6, protocolID)
            && st.BindInt(7, performance.GetExecuteNumber());
    });
}
