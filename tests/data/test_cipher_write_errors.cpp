// The keyed file layer holds whole pages back to encipher several at once: what it holds must be what
// is read, and an error in writing it must still reach the commit. Keyed files against plain ones. An
// allocation that fails inside the layer must come back to the engine as an error, never as an exception
// through its frames.
#include "data/CQelDatabase_SQLite.h"
#include "tests/support/DbTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

// Allocation failure on demand: once armed, the n-th allocation of this thread through operator new
// (counted from 0) fails with std::bad_alloc; the engine's own allocations do not come here.
thread_local long t_allocationsBeforeFailure = -1; // -1: none fails

void* operator new(std::size_t size)
{
    if (t_allocationsBeforeFailure == 0) {
        t_allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (t_allocationsBeforeFailure > 0)
        --t_allocationsBeforeFailure;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

long long scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Lowers the soft file-size limit for its lifetime; a write past it fails (EFBIG) instead of ending
// the process.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// A file that may not grow any further (the process's file-size limit): a commit whose pages cannot all be
// written answers the error, and the file keeps the rows of the last commit.
TEST(CipherWriteErrors, ACommitThatCannotWriteItsPagesFailsAndTheFileKeepsItsRows)
{
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "plain");
        QTemporaryDir dir;
        const std::string path = dir.filePath("full.db").toStdString();
        const std::vector<unsigned char> blob(500, 0x5A);
        {
            CQelDatabase_SQLite db("setup");
            if (keyed)
                db.SetKey(dbtest::kKey, 16);
            ASSERT_TRUE(db.Open(path.c_str()));
            ASSERT_EQ(sqlite3_exec(db.GetHandle(), "CREATE TABLE T(ID INTEGER PRIMARY KEY, V BLOB);", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db.GetHandle(), "INSERT INTO T(V) VALUES(zeroblob(100));", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        const auto committedSize = static_cast<rlim_t>(dbtest::readFile(path).size());
        {
            CQelDatabase_SQLite db("writer");
            if (keyed)
                db.SetKey(dbtest::kKey, 16);
            ASSERT_TRUE(db.Open(path.c_str()));
            sqlite3* h = db.GetHandle();
            // About 120 new pages, written at the commit, of which the file takes 4.
            FileSizeLimit limit(committedSize + 4 * 1024);
            ASSERT_TRUE(db.BeginTransaction());
            sqlite3_stmt* insert = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO T(V) VALUES(?);", -1, &insert, nullptr), SQLITE_OK);
            for (int i = 0; i < 200; ++i) {
                sqlite3_bind_blob(insert, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
                ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            EXPECT_FALSE(db.Commit());
            db.Rollback();
        }
        CQelDatabase_SQLite db("reader");
        if (keyed)
            db.SetKey(dbtest::kKey, 16);
        ASSERT_TRUE(db.Open(path.c_str()));
        ASSERT_TRUE(db.CheckReadable());
        EXPECT_EQ(scalar(db.GetHandle(), "SELECT COUNT(*) FROM T;"), 1);
        std::string report;
        ASSERT_TRUE(db.IntegrityCheck(report));
        EXPECT_EQ(report, "ok\n");
    }
}

// A page cache of a few pages spills pages to the file in the middle of a transaction and reads them
// back: the pages the layer holds must be what is read, and the file whole after the commit.
TEST(CipherWriteErrors, PagesSpilledInATransactionAreReadBackAndCommitted)
{
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "plain");
        QTemporaryDir dir;
        const std::string path = dir.filePath("spill.db").toStdString();
        {
            CQelDatabase_SQLite db("writer");
            if (keyed)
                db.SetKey(dbtest::kKey, 16);
            ASSERT_TRUE(db.Open(path.c_str()));
            sqlite3* h = db.GetHandle();
            ASSERT_EQ(sqlite3_exec(h, "PRAGMA cache_size=5; CREATE TABLE T(ID INTEGER PRIMARY KEY, V BLOB);", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            ASSERT_TRUE(db.BeginTransaction());
            ASSERT_EQ(sqlite3_exec(h,
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                   "INSERT INTO T(ID, V) SELECT i, randomblob(300) FROM n;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM T WHERE length(V) = 300;"), 300);
            ASSERT_EQ(sqlite3_exec(h, "UPDATE T SET V = zeroblob(200) WHERE ID % 3 = 0;", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            EXPECT_EQ(scalar(h, "SELECT SUM(length(V)) FROM T;"), 100 * 200 + 200 * 300);
            ASSERT_TRUE(db.Commit());
        }
        CQelDatabase_SQLite db("reader");
        if (keyed)
            db.SetKey(dbtest::kKey, 16);
        ASSERT_TRUE(db.Open(path.c_str()));
        EXPECT_EQ(scalar(db.GetHandle(), "SELECT SUM(length(V)) FROM T;"), 100 * 200 + 200 * 300);
        std::string report;
        ASSERT_TRUE(db.IntegrityCheck(report));
        EXPECT_EQ(report, "ok\n");
    }
}

// Every allocation that the layer makes while a connection opens the file, changes rows in a transaction
// (journal, held pages, cipher buffers and tables) and closes fails in turn: the engine gets an error (or
// the layer gets by), nothing passes through the engine as an exception, and the file reopens whole with
// the old rows or the new.
TEST(CipherWriteErrors, AnAllocationThatFailsInTheLayerAnswersAnErrorAndTheFileStaysWhole)
{
    const char* const change = "BEGIN;"
                                "UPDATE T SET V = printf('upd%097d', ID) WHERE ID % 5 = 0;"
                                "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<340) "
                                "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
                                "COMMIT;";
    const char* const allRows = "SELECT group_concat(ID || '=' || V, ';') FROM (SELECT * FROM T ORDER BY ID);";
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "plain");
        QTemporaryDir dir;
        const std::string path = dir.filePath("nomem.db").toStdString();
        const void* key = keyed ? dbtest::kKey : nullptr;
        const int keyLength = keyed ? 16 : 0;
        std::string oldRows;
        std::string newRows;
        std::vector<unsigned char> before;
        {
            dbtest::RawConnection setup(path, key, keyLength);
            ASSERT_EQ(setup.exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300) "
                                 "INSERT INTO T SELECT i, printf('%0100d', i) FROM c;"),
                      SQLITE_OK);
            oldRows = setup.text(allRows);
            before = dbtest::readFile(path);
            ASSERT_EQ(setup.exec(change), SQLITE_OK);
            newRows = setup.text(allRows);
        }
        ASSERT_NE(newRows, oldRows);
        bool failed = true;
        long n = 0;
        for (; failed; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            std::remove((path + "-journal").c_str());
            {
                std::FILE* out = std::fopen(path.c_str(), "wb");
                ASSERT_NE(out, nullptr);
                std::fwrite(before.data(), 1, before.size(), out);
                std::fclose(out);
            }
            sqlite3* db = nullptr;
            // A keyed connection is keyed before the engine opens the file; a plain one opens under the failure.
            if (keyed) {
                ASSERT_EQ(kelvo::cipher::OpenDatabase(path.c_str(), &db, key, keyLength), SQLITE_OK);
            }
            int rc = SQLITE_OK;
            try {
                t_allocationsBeforeFailure = n;
                if (!keyed)
                    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, kelvo::cipher::CipherVfsName());
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(db, change, nullptr, nullptr, nullptr);
                sqlite3_close_v2(db);
                failed = t_allocationsBeforeFailure < 0;
                t_allocationsBeforeFailure = -1;
            } catch (const std::bad_alloc&) {
                t_allocationsBeforeFailure = -1;
                FAIL() << "std::bad_alloc passed through the engine";
            }
            if (!failed) {
                EXPECT_EQ(rc, SQLITE_OK) << "the last run fails nothing";
            }
            dbtest::RawConnection reader(path, key, keyLength);
            EXPECT_EQ(reader.text("PRAGMA integrity_check;"), "ok");
            const std::string now = reader.text(allRows);
            EXPECT_TRUE(now == oldRows || now == newRows) << "a mix of rows: " << now.substr(0, 80);
            EXPECT_TRUE(now == newRows || failed) << "the last run fails nothing";
            ASSERT_LT(n, 1000) << "the change makes fewer allocations";
        }
        std::printf("[          ] %s: %ld allocations failed in turn\n", keyed ? "keyed" : "plain", n - 1);
        EXPECT_GT(n, 3) << "the layer allocates while the change runs";
    }
}

} // namespace
