/*
 * Reads and writes SoftwareVersion rows keyed by program name. Names and versions are bound as
 * 8-bit texts, and times come from QelNow. Select reads column 1 of SELECT *, so it depends on
 * Version being the second column in kCreateText.
 */
#include "data/CQelVersionDataCtrl.h"

#include "data/CaQelDataCtrl.h"
#include "data/QelDateTime.h"

#include <sqlite3.h>

namespace {
const char* const kSelect = "SELECT * FROM SoftwareVersion WHERE Software = ?";
const char* const kInsert = "INSERT INTO SoftwareVersion (Software, Version, Created, LastChange) values (?, ?, ?, ?)";
const char* const kUpdate = "UPDATE SoftwareVersion SET Version = ?, LastChange = ? WHERE Software = ?";
} // namespace

CQelVersionDataCtrl::CQelVersionDataCtrl(CaQelDatabase* database) : m_database(database)
{
    QelCreateWhenMissing(database, QelTable::SoftwareVersion, kCreateText);
}

bool CQelVersionDataCtrl::CreateTable()
{
    return QelRunCreate(m_database, kCreateText);
}

bool CQelVersionDataCtrl::Select(const std::string& software, std::string& version)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(m_database), kSelect) || !st.BindText8(1, software))
        return false;
    // Each row overwrites version. A step that is not a row, whether done or an error, ends the
    // loop.
    while (st.Step() == SQLITE_ROW)
        version = st.ColumnText8(1);
    return true;
}

bool CQelVersionDataCtrl::Insert(const std::string& software, const std::string& version)
{
    return QelRunWrite(m_database, kInsert, [&](QelStatement& st) {
        // The time is taken once, so a new row's Created and LastChange are equal.
        const double now = QelNow();
        return st.BindText8(1, software) && st.BindText8(2, version) && st.BindDouble(3, now) && st.BindDouble(4, now);
    });
}

bool CQelVersionDataCtrl::Update(const std::string& software, const std::string& version)
{
    return QelRunWrite(m_database, kUpdate, [&](QelStatement& st) {
        // Created is not touched; only Version and LastChange change.
        return st.BindText8(1, version) && st.BindDouble(2, QelNow()) && st.BindText8(3, software);
    });
}
