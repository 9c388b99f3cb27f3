/*
 * Implements the test database on the SQLite C API. Open drops any earlier connection and installs
 * a busy handler bounded by the retry limit, and every query method checks for an open connection
 * first, so calls before Open or after Close fail with their error value. The change counter is a
 * counter_table row that per-table temporary triggers raise after each insert, update or delete;
 * GetChangeCounter reads it back.
 */
#include "tests/support/PlainTestDatabase.h"

#include <sqlite3.h>

namespace testsupport {

PlainTestDatabase::PlainTestDatabase() : CaQelDatabase("Qel Database v.3.0") {}

PlainTestDatabase::~PlainTestDatabase()
{
    Close();
}

bool PlainTestDatabase::Open(const char* path)
{
    Close();
    m_fileName = path ? path : "";
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed here;
    // m_db stays null from the Close above.
    if (sqlite3_open_v2(m_fileName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    // The handler gets this object so it reads m_busyLimit at every retry.
    sqlite3_busy_handler(m_db, &PlainTestDatabase::busyHandler, this);
    return true;
}

void PlainTestDatabase::Close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int PlainTestDatabase::busyHandler(void* self, int count)
{
    // SQLite passes the number of earlier retries: with a limit of 3, counts 0, 1 and 2 retry at
    // once and count 3 fails as busy.
    return count < static_cast<PlainTestDatabase*>(self)->m_busyLimit ? 1 : 0;
}

bool PlainTestDatabase::exec(const std::string& sql)
{
    return m_db && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

int PlainTestDatabase::TableExists(const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    // Returns -1 on any error, 0 when the table exists and 1 when it does not;
    // InstallChangeCounter tests for 1.
    if (!m_db || sqlite3_prepare_v2(m_db, "select * from sqlite_master where type='table' and name=?", -1, &stmt, nullptr)
            != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    if (sqlite3_bind_text(stmt, 1, table ? table : "", -1, SQLITE_TRANSIENT) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW ? 0 : 1;
}

int PlainTestDatabase::GetNextID(const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    // Table names cannot be bound as parameters, so the name goes into the text as given.
    const std::string sql = std::string("SELECT MAX(ID) AS NEXTID FROM ") + table;
    if (!m_db || sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return 0;
    }
    // MAX over an empty table yields one NULL row, read as 0, so an empty table gives 1 and IDs 1
    // to 5 give 6; 0 means the query failed.
    int id = -1;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        id = sqlite3_column_int(stmt, 0) + 1;
    sqlite3_finalize(stmt);
    return id;
}

int PlainTestDatabase::InstallChangeCounter(const char* table)
{
    // counter_table gets its zero row only when the check reports it absent; an error from the
    // check falls through to the triggers.
    if (TableExists("counter_table") == 1
        && !exec("CREATE TABLE counter_table(n INTEGER);INSERT INTO counter_table VALUES(0);"))
        return -1;
    const std::string t = table ? table : "";
    for (const char* op : {"insert", "update", "delete"}) {
        std::string upper = op;
        // Shifts each lowercase ASCII letter up, so "update" becomes "UPDATE".
        for (char& c : upper)
            c = static_cast<char>(c - 'a' + 'A');
        // TEMP triggers belong to this connection only, so reopening drops them while
        // counter_table stays; for table T the first one is named T_counter_trigger_insert.
        const std::string sql = "CREATE TEMP TRIGGER " + t + "_counter_trigger_" + op + " AFTER " + upper + " ON " + t
            + " FOR EACH ROW BEGIN UPDATE counter_table SET n = n + 1; END;";
        if (!exec(sql))
            return -1;
    }
    return 0;
}

bool PlainTestDatabase::GetChangeCounter(int& n)
{
    sqlite3_stmt* stmt = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, "SELECT * FROM counter_table", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    // n ends as the last row read, 0 for an empty table.
    n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return true;
}

bool PlainTestDatabase::BeginTransaction() { return exec("BEGIN TRANSACTION;"); }
bool PlainTestDatabase::Commit() { return exec("COMMIT;"); }
bool PlainTestDatabase::Rollback() { return exec("ROLLBACK;"); }

bool PlainTestDatabase::CheckReadable()
{
    // exec runs the query to completion and discards its rows, so a file SQLite cannot read as a
    // database returns false.
    return exec("select * from sqlite_master;");
}

} // namespace testsupport
