/*
 * Runs the top-10 query through the data manager; success clears the stored error, and a failure
 * stores the SQLite engine's own message for the open handle, or "no database" when no handle can
 * be reached.
 */
#include "training/TopListSource.h"

#include "data/CQelBDataManager.h"
#include "data/CaQelDatabase.h"

#include <sqlite3.h>

bool DataManagerTopList::RunTrainingQuery(const CQelTopTenQuery& query, std::list<CQelTraining>& list,
                                          QStringList& names)
{
    if (m_manager.RunTrainingQuery(query, list, names)) {
        m_error.clear();
        return true;
    }
    CaQelDatabase* database = m_manager.GetDatabase();
    sqlite3* handle = database ? database->GetHandle() : nullptr;
    m_error = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("no database");
    return false;
}
