/*
 * Implements the controllers' shared helpers on the engine's C interface: the handle lookup, table
 * creation and set-up, reported prepares, deletes by identifier, identifier drawing and two
 * transaction guards. Both guards use sqlite3_get_autocommit to tell whether a transaction is
 * already open. Each one begins, commits or rolls back only a transaction it began itself, and
 * m_owned records that.
 */
#include "data/CaQelDataCtrl.h"

#include "data/DataErrorReporter.h"

#include <sqlite3.h>

sqlite3* QelHandle(CaQelDatabase* database)
{
    return database ? database->GetHandle() : nullptr;
}

bool QelRunCreate(CaQelDatabase* database, const char* createText)
{
    sqlite3* db = QelHandle(database);
    if (!db)
        return false;
    char* error = nullptr;
    const int rc = sqlite3_exec(db, createText, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine's error text is released unread.
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool QelCreateWhenMissing(CaQelDatabase* database, QelTable table, const char* createText)
{
    if (!database)
        return false;
    // Only 1 (missing) leads to a create. Both 0 (exists) and -1 (check failed) answer false, so
    // QelSetUpWatchedTable installs the counter in either case.
    if (database->TableExists(QelTableName(table)) != 1)
        return false;
    return QelRunCreate(database, createText);
}

void QelSetUpWatchedTable(CaQelDatabase* database, QelTable table, const char* createText)
{
    if (!database)
        return;
    if (!QelCreateWhenMissing(database, table, createText))
        database->InstallChangeCounter(QelTableName(table));
}

bool QelPrepareReported(QelStatement& statement, CaQelDatabase* database, const char* text)
{
    if (statement.Prepare(QelHandle(database), text))
        return true;
    ReportDataError(statement.ErrorText());
    statement.Finalize();
    return false;
}

bool QelDeleteByID(CaQelDatabase* database, const char* deleteText, int id)
{
    return QelRunWrite(database, deleteText, [id](QelStatement& st) { return st.BindInt(1, id); });
}

int QelNextID(CaQelDatabase* database, QelTable table)
{
    if (!database)
        return 0;
    const int id = database->GetNextID(QelTableName(table));
    // Zero or negative answers (the interface default is 0) become 0, the one failure value that
    // callers test.
    return id > 0 ? id : 0;
}

QelReadTransaction::QelReadTransaction(CaQelDatabase* database) : m_db(QelHandle(database))
{
    // A transaction is begun only in autocommit mode, that is, when none is open. Inside the
    // caller's transaction m_owned stays false, and the destructor does nothing.
    if (m_db && sqlite3_get_autocommit(m_db))
        m_owned = sqlite3_exec(m_db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

QelReadTransaction::~QelReadTransaction()
{
    // There is nothing to end when this guard began nothing, or when the transaction is already
    // over (autocommit is back).
    if (!m_owned || sqlite3_get_autocommit(m_db))
        return;
    // A refused COMMIT that leaves the transaction open is rolled back, so the connection does not
    // stay inside it.
    if (sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

QelImmediateTransaction::QelImmediateTransaction(CaQelDatabase* database) : m_db(QelHandle(database))
{
    if (!m_db)
        return;
    if (!sqlite3_get_autocommit(m_db)) {
        m_active = true;  // inside the caller's transaction
        return;
    }
    // When BEGIN IMMEDIATE fails, for example because another connection holds the write lock,
    // m_active stays false and inserts give up.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_active = true;
        m_owned = true;
    }
}

QelImmediateTransaction::~QelImmediateTransaction()
{
    // This is reached when Commit was never called; Commit clears m_owned itself.
    if (m_owned && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool QelImmediateTransaction::Commit()
{
    if (!m_active)
        return false;
    // Inside the caller's transaction nothing is committed here; ending it is the caller's job.
    if (!m_owned)
        return true;
    // m_owned is cleared before COMMIT, so the destructor never acts again, whatever this call
    // answers.
    m_owned = false;
    if (sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // A commit refused (for example busy) leaves the transaction open: give it up.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
}
