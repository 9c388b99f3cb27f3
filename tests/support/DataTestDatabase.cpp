/*
 * Opens the test databases, plain or enciphered, both as the program's database object and as a
 * second raw SQLite connection to the same file, and collects reported data errors. DataFileTest
 * opens both connections lazily from path() and key(), checks at teardown that the program's
 * connection left no statement open, and closes both before the file is removed or reopened.
 */
#include "tests/support/DataTestDatabase.h"

#include "data/CQelDatabase_SQLite.h"
#include "data/CipherVfs.h"

#include <QFile>
#include <sqlite3.h>

namespace testsupport {

std::vector<QByteArray> dataTestKeys()
{
    // Every data suite runs on a plain file and on a file enciphered with a 16-byte key.
    return {QByteArray(), QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")};
}

std::unique_ptr<CaQelDatabase> openTestDatabase(const QString& path, const QByteArray& key)
{
    auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
    // A lock held by the sibling fails at once instead of after two minutes of retries.
    db->SetBusyLimit(0);
    if (!key.isEmpty())
        db->SetKey(reinterpret_cast<const unsigned char*>(key.constData()), static_cast<int>(key.size()));
    // The failure is recorded without ending the test, and null is returned for the caller to
    // handle.
    if (!db->Open(path.toUtf8().constData()) || !db->CheckReadable()) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return nullptr;
    }
    return db;
}

SiblingConnection::SiblingConnection(const QString& path, const QByteArray& key)
{
    if (kelvo::cipher::OpenDatabase(path.toUtf8().constData(), &m_db, key.isEmpty() ? nullptr : key.constData(),
                                    static_cast<int>(key.size()))
        != SQLITE_OK) {
        ADD_FAILURE() << "sibling cannot open " << path.toStdString();
        // SQLite may hand back a handle even when opening fails, so it is closed and cleared;
        // closing a null handle does nothing.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

SiblingConnection::~SiblingConnection()
{
    sqlite3_close_v2(m_db);
}

std::string SiblingConnection::exec(const std::string& sql)
{
    char* error = nullptr;
    // An empty string means success; otherwise SQLite's message, or "error" when it gives none.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return std::string();
    std::string text = error ? error : "error";
    sqlite3_free(error);
    return text;
}

std::vector<std::string> SiblingConnection::column(const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "sibling cannot run " << sql << ": " << sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        return out;
    }
    // Takes the first column of each row as text, NULL as "NULL"; stepping stops at the first
    // result that is not a row, so an error midway looks like the end.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out.push_back(text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, 0))
                           : std::string("NULL"));
    }
    sqlite3_finalize(stmt);
    return out;
}

std::string SiblingConnection::value(const std::string& sql)
{
    const std::vector<std::string> rows = column(sql);
    // A query without rows gives an empty string, on which std::stoll in count throws.
    return rows.empty() ? std::string() : rows.front();
}

long long SiblingConnection::count(const std::string& sql)
{
    return std::stoll(value(sql));
}

DataErrorCapture::DataErrorCapture()
{
    // The handler holds its own reference to the list, so the list lives as long as the handler.
    std::shared_ptr<QStringList> texts = m_texts;
    m_previous = SetDataErrorHandler([texts](const QString& text) { texts->push_back(text); });
}

DataErrorCapture::~DataErrorCapture()
{
    // Puts back whatever handler was installed before, so captures can nest.
    SetDataErrorHandler(std::move(m_previous));
}

int openStatements(sqlite3* db)
{
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}

void DataFileTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
}

void DataFileTest::TearDown()
{
    // Checked only when the test opened the program's connection, and before that connection is
    // closed.
    if (m_db) {
        EXPECT_EQ(openStatements(m_db->GetHandle()), 0) << "a statement was left open";
    }
    m_db.reset();
    m_sibling.reset();
}

void DataFileTest::removeFile()
{
    // Both connections are closed first, then the file and its journal, WAL and shared-memory
    // files are deleted.
    m_db.reset();
    m_sibling.reset();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path() + QLatin1String(suffix));
}

CaQelDatabase* DataFileTest::db()
{
    // A failed open leaves m_db null, so the next call tries again.
    if (!m_db)
        m_db = openTestDatabase(path(), key());
    return m_db.get();
}

void DataFileTest::reopen()
{
    m_db.reset();
    m_db = openTestDatabase(path(), key());
}

SiblingConnection& DataFileTest::sibling()
{
    if (!m_sibling)
        m_sibling = std::make_unique<SiblingConnection>(path(), key());
    return *m_sibling;
}

} // namespace testsupport
