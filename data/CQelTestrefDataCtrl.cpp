/*
 * Stores and reads TestReferences rows, each naming a program and a table that holds person rows.
 * Insert goes through QelInsertWithNewID, so the record gets its identifier and creation time only
 * after the commit. SelectAll steps one prepared statement and copies each row into a new record.
 * FindTable checks a name against sqlite_master; HasPersonRows and RemoveMissingTables both rely
 * on that check before they use or prune a stored table name.
 */
#include "data/CQelTestrefDataCtrl.h"

#include "data/CaQelDataCtrl.h"
#include "data/QelDateTime.h"
#include "data/QelStatement.h"

#include <sqlite3.h>

namespace {
const char* const kInsert = "INSERT INTO TestReferences (ID, Created, Software, TableName) values (?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM TestReferences WHERE ID = ?";
const char* const kSelectAll = "SELECT * FROM TestReferences";
const char* const kFindTable = "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE";
} // namespace

CQelTestrefDataCtrl::CQelTestrefDataCtrl(CaQelDatabase* database) : m_database(database)
{
    // The answer is ignored, so a failed check or create is not reported from here.
    QelCreateWhenMissing(database, QelTable::TestReferences, kCreateText);
}

bool CQelTestrefDataCtrl::CreateTable()
{
    return QelRunCreate(m_database, kCreateText);
}

bool CQelTestrefDataCtrl::Insert(CQelTestref& ref)
{
    double created = 0.0;
    const int id = QelInsertWithNewID(m_database, QelTable::TestReferences, kInsert, [&](QelStatement& st, int newID) {
        // A record whose Created is 0.0 is stamped with the current time; any other value is kept
        // as given.
        created = ref.GetCreated() == 0.0 ? QelNow() : ref.GetCreated();
        return st.BindInt(1, newID) && st.BindDouble(2, created) && st.BindText8(3, ref.GetSoftware())
            && st.BindText8(4, ref.GetTableName());
    });
    // 0 means the transaction was not committed (lock, prepare, identifier, bind, step or commit
    // failed), and the record is left untouched.
    if (id == 0)
        return false;
    ref.SetID(id);
    ref.SetCreated(created);
    return true;
}

bool CQelTestrefDataCtrl::Delete(CQelTestref& ref)
{
    return QelDeleteByID(m_database, kDelete, ref.GetID());
}

bool CQelTestrefDataCtrl::SelectAll(std::list<CQelTestref>& refs)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(m_database), kSelectAll))
        return false;
    while (st.Step() == SQLITE_ROW) {
        CQelTestref ref;
        ref.SetID(st.ColumnInt(0));
        ref.SetCreated(st.ColumnDouble(1));
        ref.SetSoftware(st.ColumnText8(2).c_str());
        ref.SetTableName(st.ColumnText8(3).c_str());
        refs.push_back(ref);
    }
    return true;
}

bool CQelTestrefDataCtrl::HasPersonRows(CQelTestref& ref, const CQelPerson* person)
{
    if (!person)
        return false;
    sqlite3* db = QelHandle(m_database);
    // The table's name as the file's schema spells it; a name that is no table ends here.
    std::string table;
    // Both 1 (none) and -1 (check failed) answer false. The empty and NUL tests apply to the
    // schema's spelling, because that text is what goes into the query.
    if (FindTable(ref.GetTableName(), table) != 0 || table.empty() || table.find('\0') != std::string::npos)
        return false;

    QelStatement st;
    // Only the quoted schema name is built into the text; the person goes in as a bound value. A
    // table without a PersonID column fails here at prepare.
    if (!st.Prepare(db, "SELECT * FROM " + QelQuotedIdentifier(table) + " WHERE PersonID = ?"))
        return false;
    if (!st.BindInt(1, person->GetID()))
        return false;
    // One step is enough: any first row means the person has rows there.
    return st.Step() == SQLITE_ROW;
}

int CQelTestrefDataCtrl::FindTable(const std::string& name, std::string& schemaName)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return 1;
    QelStatement find;
    if (!find.Prepare(QelHandle(m_database), kFindTable) || !find.BindText8(1, name))
        return -1;
    const int rc = find.Step();
    if (rc == SQLITE_ROW) {
        schemaName = find.ColumnText8(0);
        return 0;
    }
    // SQLITE_DONE means no matching table; any other code, such as busy, is -1.
    return rc == SQLITE_DONE ? 1 : -1;
}

bool CQelTestrefDataCtrl::RemoveMissingTables(std::list<CQelTestref>& refs)
{
    std::list<CQelTestref> kept;
    for (CQelTestref& ref : refs) {
        std::string table;
        const int exists = FindTable(ref.GetTableName(), table);
        // Only a definite 'none' (1) deletes the row. A failed check (-1) neither keeps the
        // reference in the list nor deletes its row, so a later run can check it again.
        if (exists == 0)
            kept.push_back(ref);
        else if (exists == 1)
            Delete(ref);
    }
    refs.swap(kept);
    return true;
}
