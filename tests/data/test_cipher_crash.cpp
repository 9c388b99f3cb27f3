// A program killed in the middle of a transaction on a keyed (or plain) file: whatever the moment, the
// file reopens whole, with the rows of the last commit or of the new one, never a mix. A recording file
// layer under the cipher layer keeps every write, sync, truncate and delete the transaction makes (with
// its bytes). For every N the files are then rebuilt as a kill before the N-th call leaves them (calls 1
// to N-1 reached the file system; what the cipher layer still held back died with the process) and
// reopened in the same process. Power cuts are played too: one may also take back the writes that no sync
// of their file has made lasting, of each file or not, whatever it does to the others (a disk writes back
// in an order of its own, so database pages may last while the journal's last records do not); every
// such combination is played (a file's creation and its deletion last). Syncs never reach the disk: the
// layer knows what they would make lasting. The same layer also fails a write to the journal or to the
// database (a full disk on a share), once or from then on: the transaction fails or goes through, and the
// file stays whole.
#include "data/CQelDatabase_SQLite.h"
#include "data/Codec.h"
#include "tests/support/DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The tests free and take again some gigabytes. The address sanitizer by default hands freed pages back to
// the system every few seconds and then faults them in again, at a fifth of the tests' time: here it keeps
// them (it detects the same). ASAN_OPTIONS can still say otherwise.
extern "C" __attribute__((used)) const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1";
}
#endif

namespace {

// ---- the recording file layer, registered as the default before the cipher layer looks for it ----

// A call that changed the file system: an open (which may create the file), a write, a sync, a truncate
// or a delete. Every one but the open is a crash point.
enum class Op { Open, Write, Sync, Truncate, Delete };

using Bytes = std::vector<unsigned char>;

struct Call {
    Op op;
    std::string path;         // empty: a file without a name (none is written with temp_store=MEMORY)
    sqlite3_int64 offset = 0; // write: where; truncate: the new size
    Bytes bytes;              // write
};

using Files = std::map<std::string, std::optional<Bytes>>; // nullopt: no such file

std::optional<Bytes> onDisk(const std::string& path)
{
    if (!dbtest::exists(path))
        return std::nullopt;
    return dbtest::readFile(path);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    ASSERT_EQ(written, bytes.size()) << path;
}

// Writes the file, or removes it when there is to be none.
void putFile(const std::string& path, const std::optional<Bytes>& bytes)
{
    if (bytes)
        writeFile(path, *bytes);
    else
        std::remove(path.c_str());
}

// The calls of one run, and every file they touched as it was before the first of them.
struct Recording {
    Files before;
    std::vector<Call> calls;

    long points() const
    {
        return static_cast<long>(
            std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.op != Op::Open; }));
    }

    // What each call did, where and how much (not which bytes: a journal header holds a random value).
    std::vector<std::string> shape() const
    {
        static const char* const kNames[] = {"open", "write", "sync", "truncate", "delete"};
        std::vector<std::string> out;
        for (const Call& c : calls) {
            std::string line = std::string(kNames[static_cast<int>(c.op)]) + ' ' +
                               c.path.substr(c.path.find_last_of('/') + 1);
            if (c.op == Op::Write)
                line += ' ' + std::to_string(c.bytes.size()) + " bytes at " + std::to_string(c.offset);
            else if (c.op == Op::Truncate)
                line += " to " + std::to_string(c.offset);
            out.push_back(std::move(line));
        }
        return out;
    }
};

// The files as a recorded run leaves them, crash point by crash point.
class Replay {
public:
    explicit Replay(const Recording& run) : m_run(run)
    {
        for (const auto& [path, bytes] : run.before)
            m_files[path] = {bytes, bytes};
    }

    // Goes on until `reached` calls have reached the file system (and the opens before the next call).
    void reach(long reached)
    {
        for (; m_next < m_run.calls.size(); ++m_next) {
            const Call& c = m_run.calls[m_next];
            if (c.op != Op::Open) {
                if (m_reached == reached)
                    return;
                ++m_reached;
            }
            apply(c);
        }
    }

    // The files that hold writes no sync has made lasting, in path order: a power cut may take back those
    // of each, whatever it does to the others (a disk writes back in an order of its own).
    std::vector<std::string> unsynced() const
    {
        std::vector<std::string> out;
        for (const auto& [path, file] : m_files) {
            if (file.now != file.lasting)
                out.push_back(path);
        }
        return out;
    }

    // Writes the files as a crash leaves them at this point: the i-th of unsynced() as of its last sync when
    // bit i of takenBack is set, as written when not, every other file as it is. Nothing taken back: a kill.
    void writeOut(unsigned takenBack) const
    {
        unsigned bit = 1;
        for (const auto& [path, file] : m_files) {
            if (file.now == file.lasting) {
                putFile(path, file.now);
                continue;
            }
            putFile(path, (takenBack & bit) ? file.lasting : file.now);
            bit <<= 1;
        }
    }

    // The crash writeOut(takenBack) plays, in words.
    std::string describe(unsigned takenBack) const
    {
        const std::vector<std::string> files = unsynced();
        if (takenBack == 0)
            return files.empty() ? "killed (a power cut: the same, every file synced)" : "killed";
        std::string out = "power cut:";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out += (i ? ", " : " ") + files[i].substr(files[i].find_last_of('/') + 1);
            out += (takenBack >> i) & 1 ? " as of its last sync" : " as written";
        }
        return out;
    }

private:
    struct File {
        std::optional<Bytes> now;
        std::optional<Bytes> lasting; // as of its last sync (or its creation, or the start)
    };

    void apply(const Call& c)
    {
        if (c.path.empty())
            return;
        File& f = m_files[c.path];
        switch (c.op) {
        case Op::Open:
            if (!f.now)
                f.now = f.lasting = Bytes{}; // created: its creation lasts
            break;
        case Op::Write: {
            Bytes& b = f.now.value();
            const auto end = static_cast<std::size_t>(c.offset) + c.bytes.size();
            if (b.size() < end)
                b.resize(end);
            std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.offset);
            break;
        }
        case Op::Truncate: f.now.value().resize(static_cast<std::size_t>(c.offset)); break;
        case Op::Sync: f.lasting = f.now; break;
        case Op::Delete: f.now = f.lasting = std::nullopt; break; // its deletion lasts
        }
    }

    const Recording& m_run;
    std::map<std::string, File> m_files;
    std::size_t m_next = 0;
    long m_reached = 0;
};

Recording* g_recording = nullptr;     // when set, the calls that change the file system go here too
bool g_databaseWritten = false;      // since the transaction began
bool g_journalAfterDatabase = false; // the journal grew after database pages were written: a cache spill
// A failing write: the g_failAt-th write to a file opened with g_failFile (the database or its journal)
// answers g_failCode, and with g_failFromThenOn every later one too; nothing of them reaches the file.
int g_failFile = SQLITE_OPEN_MAIN_JOURNAL;
long g_fileWrites = 0; // writes to such a file
long g_failAt = -1;    // -1: none fails
bool g_failFromThenOn = false;
int g_failCode = SQLITE_IOERR_WRITE;
// A file layer that puts the journal's sync off until the database's next one: every sync still happens,
// the journal's after the database pages it must come before. Only a power cut can show it.
bool g_journalSyncLate = false;
std::string g_owedJournalSync; // the journal whose sync waits for the database's ("": none)
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_counting;

// Before a call that changes path: keeps the file as it was before the recording's first call on it.
void noteBefore(const char* path)
{
    if (g_recording && path && !g_recording->before.count(path))
        g_recording->before[path] = onDisk(path);
}

void record(Op op, const char* path, sqlite3_int64 offset = 0, const void* bytes = nullptr, int amount = 0)
{
    if (!g_recording)
        return;
    Call call{op, path ? path : "", offset, {}};
    if (bytes)
        call.bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + amount);
    g_recording->calls.push_back(std::move(call));
}

struct CountingFile {
    sqlite3_file base;
    int flags;
    const char* path; // as the engine gave it to xOpen (kept while the file is open)
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CountingFile* counting(sqlite3_file* file)
{
    return reinterpret_cast<CountingFile*>(file);
}

sqlite3_file* realOf(sqlite3_file* file)
{
    return counting(file)->real();
}

int cClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xClose(r);
}
int cRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xRead(r, out, amount, offset);
}
int cWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset)
{
    const int flags = counting(f)->flags;
    if (flags & g_failFile) {
        ++g_fileWrites;
        if (g_failAt > 0 && (g_fileWrites == g_failAt || (g_failFromThenOn && g_fileWrites > g_failAt)))
            return g_failCode;
    }
    if (flags & SQLITE_OPEN_MAIN_DB)
        g_databaseWritten = true;
    else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && g_databaseWritten)
        g_journalAfterDatabase = true;
    noteBefore(counting(f)->path);
    sqlite3_file* r = realOf(f);
    const int rc = r->pMethods->xWrite(r, in, amount, offset);
    if (rc == SQLITE_OK)
        record(Op::Write, counting(f)->path, offset, in, amount);
    return rc;
}
int cTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    noteBefore(counting(f)->path);
    sqlite3_file* r = realOf(f);
    const int rc = r->pMethods->xTruncate(r, size);
    if (rc == SQLITE_OK)
        record(Op::Truncate, counting(f)->path, size);
    return rc;
}
// Left out: the recording knows what a sync makes lasting, and a real one costs a disk's time.
int cSync(sqlite3_file* f, int)
{
    const int flags = counting(f)->flags;
    if (g_journalSyncLate && (flags & SQLITE_OPEN_MAIN_JOURNAL)) {
        g_owedJournalSync = counting(f)->path;
        return SQLITE_OK;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) && !g_owedJournalSync.empty()) {
        record(Op::Sync, g_owedJournalSync.c_str());
        g_owedJournalSync.clear();
    }
    noteBefore(counting(f)->path);
    record(Op::Sync, counting(f)->path);
    return SQLITE_OK;
}
int cFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileSize(r, size);
}
int cLock(sqlite3_file* f, int level)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xLock(r, level);
}
int cUnlock(sqlite3_file* f, int level)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xUnlock(r, level);
}
int cCheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int cFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int cSectorSize(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSectorSize(r);
}
int cDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1, as the cipher layer above uses no more.
const sqlite3_io_methods kCountingMethods = {
    1, cClose, cRead, cWrite, cTruncate, cSync, cFileSize, cLock, cUnlock, cCheckReservedLock,
    cFileControl, cSectorSize, cDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int cOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_file* r = counting(file)->real();
    r->pMethods = nullptr;
    file->pMethods = nullptr;
    noteBefore(name);
    const int rc = g_real->xOpen(g_real, name, r, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (r->pMethods)
            r->pMethods->xClose(r);
        return rc;
    }
    counting(file)->flags = flags;
    counting(file)->path = name;
    file->pMethods = &kCountingMethods;
    if (name)
        record(Op::Open, name);
    return SQLITE_OK;
}
int cDelete(sqlite3_vfs*, const char* name, int)
{
    noteBefore(name);
    // Without the sync of the folder: a deletion lasts in the recording anyway.
    const int rc = g_real->xDelete(g_real, name, 0);
    if (rc == SQLITE_OK)
        record(Op::Delete, name);
    if (name && g_owedJournalSync == name)
        g_owedJournalSync.clear();
    return rc;
}
int cAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int cFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}
int cRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}
int cSleep(sqlite3_vfs*, int us)
{
    return g_real->xSleep(g_real, us);
}
int cCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}
int cCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}
int cGetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

bool registerCountingVfs()
{
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_counting = sqlite3_vfs{};
    g_counting.iVersion = 2;
    g_counting.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_real->szOsFile;
    g_counting.mxPathname = g_real->mxPathname;
    g_counting.zName = "kelvo-crash-counter";
    g_counting.xOpen = cOpen;
    g_counting.xDelete = cDelete;
    g_counting.xAccess = cAccess;
    g_counting.xFullPathname = cFullPathname;
    g_counting.xRandomness = cRandomness;
    g_counting.xSleep = cSleep;
    g_counting.xCurrentTime = cCurrentTime;
    g_counting.xGetLastError = cGetLastError;
    g_counting.xCurrentTimeInt64 = cCurrentTimeInt64;
    return sqlite3_vfs_register(&g_counting, 1) == SQLITE_OK;
}

// Before main: the cipher layer takes the default file layer once, at its first use.
const bool g_registered = registerCountingVfs();

// ---- the rows ----

struct Transaction {
    const char* name;
    bool spills; // writes database pages before its commit
    const char* sql;
};

// The file holds 300 rows of about 110 bytes: some 40 pages of 1024 bytes.
constexpr char kSetup[] = "CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300) "
                          "INSERT INTO T SELECT i, printf('%0100d', i) FROM c;";

const Transaction kTransactions[] = {
    // About 20 new pages: the held pages fill and go out several times before the commit.
    {"insert", false, "BEGIN;"
               "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<460) "
               "INSERT INTO T SELECT i, printf('new%0100d', i) FROM c;"
               "COMMIT;"},
    // One row in five, on every leaf page: the journal takes a record of each.
    {"update", false, "BEGIN;"
               "UPDATE T SET V = printf('upd%097d', ID) WHERE ID % 5 = 0;"
               "COMMIT;"},
    // More changed pages than the cache keeps: pages go to the file (after a sync of the journal) long
    // before the commit, and the journal grows on behind a second header.
    {"spill", true, "PRAGMA cache_size=10;"
              "BEGIN;"
              "UPDATE T SET V = V || printf('%040d', ID);"
              "WITH RECURSIVE c(i) AS (SELECT 301 UNION ALL SELECT i+1 FROM c WHERE i<600) "
              "INSERT INTO T SELECT i, printf('big%0150d', i) FROM c;"
              "DELETE FROM T WHERE ID % 7 = 3;"
              "COMMIT;"},
    // Every other row: every leaf page changes and pages go to the free list.
    {"delete", false, "DELETE FROM T WHERE ID % 2 = 0;"},
};

// The engine's default, which syncs the journal before it writes any database page, and no sync at all
// (which the layer accepts): then only the order of the writes keeps a journal able to undo them.
struct Synchronous {
    const char* name;
    const char* pragma;
};
const Synchronous kSynchronous[] = {{"synchronous FULL", ""}, {"synchronous OFF", "PRAGMA synchronous=OFF;"}};

// A keyed file of the sibling programs' page size, a plain one, and a keyed one of larger pages (the
// cipher layer holds eight of them too, and the transactions touch fewer).
struct FileKind {
    const char* name;
    const unsigned char* key;
    int keyLength;
    int pageSize;
};
const FileKind kFiles[] = {{"keyed", dbtest::kKey, 16, 1024}, {"plain", nullptr, 0, 1024},
                           {"keyed 4096", dbtest::kKey, 16, 4096}};

// Each test runs once for each kind of file; CTest runs the kinds side by side (one entry each).
std::string kindName(const ::testing::TestParamInfo<FileKind>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        if (*c != ' ')
            name += name.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    }
    return name;
}

// The files live in memory where the system has a folder there: the tests rewrite them some ten thousand
// times, which on a disk busy with other work takes most of their time.
QString scratchFolder()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return base + QStringLiteral("/kelvo-crash-XXXXXX");
}

class CipherCrashTest : public ::testing::TestWithParam<FileKind> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()) << dir.errorString().toStdString(); }

    std::string file() const { return dir.filePath("c.db").toStdString(); }
    std::string journal() const { return file() + "-journal"; }

    // A connection to the file, not yet open.
    static std::unique_ptr<CQelDatabase_SQLite> connection(const FileKind& kind, const char* name)
    {
        auto db = std::make_unique<CQelDatabase_SQLite>(name);
        if (kind.key)
            db->SetKey(kind.key, kind.keyLength);
        return db;
    }

    std::unique_ptr<CQelDatabase_SQLite> open(const FileKind& kind, const char* name = "crash")
    {
        auto db = connection(kind, name);
        EXPECT_TRUE(db->Open(file().c_str()));
        return db;
    }

    // A new file with the first 300 rows; answers its rows.
    std::string create(const FileKind& kind)
    {
        QFile::remove(QString::fromStdString(file()));
        QFile::remove(QString::fromStdString(journal()));
        {
            dbtest::RawConnection raw(file(), kind.key, kind.keyLength);
            EXPECT_EQ(raw.exec("PRAGMA page_size=" + std::to_string(kind.pageSize) + ";"), SQLITE_OK);
            EXPECT_EQ(raw.exec(kSetup), SQLITE_OK);
        }
        auto db = open(kind);
        return rows(*db);
    }

    // Every row in ID order, or an error text.
    static std::string rows(CQelDatabase_SQLite& db)
    {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db.GetHandle(), "SELECT ID, V FROM T ORDER BY ID", -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db.GetHandle());
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            out += std::to_string(sqlite3_column_int64(stmt, 0)) + '=';
            out += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            out += ';';
        }
        if (rc != SQLITE_DONE)
            out = std::string("error: ") + sqlite3_errmsg(db.GetHandle());
        sqlite3_finalize(stmt);
        return out;
    }

    // Puts back the file as it was, with no journal.
    void restore(const Bytes& database)
    {
        writeFile(file(), database);
        QFile::remove(QString::fromStdString(journal()));
    }

    // Opens the file, runs the transaction and closes it; answers the engine's result.
    int attempt(const FileKind& kind, const std::string& sql)
    {
        auto db = open(kind, "writer");
        g_fileWrites = 0;
        g_databaseWritten = g_journalAfterDatabase = false;
        const int rc = sqlite3_exec(db->GetHandle(), sql.c_str(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(rc == SQLITE_OK || g_failAt > 0) << sqlite3_errmsg(db->GetHandle());
        db.reset();
        return rc;
    }
    void transact(const FileKind& kind, const std::string& sql) { attempt(kind, sql); }

    // Opens the file (rolling back a journal left behind) and reads every row.
    void recover(const FileKind& kind)
    {
        auto db = open(kind, "recovering");
        rows(*db);
    }

    // Runs what twice from the same files, recording its calls, and answers the first recording (the files
    // stay as the second run left them). The second run must make the calls the first made: the crash
    // points are those of a run that is the same every time.
    static Recording recordTwice(const std::function<void()>& what)
    {
        const auto run = [&what] {
            Recording recording;
            g_recording = &recording;
            what();
            g_recording = nullptr;
            return recording;
        };
        Recording first = run();
        for (const auto& [path, bytes] : first.before)
            putFile(path, bytes);
        const Recording second = run();
        const auto a = first.shape();
        const auto b = second.shape();
        const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        EXPECT_TRUE(ia == a.end() && ib == b.end())
            << "the second run differs at call " << (ia - a.begin()) + 1 << " of " << a.size() << ": "
            << (ia == a.end() ? "none" : *ia) << " the first time, " << (ib == b.end() ? "none" : *ib) << " now";
        return first;
    }

    // The file reopened after a crash: its rows, and what is wrong with it ("": it opens whole and leaves
    // no hot journal behind).
    struct Reopened {
        std::string rows;
        std::string fault;
    };
    Reopened reopen(const FileKind& kind)
    {
        Reopened out;
        {
            auto db = connection(kind, "crash");
            if (!db->Open(file().c_str()))
                return {"", "the file does not open"};
            std::string report;
            if (!db->IntegrityCheck(report))
                out.fault = "the integrity check does not run";
            else if (report != "ok\n")
                out.fault = "the integrity check reports " + report.substr(0, 200);
            out.rows = rows(*db);
        }
        // A journal killed before its records were counted may stay behind, empty or with its header
        // zeroed by the rollback: the engine takes such a file for no journal.
        const auto left = dbtest::readFile(journal());
        if (out.fault.empty() && !left.empty() && left[0] != 0)
            out.fault = "a hot journal outlived the rollback";
        return out;
    }

    // The rows after a crash, which must leave the file whole.
    std::string afterCrash(const FileKind& kind)
    {
        Reopened now = reopen(kind);
        EXPECT_EQ(now.fault, "");
        return std::move(now.rows);
    }

    // Plays every crash the recorded transaction may meet before its call reached + 1 of total (reached ==
    // total: after its last call) and answers what went wrong, one line for each crash that went wrong. A kill
    // leaves what reached the file system. A power cut takes back, file by file, the writes no sync made
    // lasting, and keeps the promise only when the engine syncs: then, as after a kill, the old rows stand up
    // to the deletion of the journal (the last call) and the new ones after it. Without syncs only the power
    // cut that takes everything back is played, and it must leave a whole file with the old rows or the new.
    std::vector<std::string> crashFaults(const FileKind& kind, const Replay& replay, long reached, long total,
                                         bool syncs, const std::string& oldRows, const std::string& newRows,
                                         long& checked)
    {
        std::vector<std::string> faults;
        const unsigned crashes = 1u << replay.unsynced().size();
        for (unsigned takenBack = 0; takenBack < crashes; ++takenBack) {
            const bool kill = takenBack == 0;
            if (!syncs && !kill && takenBack != crashes - 1)
                continue;
            replay.writeOut(takenBack);
            const Reopened now = reopen(kind);
            ++checked;
            const std::string where = replay.describe(takenBack) +
                                      (reached == total ? " after the last call"
                                                        : " before call " + std::to_string(reached + 1)) +
                                      " of " + std::to_string(total) + ": ";
            if (!now.fault.empty())
                faults.push_back(where + now.fault);
            else if (now.rows != oldRows && now.rows != newRows)
                faults.push_back(where + "a mix of rows: " + std::to_string(now.rows.size()) + " bytes, " +
                                 now.rows.substr(0, 120));
            else if ((syncs || kill) && (now.rows == newRows) != (reached == total))
                faults.push_back(where +
                                 (reached == total ? "the commit is lost" : "the new rows stand before the commit"));
        }
        return faults;
    }

    static void summary(const char* what, long points, std::chrono::steady_clock::time_point start)
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("[          ] %ld %s checked in %.1f s\n", points, what, took.count());
    }

    QTemporaryDir dir{scratchFolder()};
};

TEST_P(CipherCrashTest, ACrashAtAnyWriteSyncTruncateOrDeleteLeavesTheOldRowsOrTheNew)
{
    ASSERT_TRUE(g_registered);
    const auto start = std::chrono::steady_clock::now();
    long checked = 0;
    {
        const FileKind& kind = GetParam();
        for (const Transaction& t : kTransactions) {
            for (const Synchronous& sync : kSynchronous) {
                SCOPED_TRACE(std::string(kind.name) + " " + t.name + ", " + sync.name);
                const std::string sql = std::string(sync.pragma) + t.sql;
                const bool syncs = *sync.pragma == 0;
                const std::string oldRows = create(kind);
                ASSERT_EQ(oldRows.substr(0, 4), "1=00");

                const Recording run = recordTwice([&] { transact(kind, sql); });
                const long total = run.points();
                std::string newRows;
                {
                    auto db = open(kind);
                    newRows = rows(*db);
                }
                ASSERT_NE(newRows, oldRows);
                ASSERT_GT(total, 10) << "the recording layer sits under the cipher layer";
                ASSERT_EQ(g_journalAfterDatabase, t.spills);
                std::printf("[          ] %s %s, %s: %ld crash points\n", kind.name, t.name, sync.name, total);

                Replay replay(run);
                // The last point lies past the transaction's last call: the commit stands.
                for (long reached = 0; reached <= total; ++reached) {
                    replay.reach(reached);
                    for (const std::string& fault :
                         crashFaults(kind, replay, reached, total, syncs, oldRows, newRows, checked))
                        ADD_FAILURE() << fault;
                    if (HasFailure())
                        return;
                }
            }
        }
    }
    summary("crashes (kills and power cuts)", checked, start);
}

// The crashes above catch a file layer that syncs the journal too late: with the journal's sync put off
// until the database's (every sync still made, the journal's after the database pages it must come before),
// a power cut that keeps the database as written and the journal as of its last sync leaves a file the
// journal cannot undo, in every transaction. A kill cannot show it.
TEST_P(CipherCrashTest, APowerCutShowsAJournalSyncPutOffUntilTheDatabaseSync)
{
    ASSERT_TRUE(g_registered);
    const FileKind& kind = GetParam();
    for (const Transaction& t : kTransactions) {
        SCOPED_TRACE(std::string(kind.name) + " " + t.name);
        const std::string oldRows = create(kind);
        g_journalSyncLate = true;
        const Recording run = recordTwice([&] { transact(kind, t.sql); });
        g_journalSyncLate = false;
        g_owedJournalSync.clear();
        std::string newRows;
        {
            auto db = open(kind);
            newRows = rows(*db);
        }
        ASSERT_NE(newRows, oldRows);
        const long total = run.points();
        long checked = 0;
        std::vector<std::string> faults;
        Replay replay(run);
        for (long reached = 0; reached <= total && faults.empty(); ++reached) {
            replay.reach(reached);
            faults = crashFaults(kind, replay, reached, total, true, oldRows, newRows, checked);
        }
        ASSERT_FALSE(faults.empty()) << "no crash of " << checked << " shows the journal's late sync";
        std::printf("[          ] %s %s: after %ld crashes, %s\n", kind.name, t.name, checked, faults[0].c_str());
        for (const std::string& fault : faults)
            EXPECT_EQ(fault.rfind("power cut", 0), 0u) << fault;
    }
}

// A write that fails: the layer has answered the engine's writes before they reached the file, so the error
// comes back at a later call (on a keyed file with no syncs, a journal's at the first write of a database
// page). Whatever write fails, the file reopens whole with the old rows or the new, and with the old ones
// when the disk stays full. A table over the writes of each transaction.
struct WriteFault {
    const char* name;
    int file; // the open flag of the file whose write fails
    bool fromThenOn;
    int code;
};
const WriteFault kWriteFaults[] = {
    {"one journal write fails", SQLITE_OPEN_MAIN_JOURNAL, false, SQLITE_IOERR_WRITE},
    {"one journal write finds the disk full", SQLITE_OPEN_MAIN_JOURNAL, false, SQLITE_FULL},
    {"the disk is full from a journal write on", SQLITE_OPEN_MAIN_JOURNAL, true, SQLITE_FULL},
    {"the disk is full from a database write on", SQLITE_OPEN_MAIN_DB, true, SQLITE_FULL},
};

TEST_P(CipherCrashTest, AWriteThatFailsLeavesTheOldRowsOrTheNew)
{
    ASSERT_TRUE(g_registered);
    const auto start = std::chrono::steady_clock::now();
    long checked = 0;
    {
        const FileKind& kind = GetParam();
        for (const Transaction& t : kTransactions) {
            for (const Synchronous& sync : kSynchronous) {
                const std::string sql = std::string(sync.pragma) + t.sql;
                const std::string oldRows = create(kind);
                const auto before = dbtest::readFile(file());
                std::string newRows;
                for (const WriteFault& fault : kWriteFaults) {
                    SCOPED_TRACE(std::string(kind.name) + " " + t.name + ", " + sync.name + ", " + fault.name);
                    // The whole transaction once, to count the writes and see its rows.
                    restore(before);
                    g_failFile = fault.file;
                    transact(kind, sql);
                    const long writes = g_fileWrites;
                    {
                        auto db = open(kind);
                        newRows = rows(*db);
                    }
                    ASSERT_NE(newRows, oldRows);
                    ASSERT_GT(writes, 1);
                    std::printf("[          ] %s %s, %s, %s: %ld writes\n", kind.name, t.name, sync.name, fault.name,
                                writes);
                    for (long at = 1; at <= writes; ++at) {
                        SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes));
                        restore(before);
                        g_failAt = at;
                        g_failFromThenOn = fault.fromThenOn;
                        g_failCode = fault.code;
                        const int rc = attempt(kind, sql);
                        g_failAt = -1;
                        const std::string now = afterCrash(kind);
                        EXPECT_TRUE(now == oldRows || now == newRows)
                            << "a mix of rows: " << now.size() << " bytes, " << now.substr(0, 120);
                        if (fault.fromThenOn) {
                            EXPECT_NE(rc, SQLITE_OK);
                            EXPECT_TRUE(now == oldRows) << "the new rows stand, or a mix";
                        }
                        ++checked;
                        if (HasFailure())
                            return;
                    }
                }
            }
        }
    }
    summary("failing writes", checked, start);
}

// A caller that goes on writing whole pages to a keyed file whose writes fail: from the write whose flush
// failed on, every write answers the error and the layer holds no more pages than it has room for. What
// the layer answered OK for is not lost: once the disk takes writes again, the next call on the file (the
// sync that follows the engine's page writes, or the unlock that ends its transaction) writes it. When the
// disk is still full at that unlock, the transaction is over and nothing held may reach the file after it.
// Each write puts a mark of its own into its page, so that a page the layer dropped shows.
struct DiskBack {
    const char* name;
    bool beforeUnlock; // the disk takes writes again before the transaction ends
    bool sync;         // and the engine syncs before it ends the transaction
};
const DiskBack kDiskBack[] = {
    {"the disk takes writes again before the engine's sync", true, true},
    {"the disk takes writes again before the transaction ends", true, false},
    {"the disk is still full when the transaction ends", false, false},
};

TEST_P(CipherCrashTest, WholePagesWrittenAfterAFailedFlushAnswerTheErrorAndNoneIsLost)
{
    ASSERT_TRUE(g_registered);
    constexpr int kHeld = 8; // pages the layer holds at most (for pages of up to 8 KB)
    {
        const FileKind& kind = GetParam();
        if (!kind.key)
            GTEST_SKIP() << "a plain file's pages are not held";
        const Codec::Key key = Codec::DeriveKey(kind.key, kind.keyLength);
        const auto size = static_cast<std::size_t>(kind.pageSize);
        // The file's pages, deciphered.
        const auto plainPages = [&](const Bytes& bytes) {
            std::vector<Bytes> out;
            for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
                out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
                EXPECT_TRUE(Codec::CryptPageAes(static_cast<std::uint32_t>(at / size + 1), false, key,
                                                out.back().data(), size, out.back().data()));
            }
            return out;
        };
        for (const DiskBack& back : kDiskBack) {
            SCOPED_TRACE(std::string(kind.name) + ", " + back.name);
            const std::string oldRows = create(kind);
            const Bytes before = dbtest::readFile(file());
            const std::vector<Bytes> original = plainPages(before);
            const int pages = static_cast<int>(original.size());
            ASSERT_GT(pages, 4);
            // What each page may hold once the held pages went out: what the last write answered OK for
            // wrote into it (its old content before any), or what a later write answered with the error
            // did (the engine cannot know whether that one reached the file).
            std::vector<std::vector<Bytes>> allowed(static_cast<std::size_t>(pages));
            for (int n = 0; n < pages; ++n)
                allowed[n] = {original[n]};
            {
                auto db = open(kind);
                sqlite3* h = db->GetHandle();
                ASSERT_EQ(sqlite3_exec(h, "BEGIN IMMEDIATE; SELECT COUNT(*) FROM T;", nullptr, nullptr, nullptr),
                          SQLITE_OK);
                sqlite3_file* f = nullptr;
                ASSERT_EQ(sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &f), SQLITE_OK);
                g_failFile = SQLITE_OPEN_MAIN_DB;
                g_fileWrites = 0;
                g_failAt = 1;
                g_failFromThenOn = true;
                g_failCode = SQLITE_FULL;
                for (int w = 0; w < 3 * kHeld; ++w) {
                    SCOPED_TRACE("whole-page write " + std::to_string(w + 1));
                    const int n = w % pages;
                    Bytes page = original[n];
                    const std::string mark = "mark of write " + std::to_string(w + 1);
                    std::copy(mark.begin(), mark.end(), page.end() - 32);
                    const int rc = f->pMethods->xWrite(f, page.data(), kind.pageSize, sqlite3_int64(n) * kind.pageSize);
                    EXPECT_EQ(rc, w + 1 < kHeld ? SQLITE_OK : SQLITE_FULL);
                    if (rc == SQLITE_OK)
                        allowed[n] = {page};
                    else
                        allowed[n].push_back(page);
                }
                if (back.beforeUnlock)
                    g_failAt = -1;
                if (back.sync) {
                    EXPECT_EQ(f->pMethods->xSync(f, SQLITE_SYNC_NORMAL), SQLITE_OK);
                }
                sqlite3_exec(h, "ROLLBACK;", nullptr, nullptr, nullptr);
                g_failAt = -1;
                if (!back.beforeUnlock) {
                    EXPECT_EQ(rows(*db), oldRows) << "the connection reads other rows, or an error";
                }
            }
            const Bytes after = dbtest::readFile(file());
            ASSERT_EQ(after.size(), before.size());
            if (!back.beforeUnlock) {
                EXPECT_TRUE(after == before) << "pages held when the transaction ended reached the file";
                EXPECT_EQ(afterCrash(kind), oldRows);
                continue;
            }
            const std::vector<Bytes> now = plainPages(after);
            for (int n = 0; n < pages; ++n) {
                EXPECT_TRUE(std::find(allowed[n].begin(), allowed[n].end(), now[n]) != allowed[n].end())
                    << "page " << n + 1 << " lost the write answered OK for (\""
                    << std::string(allowed[n][0].end() - 32, allowed[n][0].end()).c_str() << "\"): it holds "
                    << (now[n] == original[n] ? "its old content" : "other bytes");
            }
        }
    }
}

// A transaction whose database writes failed gives its lock up with pages it could not write: they must
// never reach the file after that (another connection may have rolled the journal back and committed by
// then), and the connection must read without an error once the disk takes writes again.
TEST_P(CipherCrashTest, AConnectionWhoseWritesFailedWritesNothingOnceItsLockIsGone)
{
    ASSERT_TRUE(g_registered);
    const Transaction& update = kTransactions[1];
    ASSERT_STREQ(update.name, "update");
    {
        const FileKind& kind = GetParam();
        SCOPED_TRACE(kind.name);
        create(kind);
        const auto before = dbtest::readFile(file());
        std::string otherRows;
        {
            auto other = open(kind, "other");
            ASSERT_EQ(sqlite3_exec(other->GetHandle(), "UPDATE T SET V = 'other' WHERE ID = 1;", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            otherRows = rows(*other);
        }
        restore(before);
        g_failFile = SQLITE_OPEN_MAIN_DB;
        transact(kind, update.sql);
        const long writes = g_fileWrites;
        for (long at = 1; at <= writes; ++at) {
            SCOPED_TRACE("the disk is full from database write " + std::to_string(at) + " of " +
                         std::to_string(writes));
            restore(before);
            auto failing = open(kind, "failing");
            g_fileWrites = 0;
            g_failAt = at;
            g_failFromThenOn = true;
            g_failCode = SQLITE_FULL;
            EXPECT_NE(sqlite3_exec(failing->GetHandle(), update.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            g_failAt = -1;
            {
                auto other = open(kind, "other");
                EXPECT_EQ(sqlite3_exec(other->GetHandle(), "UPDATE T SET V = 'other' WHERE ID = 1;", nullptr,
                                       nullptr, nullptr),
                          SQLITE_OK);
            }
            EXPECT_TRUE(rows(*failing) == otherRows) << "the failed connection reads other rows, or an error";
            failing.reset();
            EXPECT_TRUE(afterCrash(kind) == otherRows) << "the failed connection wrote after the other one";
            if (HasFailure())
                return;
        }
    }
}

// The rollback of a journal left by a crash writes pages too (held back on a keyed file like any
// others): killed at any of its calls, or cut off by a power cut (each file as written or as of its last
// sync), the next open takes it up and ends with the old rows.
TEST_P(CipherCrashTest, ACrashDuringTheRollbackOfACrashIsTakenUpByTheNextOpen)
{
    ASSERT_TRUE(g_registered);
    const auto start = std::chrono::steady_clock::now();
    long checked = 0;
    {
        const FileKind& kind = GetParam();
        for (const Transaction& t : kTransactions) {
            SCOPED_TRACE(std::string(kind.name) + " " + t.name);
            const std::string oldRows = create(kind);
            const auto before = dbtest::readFile(file());
            const Recording run = recordTwice([&] { transact(kind, t.sql); });

            // Killed just before the journal is deleted: every changed page is in the file, and in the journal.
            Replay crash(run);
            crash.reach(run.points() - 1);
            crash.writeOut(0);
            ASSERT_FALSE(dbtest::readFile(journal()).empty());
            ASSERT_NE(dbtest::readFile(file()), before);

            const Recording rollback = recordTwice([&] { recover(kind); });
            const long total = rollback.points();
            ASSERT_GT(total, 2) << "the rollback writes pages, syncs and deletes the journal";
            std::printf("[          ] %s %s: %ld crash points in the rollback\n", kind.name, t.name, total);
            Replay replay(rollback);
            for (long reached = 0; reached < total; ++reached) {
                replay.reach(reached);
                const unsigned crashes = 1u << replay.unsynced().size();
                for (unsigned takenBack = 0; takenBack < crashes; ++takenBack) {
                    SCOPED_TRACE("rollback " + replay.describe(takenBack) + " before call " +
                                 std::to_string(reached + 1) + " of " + std::to_string(total));
                    replay.writeOut(takenBack);
                    EXPECT_EQ(afterCrash(kind), oldRows);
                    ++checked;
                }
                if (HasFailure())
                    return;
            }
        }
    }
    summary("crashes in rollbacks (kills and power cuts)", checked, start);
}

INSTANTIATE_TEST_SUITE_P(Files, CipherCrashTest, ::testing::ValuesIn(kFiles), kindName);

} // namespace
