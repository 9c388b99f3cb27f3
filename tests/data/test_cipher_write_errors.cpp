// The keyed file layer holds whole pages back to encipher several at once: what it holds must be what
// is read, and an error in writing it must still reach the commit. Keyed files against plain ones. An
// allocation that fails inside the layer must come back to the engine as an error, never as an exception
// through its frames, and the layer's own calls (open, attach, re-key) answer an error for it too.
#include "data/CQelDatabase_SQLite.h"
#include "data/Codec.h"
#include "data/Rijndael.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FreshProcess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

// Allocation failure on demand (testsupport::AllocationFailure) through operator new, with std::bad_alloc;
// the engine's own allocations do not come here.
void* operator new(std::size_t size)
{
    if (testsupport::t_allocationPlan.nextFails())
        throw std::bad_alloc();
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

using testsupport::AllocationFailure;

struct KeyBytes {
    const unsigned char* bytes;
    int length;
};
constexpr KeyBytes kPlain{nullptr, 0};
constexpr KeyBytes kMainKey{dbtest::kKey, 16};
constexpr KeyBytes kSecondKey{dbtest::kOtherKey, 5};

const char* const kAllRows = "SELECT group_concat(ID || '=' || V, ';') FROM (SELECT * FROM T ORDER BY ID);";

int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// What the file holds when it opens whole under one of the keys: its rows; empty when it opens under none.
std::string rowsUnderAnyOf(const std::string& path, std::initializer_list<KeyBytes> keys)
{
    for (const KeyBytes& key : keys) {
        dbtest::RawConnection reader(path, key.bytes, key.length);
        if (reader.text("PRAGMA integrity_check;") == "ok")
            return reader.text(kAllRows);
    }
    return "";
}

// Every allocation that the layer makes while a connection opens the file, runs a workload and closes
// fails in turn, once or from then on: the engine gets an error (or the layer gets by), nothing passes
// through the engine as an exception, and the file reopens whole with the old rows or the new; a re-key
// that fails leaves the file as it was, byte for byte. The workloads reach the layer at each of its entry
// points: reads and writes of a keyed file with held pages and a journal, a spill in the middle of a
// transaction, a rollback (which plays the journal back and truncates the file), a close with a
// transaction open, the page-size pragma, synchronous off (whose journal record is still held when the
// database's pages go out, and when the engine announces the file's new size), a re-key of a file larger
// than the codec has seen, and an attached file.
TEST(CipherWriteErrors, AnAllocationThatFailsInTheLayerAnswersAnErrorAndTheFileStaysWhole)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("nomem.db").toStdString();
    const std::string attached = dir.filePath("attached.db").toStdString();
    const std::string attachedJournal = attached + "-journal";
    const auto sql = [](const char* statements) {
        return [statements](sqlite3* db, KeyBytes) { return exec(db, statements); };
    };
    const struct {
        const char* name;
        std::function<int(sqlite3*, KeyBytes key)> run;
        // The key the file has after the workload (none: the key it had).
        std::function<KeyBytes(KeyBytes key)> keyAfter;
        // When the workload answers an error, the file is as it was, byte for byte, without a journal.
        bool asItWasOnError = false;
    } workloads[] = {
        {"a transaction that changes more pages than are held",
         sql("BEGIN;"
             "UPDATE T SET V = printf('upd%097d', ID) WHERE ID % 5 = 0;"
             "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<340) "
             "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
             "COMMIT;"),
         nullptr},
        {"a transaction that spills pages to the file before its commit",
         sql("PRAGMA cache_size=10; BEGIN;"
             "UPDATE T SET V = printf('spill%095d', ID);"
             "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<600) "
             "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
             "COMMIT;"),
         nullptr},
        {"a rollback of one changed page", sql("BEGIN; UPDATE T SET V = 'gone' WHERE ID = 7; ROLLBACK;"), nullptr},
        {"a rollback of a file grown by a spill",
         sql("PRAGMA cache_size=10; BEGIN;"
             "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<600) "
             "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
             "ROLLBACK;"),
         nullptr},
        {"a close with a transaction open and pages held",
         sql("PRAGMA cache_size=10; BEGIN; UPDATE T SET V = printf('open%096d', ID) WHERE ID > 100;"
             "UPDATE T SET V = 'last' WHERE ID = 3;"),
         nullptr},
        {"the page size asked and set again", sql("PRAGMA page_size; PRAGMA page_size=1024;"
                                                  "UPDATE T SET V = 'size' WHERE ID = 9;"),
         nullptr},
        {"synchronous off",
         sql("PRAGMA synchronous=OFF; BEGIN; UPDATE T SET V = 'off' WHERE ID = 11;"
             "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<340) "
             "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
             "COMMIT;"),
         nullptr},
        {"a table created with synchronous off", sql("PRAGMA synchronous=OFF; CREATE TABLE U(A TEXT);"), nullptr},
        {"a re-key",
         [](sqlite3* db, KeyBytes key) {
             const KeyBytes to = key.bytes ? kSecondKey : kMainKey;
             return kelvo::cipher::Rekey(db, to.bytes, to.length);
         },
         [](KeyBytes key) { return key.bytes ? kSecondKey : kMainKey; }, true},
        {"a re-key to plain", [](sqlite3* db, KeyBytes) { return kelvo::cipher::Rekey(db, nullptr, 0); },
         [](KeyBytes) { return kPlain; }, true},
        {"a file attached under the main database's key",
         [&](sqlite3* db, KeyBytes) {
             std::remove(attached.c_str());
             std::remove(attachedJournal.c_str());
             int rc = kelvo::cipher::Attach(db, attached.c_str(), "other", nullptr, -1);
             if (rc == SQLITE_OK)
                 rc = exec(db, "CREATE TABLE other.U(V TEXT); INSERT INTO other.U SELECT V FROM T;"
                               "UPDATE T SET V = (SELECT count(*) FROM other.U) WHERE ID = 13;");
             return rc;
         },
         nullptr},
    };
    for (const KeyBytes key : {kMainKey, kPlain}) {
        const bool keyed = key.bytes != nullptr;
        SCOPED_TRACE(keyed ? "keyed" : "plain");
        std::remove(path.c_str());
        std::string oldRows;
        {
            dbtest::RawConnection setup(path, key.bytes, key.length);
            // Table B makes the file longer than 256 pages, the pages whose keys a codec keeps in one table.
            ASSERT_EQ(setup.exec("PRAGMA page_size=1024; CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300) "
                                 "INSERT INTO T SELECT i, printf('%0100d', i) FROM c;"
                                 "CREATE TABLE B(X BLOB); INSERT INTO B VALUES(zeroblob(300000));"),
                      SQLITE_OK);
            oldRows = setup.text(kAllRows);
        }
        const std::vector<unsigned char> before = dbtest::readFile(path);
        const auto restore = [&] {
            std::remove((path + "-journal").c_str());
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(before.data(), 1, before.size(), out);
            std::fclose(out);
        };
        // A keyed connection opens through the layer's own call; a plain one through the engine's, with
        // temporary files (its statement journals) on disk.
        const auto open = [&](sqlite3** db) {
            if (keyed)
                return kelvo::cipher::OpenDatabase(path.c_str(), db, key.bytes, key.length);
            return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   kelvo::cipher::CipherVfsName());
        };
        for (const auto& w : workloads) {
            SCOPED_TRACE(w.name);
            const KeyBytes after = w.keyAfter ? w.keyAfter(key) : key;
            restore();
            std::string newRows;
            {
                sqlite3* db = nullptr;
                ASSERT_EQ(open(&db), SQLITE_OK);
                ASSERT_EQ(w.run(db, key), SQLITE_OK);
                sqlite3_close_v2(db);
                newRows = rowsUnderAnyOf(path, {after});
                ASSERT_FALSE(newRows.empty()) << "the workload leaves the file whole";
            }
            for (const bool keepFailing : {false, true}) {
                SCOPED_TRACE(keepFailing ? "every allocation fails from the n-th on" : "the n-th allocation fails");
                bool failed = true;
                long n = 0;
                for (; failed; ++n) {
                    SCOPED_TRACE("allocation " + std::to_string(n));
                    ASSERT_LT(n, 2000) << "the workload makes fewer allocations";
                    restore();
                    sqlite3* db = nullptr;
                    int rc = SQLITE_OK;
                    try {
                        AllocationFailure failure(n, keepFailing);
                        rc = open(&db);
                        if (rc == SQLITE_OK)
                            rc = w.run(db, key);
                        sqlite3_close_v2(db);
                        failed = failure.disarm();
                    } catch (const std::bad_alloc&) {
                        FAIL() << "std::bad_alloc passed through the engine or the layer's call";
                    }
                    if (w.asItWasOnError && rc != SQLITE_OK) {
                        EXPECT_TRUE(dbtest::readFile(path) == before) << "the file as it was";
                        EXPECT_FALSE(dbtest::exists(path + "-journal")) << "no journal left";
                    }
                    const std::string now = rowsUnderAnyOf(path, {key, after});
                    EXPECT_TRUE(now == oldRows || now == newRows)
                        << "the file opens whole, with the old rows or the new: " << now.substr(0, 80);
                    if (!failed) {
                        EXPECT_EQ(rc, SQLITE_OK) << "the last run fails nothing";
                        EXPECT_EQ(rowsUnderAnyOf(path, {after}), newRows) << "the last run fails nothing";
                    }
                }
                std::printf("[          ] %s, %s, %s: %ld allocations failed in turn\n", keyed ? "keyed" : "plain",
                            w.name, keepFailing ? "from then on" : "once", n - 1);
            }
        }
    }
}

// The page-size check deciphers the start of page 1 with the IV that the cipher makes, and keeps for the
// process, at its first use: in a process that has not used page 1 yet, the check of a keyed file's page
// size allocates. An allocation that fails there answers an error. Run in a process of its own (the
// threadsafe death-test style starts the test program afresh), on a file enciphered here by the plain
// road, which keeps nothing. Answers what went wrong (null: nothing).
const char* pageSizeCheckWithoutMemory()
{
    QTemporaryDir dir;
    const std::string plainPath = dir.filePath("plain.db").toStdString();
    const std::string path = dir.filePath("keyed.db").toStdString();
    {
        dbtest::RawConnection plain(plainPath, nullptr, 0);
        if (plain.exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT); INSERT INTO T VALUES(1, 'one');") != SQLITE_OK)
            return "the plain file could not be made";
    }
    std::vector<unsigned char> bytes = dbtest::readFile(plainPath);
    if (bytes.size() < 100)
        return "the plain file has no header";
    const std::size_t pageSize = (bytes[16] << 8) | (bytes[17] << 16);
    const Codec::Key fileKey = Codec::DeriveKey(dbtest::kKey, 16);
    Rijndael aes;
    for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize)
        if (!Codec::CryptPageAes(static_cast<std::uint32_t>(at / pageSize + 1), true, fileKey, bytes.data() + at,
                                 pageSize, bytes.data() + at, aes))
            return "the plain file could not be enciphered";
    const std::string pageSizePragma = "PRAGMA page_size=" + std::to_string(pageSize) + ";";

    // The connection opens the file while it is empty, so that nothing of it is deciphered before the check.
    dbtest::RawConnection keyed(path, dbtest::kKey, 16);
    if (!keyed.db || dbtest::readFile(path).size() != 0)
        return "the keyed connection did not open an empty file";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    int rc = SQLITE_OK;
    bool reached = false;
    try {
        AllocationFailure failure(0, false);
        rc = exec(keyed.db, pageSizePragma.c_str());
        reached = failure.disarm();
    } catch (const std::bad_alloc&) {
        return "std::bad_alloc passed through the engine";
    }
    if (!reached)
        return "the check allocated nothing: this process used page 1 before";
    if (rc == SQLITE_OK)
        return "the check answered no error";
    // Once memory is there, the check passes and the file reads.
    if (exec(keyed.db, pageSizePragma.c_str()) != SQLITE_OK || keyed.text("SELECT V FROM T WHERE ID = 1") != "one")
        return "the check failed again with memory, or the file did not read";
    return nullptr;
}

TEST(CipherWriteErrorsDeathTest, AnAllocationThatFailsInThePageSizeCheckAnswersAnError)
{
    testsupport::ExpectPassesInAFreshProcess(pageSizeCheckWithoutMemory);
}

} // namespace
