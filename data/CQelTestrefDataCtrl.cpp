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
        created = ref.GetCreated() == 0.0 ? QelNow() : ref.GetCreated();
        return st.BindInt(1, newID) && st.BindDouble(2, created) && st.BindText8(3, ref.GetSoftware())
            && st.BindText8(4, ref.GetTableName());
    });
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
    const std::string wanted = ref.GetTableName();
    if (wanted.empty() || wanted.find('\0') != std::string::npos)
        return false;

    // The table's name as the file's schema spells it; a name that is no table ends here.
    std::string table;
    {
        QelStatement find;
        if (!find.Prepare(db, kFindTable) || !find.BindText8(1, wanted) || find.Step() != SQLITE_ROW)
            return false;
        table = find.ColumnText8(0);
    }
    if (table.empty() || table.find('\0') != std::string::npos)
        return false;

    QelStatement st;
    if (!st.Prepare(db, "SELECT * FROM " + QelQuotedIdentifier(table) + " WHERE PersonID = ?"))
        return false;
    if (!st.BindInt(1, person->GetID()))
        return false;
    return st.Step() == SQLITE_ROW;
}

bool CQelTestrefDataCtrl::RemoveMissingTables(std::list<CQelTestref>& refs)
{
    std::list<CQelTestref> kept;
    for (CQelTestref& ref : refs) {
        const std::string name = ref.GetTableName();
        const int exists = m_database ? m_database->TableExists(name.c_str()) : -1;
        if (exists == 0)
            kept.push_back(ref);
        else if (exists == 1)
            Delete(ref);
    }
    refs.swap(kept);
    return true;
}
