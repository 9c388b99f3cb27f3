// libcrypto allocates with malloc and answers its failures instead of throwing: each one that meets the page
// cipher must fail the operation with a no-memory error, never leave a page plain on the disk nor hand the
// engine a page that was not deciphered, and a failed re-key leaves the file as it was. This program makes
// libcrypto's allocations fail on demand (CRYPTO_set_mem_functions, which only takes effect before libcrypto's
// first allocation: installed as the program starts) with the cipher held to its libcrypto road
// (KELVO_CPU_FEATURES_CAP=baseline, set at the same time), and a disk below the layer searches every write for
// the rows' plain text.
#include "tests/support/AllocationFailure.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FreshProcess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- libcrypto's allocator, failing on demand (testsupport::AllocationFailure) ----

void* libcryptoMalloc(std::size_t size, const char*, int)
{
    return testsupport::t_allocationPlan.nextFails() ? nullptr : std::malloc(size);
}

void* libcryptoRealloc(void* p, std::size_t size, const char*, int)
{
    if (p && size == 0) {
        std::free(p);
        return nullptr;
    }
    return testsupport::t_allocationPlan.nextFails() ? nullptr : std::realloc(p, size);
}

void libcryptoFree(void* p, const char*, int)
{
    std::free(p);
}

const bool g_allocatorInstalled = [] {
    setenv("KELVO_CPU_FEATURES_CAP", "baseline", 1);
    return CRYPTO_set_mem_functions(libcryptoMalloc, libcryptoRealloc, libcryptoFree) == 1;
}();

using testsupport::AllocationFailure;

// ---- the disk below the layer ----

// Every row of the tests' files holds this text; no write that reaches the disk may.
constexpr char kRowText[] = "plain-row-";
std::atomic<int> g_plainWrites{0};
std::atomic<int> g_temporaryFiles{0}; // private temporary files opened

sqlite3_vfs* g_system = nullptr;
sqlite3_vfs g_disk;
int g_systemFileOffset = 0;

sqlite3_file* systemFile(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + g_systemFileOffset);
}

// A call of the system's file, as it is.
template <auto Method>
struct SystemCall;
template <typename Result, typename... Args, Result (*sqlite3_io_methods::*Method)(sqlite3_file*, Args...)>
struct SystemCall<Method> {
    static Result call(sqlite3_file* f, Args... args)
    {
        sqlite3_file* s = systemFile(f);
        return (s->pMethods->*Method)(s, args...);
    }
};

int diskClose(sqlite3_file* f)
{
    sqlite3_file* s = systemFile(f);
    return s->pMethods ? s->pMethods->xClose(s) : SQLITE_OK;
}
int diskWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset)
{
    if (memmem(in, static_cast<std::size_t>(amount), kRowText, sizeof kRowText - 1))
        ++g_plainWrites;
    return SystemCall<&sqlite3_io_methods::xWrite>::call(f, in, amount, offset);
}
// Version 1, as the cipher layer above it uses no more.
using Io = sqlite3_io_methods;
const Io kDiskMethods = {1, diskClose, SystemCall<&Io::xRead>::call, diskWrite, SystemCall<&Io::xTruncate>::call,
                         SystemCall<&Io::xSync>::call, SystemCall<&Io::xFileSize>::call, SystemCall<&Io::xLock>::call,
                         SystemCall<&Io::xUnlock>::call, SystemCall<&Io::xCheckReservedLock>::call,
                         SystemCall<&Io::xFileControl>::call, SystemCall<&Io::xSectorSize>::call,
                         SystemCall<&Io::xDeviceCharacteristics>::call, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr};

int diskOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_file* s = systemFile(file);
    s->pMethods = nullptr;
    if (flags & (SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB))
        ++g_temporaryFiles;
    const int rc = g_system->xOpen(g_system, name, s, flags, outFlags);
    file->pMethods = s->pMethods ? &kDiskMethods : nullptr;
    return rc;
}

// The default file layer from the start, so that the cipher layer sits on it.
class WatchedDisk : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_system = sqlite3_vfs_find(nullptr);
        g_systemFileOffset = static_cast<int>((sizeof(sqlite3_file) + 15) / 16 * 16);
        g_disk = *g_system;
        g_disk.iVersion = 2;
        g_disk.szOsFile = g_systemFileOffset + g_system->szOsFile;
        g_disk.zName = "kelvo-test-watched-disk";
        g_disk.xOpen = diskOpen;
        sqlite3_vfs_register(&g_disk, 1);
    }
};
const auto* const g_watchedDisk = ::testing::AddGlobalTestEnvironment(new WatchedDisk);

// ---- files and workloads ----

struct KeyBytes {
    const unsigned char* bytes;
    int length;
};
constexpr KeyBytes kMainKey{dbtest::kKey, 16};
constexpr KeyBytes kSecondKey{dbtest::kOtherKey, 5};

const char* const kAllRows = "SELECT group_concat(ID || '=' || V, ';') FROM (SELECT * FROM T ORDER BY ID);";

// The engine spills a sort to temporary files once it holds 250 pages of the main database (128 KB here).
const char* const kSpilledSortPragmas = "PRAGMA main.page_size=512; PRAGMA main.cache_size=5;";

bool noMemory(int rc)
{
    return rc == SQLITE_NOMEM || rc == SQLITE_IOERR_NOMEM;
}

int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The first column of the first row of sql into text.
int readText(sqlite3* db, const char* sql, std::string& text)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        rc = rc == SQLITE_ROW ? sqlite3_finalize(stmt) : (sqlite3_finalize(stmt), sqlite3_extended_errcode(db));
    }
    return rc;
}

// What the file holds when it opens whole under the key: its rows; empty when it does not.
std::string rowsUnder(const std::string& path, KeyBytes key)
{
    dbtest::RawConnection reader(path, key.bytes, key.length);
    if (reader.text("PRAGMA integrity_check;") != "ok")
        return "";
    return reader.text(kAllRows);
}

class LibcryptoFailures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_allocatorInstalled) << "libcrypto allocated before the program began"; }

    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }

    // A keyed file of 1 KB pages, more than the engine's cache holds with a small cache.
    void create(const std::string& path)
    {
        std::remove(path.c_str());
        dbtest::RawConnection setup(path, kMainKey.bytes, kMainKey.length);
        ASSERT_EQ(setup.exec("PRAGMA page_size=1024; CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<400) "
                             "INSERT INTO T SELECT i, printf('plain-row-%090d', (i * 7919) % 401) FROM c;"),
                  SQLITE_OK);
    }

    QTemporaryDir dir;
};

struct Workload {
    const char* name;
    // On the keyed file attached to a plain main database that the engine opened (which keeps the engine's
    // temporary files on disk, where the layer's own open keeps them in memory), or opened by the layer.
    bool attached;
    // Answers the first error, and in read what it read.
    std::function<int(sqlite3*, std::string& read)> run;
    // The key the file has after the workload when it answered OK.
    KeyBytes keyAfter = kMainKey;
    // When the workload answers an error, the file is as it was, byte for byte.
    bool asItWasOnError = false;
    bool spillsToTemporaryFiles = false;
};

// Every libcrypto allocation that a workload makes fails in turn (all of the first ones, then a stride through
// the rest), once or from then on. Each run answers OK or a no-memory error, what it read is what the file
// holds, no plain row reaches the disk, and the file then opens whole under its key with the old rows or the
// new (byte for byte the old after a failed re-key) and no journal left.
TEST_F(LibcryptoFailures, EveryLibcryptoFailureAnswersAnErrorAndNoPagePassesPlain)
{
    const std::string path = file("keyed.db");
    const std::string plainMain = file("main.db");
    const std::string journal = path + "-journal";
    const auto sql = [](const char* statements) {
        return [statements](sqlite3* db, std::string&) { return exec(db, statements); };
    };
    const Workload workloads[] = {
        {"a write", false,
         sql("PRAGMA cache_size=10; BEGIN; UPDATE T SET V = printf('plain-row-upd%087d', ID) WHERE ID % 4 = 0;"
             "WITH RECURSIVE c(i) AS (SELECT 401 UNION ALL SELECT i+1 FROM c WHERE i<440) "
             "INSERT INTO T SELECT i, printf('plain-row-new%087d', i) FROM c; COMMIT;"
             "CREATE TABLE U(A TEXT);")},
        {"a rollback of pages spilled to the file", false,
         sql("PRAGMA cache_size=10; BEGIN; UPDATE T SET V = printf('plain-row-gone%086d', ID); ROLLBACK;")},
        {"a read", false, [](sqlite3* db, std::string& read) { return readText(db, kAllRows, read); }},
        {"a sort spilled to temporary files", true,
         [](sqlite3* db, std::string& read) {
             const int rc = exec(db, kSpilledSortPragmas);
             // Five copies of every row, 200 KB to sort.
             const char* const sort = "WITH RECURSIVE c(C) AS (SELECT 1 UNION ALL SELECT C+1 FROM c WHERE C<5) "
                                      "SELECT group_concat(V || C, ';') FROM (SELECT V, C FROM k.T, c ORDER BY V || C)";
             return rc == SQLITE_OK ? readText(db, sort, read) : rc;
         },
         kMainKey, false, true},
        {"a write to an attached file", true,
         sql("UPDATE k.T SET V = printf('plain-row-att%087d', ID) WHERE ID % 3 = 0;")},
        {"a re-key", false,
         [](sqlite3* db, std::string&) { return kelvo::cipher::Rekey(db, kSecondKey.bytes, kSecondKey.length); },
         kSecondKey, true},
    };
    const auto run = [&](const Workload& w, std::string& read) {
        sqlite3* db = nullptr;
        int rc = SQLITE_OK;
        if (w.attached) {
            rc = sqlite3_open_v2(plainMain.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 kelvo::cipher::CipherVfsName());
            if (rc == SQLITE_OK)
                rc = kelvo::cipher::Attach(db, path.c_str(), "k", kMainKey.bytes, kMainKey.length);
        } else {
            rc = kelvo::cipher::OpenDatabase(path.c_str(), &db, kMainKey.bytes, kMainKey.length);
        }
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            rc = w.run(db, read);
        }
        sqlite3_close_v2(db);
        return rc;
    };
    create(path);
    const std::vector<unsigned char> before = dbtest::readFile(path);
    const std::string oldRows = rowsUnder(path, kMainKey);
    ASSERT_FALSE(oldRows.empty());
    const auto restore = [&] {
        std::remove(journal.c_str());
        std::remove(plainMain.c_str());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(before.data(), 1, before.size(), out);
        std::fclose(out);
    };
    for (const Workload& w : workloads) {
        SCOPED_TRACE(w.name);
        // The run in which nothing fails: its rows, what it reads, and how many allocations it makes.
        restore();
        std::string expectedRead;
        const long first = testsupport::t_allocationPlan.allocations;
        const int temporaryFiles = g_temporaryFiles;
        ASSERT_EQ(run(w, expectedRead), SQLITE_OK);
        const long allocations = testsupport::t_allocationPlan.allocations - first;
        if (w.spillsToTemporaryFiles) {
            ASSERT_GT(g_temporaryFiles, temporaryFiles) << "the sort spills to temporary files";
        }
        const std::string newRows = rowsUnder(path, w.keyAfter);
        ASSERT_FALSE(newRows.empty());
        ASSERT_GT(allocations, 0) << "the workload reaches libcrypto";
        std::set<long> points;
        for (long n = 0; n < std::min(allocations, 32L); ++n)
            points.insert(n);
        for (long k = 1; k <= 24; ++k)
            points.insert(allocations * k / 25);
        points.insert(allocations - 1);
        for (const bool keepFailing : {false, true}) {
            SCOPED_TRACE(keepFailing ? "every allocation fails from the n-th on" : "the n-th allocation fails");
            int failedRuns = 0;
            for (const long n : points) {
                SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
                restore();
                g_plainWrites = 0;
                std::string read;
                int rc = SQLITE_OK;
                bool reached = false;
                {
                    AllocationFailure failure(n, keepFailing);
                    rc = run(w, read);
                    reached = failure.disarm();
                }
                EXPECT_TRUE(rc == SQLITE_OK || noMemory(rc)) << "answers OK or no memory: " << rc;
                EXPECT_EQ(g_plainWrites, 0) << "a plain row reached the disk";
                if (rc == SQLITE_OK) {
                    EXPECT_EQ(read, expectedRead) << "what was read is what the file holds";
                    EXPECT_EQ(rowsUnder(path, w.keyAfter), newRows) << "the file holds what the workload wrote";
                } else {
                    ++failedRuns;
                    if (w.asItWasOnError) {
                        EXPECT_TRUE(dbtest::readFile(path) == before) << "the file as it was";
                        EXPECT_FALSE(dbtest::exists(journal)) << "no journal left";
                    }
                    const std::string now = rowsUnder(path, kMainKey);
                    EXPECT_TRUE(now == oldRows || now == newRows)
                        << "the file opens whole under its old key with the old rows or the new: " << now.substr(0, 60);
                }
                EXPECT_FALSE(dbtest::exists(journal)) << "no journal left once the file is opened again";
                if (!reached) {
                    EXPECT_EQ(rc, SQLITE_OK) << "nothing failed";
                }
            }
            EXPECT_GT(failedRuns, 0) << "some failures reach the workload's answer";
            std::printf("[          ] %s, %s: %zu of %ld allocations failed in turn, %d runs answered an error\n",
                        w.name, keepFailing ? "from then on" : "once", points.size(), allocations, failedRuns);
        }
    }
}

// The ciphers' first use in a process meets libcrypto without memory: libcrypto makes its cipher objects (and
// the layer fetches them) then, and a failed fetch must be made again at the next use, not kept. Run in a
// process of its own (the threadsafe death-test style starts the program afresh) whose libcrypto has made no
// cipher yet: from the first allocation of each cipher's first use on, every one fails while a sort spills to
// temporary files and while a keyed file gets its first rows; both answer no memory, and with memory back they
// are done again, enciphered. Answers what went wrong (null: nothing).
const char* firstUseWithoutMemory()
{
    // libcrypto's own start (its default provider) goes first: a failure there stays for the whole process.
    EVP_MD_free(EVP_MD_fetch(nullptr, "MD5", nullptr));
    QTemporaryDir dir;
    const std::string path = dir.filePath("first.db").toStdString();
    const std::string plainMain = dir.filePath("main.db").toStdString();
    const char* const sort = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<2000) "
                             "SELECT group_concat(v, ';') FROM "
                             "(SELECT printf('plain-row-%090d', (i * 7919) % 2003) AS v FROM c ORDER BY v);";
    constexpr std::size_t kSorted = 2000 * 101 - 1;
    const char* const fill = "PRAGMA page_size=1024; CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<400) "
                             "INSERT INTO T SELECT i, printf('plain-row-%090d', i) FROM c;";
    {
        // A plain main database opened through the engine spills its sorts to temporary files.
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(plainMain.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 kelvo::cipher::CipherVfsName());
        if (rc != SQLITE_OK || exec(db, kSpilledSortPragmas) != SQLITE_OK)
            return "the plain main database did not open";
        sqlite3_extended_result_codes(db, 1);
        std::string sorted;
        {
            AllocationFailure failure(0, true);
            rc = readText(db, sort, sorted);
            if (!failure.disarm())
                return "the sort did not reach libcrypto";
        }
        if (!noMemory(rc))
            return "the sort without memory answered no no-memory error";
        const int temporaryFiles = g_temporaryFiles;
        if (readText(db, sort, sorted) != SQLITE_OK || sorted.size() != kSorted)
            return "the sort with memory back failed";
        if (g_temporaryFiles == temporaryFiles)
            return "the sort did not spill to temporary files";
        sqlite3_close_v2(db);
    }
    {
        sqlite3* db = nullptr;
        if (kelvo::cipher::OpenDatabase(path.c_str(), &db, kMainKey.bytes, kMainKey.length) != SQLITE_OK)
            return "the keyed file did not open";
        sqlite3_extended_result_codes(db, 1);
        int rc = SQLITE_OK;
        {
            AllocationFailure failure(0, true);
            rc = exec(db, fill);
            if (!failure.disarm())
                return "the first rows did not reach libcrypto";
        }
        if (!noMemory(rc))
            return "the first rows without memory answered no no-memory error";
        rc = exec(db, fill);
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK)
            return "the first rows with memory back were not written";
    }
    if (g_plainWrites != 0)
        return "a plain row reached the disk";
    if (rowsUnder(path, kMainKey).size() < 400 * 100)
        return "the keyed file does not open whole with its rows under its key";
    return nullptr;
}

TEST(LibcryptoFailuresDeathTest, TheCiphersFirstUseWithoutMemoryAnswersAnErrorAndIsMadeAgain)
{
    ASSERT_TRUE(g_allocatorInstalled) << "libcrypto allocated before the program began";
    testsupport::ExpectPassesInAFreshProcess(firstUseWithoutMemory);
}

} // namespace
