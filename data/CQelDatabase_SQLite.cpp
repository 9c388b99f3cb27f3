#include "data/CQelDatabase_SQLite.h"

#include "data/DataErrorReporter.h"
#include "port/PathMapper.h"

#include "data/CipherVfs.h"
#include "data/QelStatement.h"
#include "port/Clock.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Used from the main thread only; atomic so that a stray use from elsewhere is no data race.
std::atomic<int> g_localChangeCount{0};

constexpr const char* kWatchedTables[] = {"Groups", "Persons", "BalanceProtocols", "BalanceTests",
                                          "BalanceTrainings"};
// Where the token leads when the variable gives no usable folder: a folder that never exists.

int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Whether the file begins with the engine's plain file header, "SQLite format 3" and its zero. Page 1 of an
// enciphered file is enciphered whole, so its first 16 bytes are this header only by a chance of 2^-128.
bool BeginsWithPlainHeader(const std::string& path)
{
    static constexpr char kPlainHeader[16] = "SQLite format 3";
    char head[sizeof kPlainHeader];
    std::ifstream file(path, std::ios::binary);
    return file.read(head, sizeof head) && std::memcmp(head, kPlainHeader, sizeof head) == 0;
}

} // namespace

CQelDatabase_SQLite::CQelDatabase_SQLite(const char* connectionName)
    : CaQelDatabase(connectionName), m_clock(&port::systemClock())
{
}

CQelDatabase_SQLite::~CQelDatabase_SQLite()
{
    DropChangeCounter();
    Close();
    if (m_handle) {
        // Statements still open: the engine closes the connection once they are finalised.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
    wipeKey();
}

void CQelDatabase_SQLite::wipeKey()
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
    m_key.clear();
    m_hasKeyBytes = false;
}

void CQelDatabase_SQLite::SetErrorReporter(ErrorReporter reporter)
{
    m_reporter = std::move(reporter);
}

void CQelDatabase_SQLite::reportError(const std::string& text)
{
    if (m_reporter)
        m_reporter(text);
    else
        ReportDataError(QString::fromUtf8(text.c_str()));
}

int CQelDatabase_SQLite::LocalChangeCount()
{
    return g_localChangeCount;
}

std::string CQelDatabase_SQLite::ExpandPath(const std::string& path)
{
    // Windows path strings of the settings ("%ALLUSERSPROFILE%\...", "c:\Program Files\...", shares)
    // become local paths; an unset profile folder leads to a folder that does not exist.
    if (path.empty())
        return path;
    return port::PathMapper::instance().map(QString::fromUtf8(path.c_str())).toUtf8().toStdString();
}

bool CQelDatabase_SQLite::Open(const char* path)
{
    g_localChangeCount = 0;
    Close();
    if (m_handle) {
        // The old connection still has statements open: it cannot be replaced.
        reportError("The database cannot be reopened while statements are open.");
        return false;
    }
    m_readState = ReadState::Missing;
    m_fileName = ExpandPath(path ? path : "");
    if (m_fileName.empty())
        return false;

    const bool keyed = m_hasKeyBytes && !m_key.empty();
    int rc = kelvo::cipher::OpenDatabase(m_fileName.c_str(), &m_handle, keyed ? m_key.data() : nullptr,
                                         keyed ? static_cast<int>(m_key.size()) : 0);
    if (rc != SQLITE_OK) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
        return false;
    }
    sqlite3_update_hook(m_handle, &CQelDatabase_SQLite::UpdateHookCallback, this);
    sqlite3_busy_handler(m_handle, &CQelDatabase_SQLite::BusyHandlerCallback, this);
    // No plain page in a temporary file; new files get the page size of the sibling programs. A file that
    // holds pages keeps its own size: a page size set on it would take effect at its next VACUUM.
    exec(m_handle, "PRAGMA temp_store=MEMORY;");
    if (IsEmptyFile())
        exec(m_handle, "PRAGMA page_size=1024;");
    IsUnchanged();
    return true;
}

bool CQelDatabase_SQLite::IsEmptyFile()
{
    // A file that cannot be read (wrong key, not a database) is not known to be empty either.
    sqlite3_stmt* stmt = nullptr;
    bool empty = false;
    if (sqlite3_prepare_v2(m_handle, "PRAGMA page_count;", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        empty = sqlite3_column_int64(stmt, 0) == 0;
    sqlite3_finalize(stmt);
    return empty;
}

void CQelDatabase_SQLite::Close()
{
    if (!m_handle)
        return;
    if (sqlite3_close(m_handle) == SQLITE_BUSY) {
        m_clock->sleepMs(1);
        return;
    }
    m_handle = nullptr;
}

const char* CQelDatabase_SQLite::GetFileName()
{
    return m_fileName.c_str();
}

sqlite3* CQelDatabase_SQLite::GetHandle()
{
    return m_handle;
}

int CQelDatabase_SQLite::TableExists(const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_handle, "select * from sqlite_master where type='table' and name=?", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    if (sqlite3_bind_text(stmt, 1, table ? table : "", -1, SQLITE_STATIC) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    const int result = sqlite3_step(stmt) == SQLITE_ROW ? 0 : 1;
    sqlite3_finalize(stmt);
    return result;
}

int CQelDatabase_SQLite::GetNextID(const char* table)
{
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT MAX(ID) AS NEXTID FROM ") + QelQuotedIdentifier(table ? table : "");
    if (sqlite3_prepare_v2(m_handle, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return 0;
    }
    int result = -1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // IDs are 32-bit: after the largest one (or a wider value another program stored) there is no next.
        const sqlite3_int64 largest = sqlite3_column_int64(stmt, 0);
        result = largest >= INT_MIN && largest < INT_MAX ? static_cast<int>(largest + 1) : 0;
    }
    sqlite3_finalize(stmt);
    return result;
}

int CQelDatabase_SQLite::InstallChangeCounter(const char* table)
{
    if (!m_handle || !table)
        return -1;
    if (TableExists("counter_table") == 1 &&
        exec(m_handle, "CREATE TABLE counter_table(n INTEGER);INSERT INTO counter_table VALUES(0);") != SQLITE_OK)
        return -1;
    const std::string t = table;
    for (const char* op : {"insert", "update", "delete"}) {
        std::string upper = op;
        for (char& ch : upper)
            ch = static_cast<char>(ch - 'a' + 'A');
        const std::string sql = "CREATE TEMP TRIGGER " + QelQuotedIdentifier(t + "_counter_trigger_" + op) +
                                " AFTER " + upper + " ON " + QelQuotedIdentifier(table) +
                                " FOR EACH ROW BEGIN UPDATE counter_table SET n = n + 1; END;";
        if (exec(m_handle, sql) != SQLITE_OK)
            return -1;
    }
    return 0;
}

int CQelDatabase_SQLite::DropChangeCounter()
{
    // counter_table stays in the file for the other programs; the triggers end with the connection.
    return -1;
}

bool CQelDatabase_SQLite::GetChangeCounter(int& n)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_handle, "SELECT * FROM counter_table", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int value = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return false; // busy or unreadable: no value to compare
    n = value;
    return true;
}

bool CQelDatabase_SQLite::IsUnchanged()
{
    int n = 0;
    if (!GetChangeCounter(n))
        return true; // nothing counts changes that could be compared
    if (n == g_localChangeCount)
        return true;
    g_localChangeCount = n;
    return false;
}

const char* CQelDatabase_SQLite::GetVersion()
{
    return m_handle ? sqlite3_libversion() : nullptr;
}

bool CQelDatabase_SQLite::IntegrityCheck(std::string& report)
{
    if (!m_handle)
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_handle, "PRAGMA integrity_check;", -1, &stmt, nullptr) != SQLITE_OK) {
        reportError(sqlite3_errmsg(m_handle));
        sqlite3_finalize(stmt);
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        report += text ? reinterpret_cast<const char*>(text) : "";
        report += "\n";
    }
    sqlite3_finalize(stmt);
    return true;
}

bool CQelDatabase_SQLite::Vacuum()
{
    return m_handle && exec(m_handle, "VACUUM;") == SQLITE_OK;
}

char* CQelDatabase_SQLite::GetUserVersion()
{
    if (!m_handle)
        return nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_handle, "PRAGMA user_version;", -1, &stmt, nullptr) != SQLITE_OK) {
        reportError(sqlite3_errmsg(m_handle));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    char* result = nullptr;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        const std::size_t length = text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
        result = new char[length + 1];
        if (length)
            std::memcpy(result, text, length);
        result[length] = 0;
    }
    sqlite3_finalize(stmt);
    return result;
}

bool CQelDatabase_SQLite::Attach(const char* file, const char* alias)
{
    if (!m_handle || !file || !alias)
        return false;
    return kelvo::cipher::Attach(m_handle, file, alias, nullptr, -1) == SQLITE_OK;
}

bool CQelDatabase_SQLite::Detach(const char* alias)
{
    if (!m_handle || !alias)
        return false;
    return exec(m_handle, "DETACH DATABASE " + QelQuotedIdentifier(alias) + ";") == SQLITE_OK;
}

bool CQelDatabase_SQLite::BeginTransaction()
{
    return m_handle && exec(m_handle, "BEGIN TRANSACTION;") == SQLITE_OK;
}

bool CQelDatabase_SQLite::Commit()
{
    return m_handle && exec(m_handle, "COMMIT;") == SQLITE_OK;
}

bool CQelDatabase_SQLite::Rollback()
{
    return m_handle && exec(m_handle, "ROLLBACK;") == SQLITE_OK;
}

bool CQelDatabase_SQLite::ClearKey()
{
    wipeKey();
    return true;
}

bool CQelDatabase_SQLite::SetKey(const unsigned char* key, int length)
{
    if (!key)
        return true;
    wipeKey();
    if (length > 0)
        m_key.assign(key, key + length);
    m_hasKeyBytes = true;
    return true;
}

bool CQelDatabase_SQLite::ReKey(const unsigned char* key, int length)
{
    if (!m_handle)
        return false;
    if (kelvo::cipher::Rekey(m_handle, key, key ? length : 0) != SQLITE_OK)
        return false;
    if (key) {
        SetKey(key, length);
    } else {
        wipeKey();
    }
    return true;
}

unsigned char* CQelDatabase_SQLite::GetKey()
{
    if (!m_hasKeyBytes)
        return nullptr;
    auto* copy = new unsigned char[m_key.size() + 1];
    if (!m_key.empty())
        std::memcpy(copy, m_key.data(), m_key.size());
    copy[m_key.size()] = 0;
    return copy;
}

bool CQelDatabase_SQLite::HasKey()
{
    return m_hasKeyBytes && !m_key.empty();
}

bool CQelDatabase_SQLite::CheckReadable()
{
    if (!m_handle) {
        m_readState = ReadState::Missing;
        return false;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(m_handle, "select * from sqlite_master;", nullptr, nullptr, &error);
    sqlite3_free(error);
    switch (rc & 0xFF) {
    case SQLITE_OK: m_readState = ReadState::Readable; break;
    case SQLITE_NOTADB:
        // "Not a database": pages that do not decipher under the key held (or under none), or a plain file
        // whose header is damaged. Read without a key, a file that begins with the plain header is plain, so
        // no key can read it: it is damaged.
        m_readState = !kelvo::cipher::IsEncrypted(m_handle) && BeginsWithPlainHeader(m_fileName) ? ReadState::Corrupt
                                                                                                  : ReadState::WrongKey;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: m_readState = ReadState::Busy; break;
    case SQLITE_CANTOPEN: m_readState = ReadState::Missing; break;
    case SQLITE_CORRUPT: m_readState = ReadState::Corrupt; break;
    default: m_readState = ReadState::Failed; break;
    }
    return rc == SQLITE_OK;
}

void CQelDatabase_SQLite::UpdateHookCallback(void*, int, const char*, const char* table, long long)
{
    if (!table)
        return;
    for (const char* watched : kWatchedTables)
        if (std::strcmp(table, watched) == 0) {
            ++g_localChangeCount;
            return;
        }
}

int CQelDatabase_SQLite::BusyHandlerCallback(void* self, int count)
{
    auto* db = static_cast<CQelDatabase_SQLite*>(self);
    if (count > db->m_busyLimit)
        return 0;
    db->m_clock->sleepMs(1);
    return 1;
}
