// Keyed against plain database files on the same data, measured side by side: every iteration runs the
// plain and the keyed variant of one workload back to back (in ABBA order, so that a drift of the
// machine's load hits both alike) and keeps the keyed/plain ratio of that pair, in the thread's CPU time
// and in wall time. Each benchmark reports the plain and keyed time of its median pair and min / median /
// max of the ratios (ratio_* in CPU time, wall_ratio_* in wall time).
//
// Workloads: a bulk insert of trainings in one transaction, a cold full scan (fresh connection, empty
// page cache), one person's trainings read cold (a fresh connection, the data manager's statement), full
// scans of a file of 10^5 rows that outgrows the engine's page cache, point look-ups by ID on an open
// connection (one statement each, as the data managers make them), one-row update transactions and 2000
// updates in one transaction; and the cost of deciphering one page. KELVO_BENCH_SMOKE=1 shrinks the data
// for a quick run.
#include "data/CQelDatabase_SQLite.h"
#include "data/Codec.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};

bool smoke()
{
    static const bool on = std::getenv("KELVO_BENCH_SMOKE") != nullptr;
    return on;
}

int rowCount() { return smoke() ? 500 : 10000; }
int lookupCount() { return smoke() ? 500 : 20000; }
int updateCount() { return smoke() ? 20 : 100; }
int largeRowCount() { return smoke() ? 2000 : 100000; }
int batchUpdateCount() { return smoke() ? 100 : 2000; }

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The files of the ordinary workloads, and the large files of 10^5 rows.
std::string fileFor(bool keyed, bool large = false)
{
    const char* name = large ? (keyed ? "keyed-large.s3db" : "plain-large.s3db") : (keyed ? "keyed.s3db" : "plain.s3db");
    return folder().filePath(name).toStdString();
}

void openDb(CQelDatabase_SQLite& db, bool keyed, bool large = false)
{
    if (keyed)
        db.SetKey(kKey, 16);
    db.Open(fileFor(keyed, large).c_str());
}

void insertTrainings(bool keyed, bool large = false)
{
    std::remove(fileFor(keyed, large).c_str());
    CQelDatabase_SQLite db("Qel Database v.3.0");
    openDb(db, keyed, large);
    sqlite3* h = db.GetHandle();
    sqlite3_exec(h,
                 "CREATE TABLE BalanceTrainings ( ID integer primary key not null, PersonID integer, TrainingName "
                 "varchar(75), Created double, TrainingInfo text, Supervisor varchar(75), Result integer, Type "
                 "varchar(50), Duration integer, Speed varchar(50), Settings blob, Data blob);",
                 nullptr, nullptr, nullptr);
    db.BeginTransaction();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, Supervisor, "
                       "Result, Type, Duration, Speed, Settings, Data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    const std::u16string settings = u"Course=3;Size=2;Level=5";
    std::vector<unsigned char> data(64);
    const int rows = large ? largeRowCount() : rowCount();
    for (int i = 1; i <= rows; ++i) {
        for (std::size_t b = 0; b < data.size(); ++b)
            data[b] = static_cast<unsigned char>(i + b);
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_int(stmt, 2, i % 50 + 1);
        sqlite3_bind_text(stmt, 3, "Chase", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 4, 46000.0 + i / 100.0);
        sqlite3_bind_text(stmt, 5, "Free training", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, "Supervisor", -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 7, i * 7 % 1000);
        sqlite3_bind_text(stmt, 8, "Chase", -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 9, 120);
        sqlite3_bind_text(stmt, 10, "Normal", -1, SQLITE_STATIC);
        sqlite3_bind_text16(stmt, 11, settings.data(), static_cast<int>(settings.size() * 2), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 12, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    db.Commit();
}

// Both files filled once for the read and update workloads.
void ensureFiles()
{
    static const bool done = [] {
        insertTrainings(false);
        insertTrainings(true);
        return true;
    }();
    (void)done;
}

void ensureLargeFiles()
{
    static const bool done = [] {
        insertTrainings(false, true);
        insertTrainings(true, true);
        return true;
    }();
    (void)done;
}

long long coldScan(bool keyed)
{
    long long total = 0;
    CQelDatabase_SQLite db("Qel Database v.3.0");
    openDb(db, keyed);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.GetHandle(), "SELECT * FROM BalanceTrainings", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        total += sqlite3_column_int(stmt, 6) + sqlite3_column_bytes(stmt, 11);
    sqlite3_finalize(stmt);
    return total;
}

// The rows of one person as the training data controller reads them: every column, texts as UTF-16.
long long selectByPerson(sqlite3* h, int person)
{
    long long total = 0;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM BalanceTrainings WHERE PersonID = ?", -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, person);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        total += sqlite3_column_int(stmt, 0) + sqlite3_column_int(stmt, 6) + sqlite3_column_int(stmt, 8);
        total += static_cast<long long>(sqlite3_column_double(stmt, 3));
        for (int column : {2, 4, 5, 7, 9, 10}) {
            sqlite3_column_text16(stmt, column);
            total += sqlite3_column_bytes16(stmt, column);
        }
        total += sqlite3_column_bytes(stmt, 11);
    }
    sqlite3_finalize(stmt);
    return total;
}

// A fresh connection (empty page cache) that reads one person's trainings, as the data manager does
// after it opened the file.
long long coldSelectByPerson(bool keyed)
{
    CQelDatabase_SQLite db("Qel Database v.3.0");
    openDb(db, keyed);
    return selectByPerson(db.GetHandle(), 7);
}

// An open connection per variant for the look-ups and updates, as the program keeps its database open.
CQelDatabase_SQLite& openConnection(bool keyed)
{
    static std::map<bool, std::unique_ptr<CQelDatabase_SQLite>> connections;
    auto& db = connections[keyed];
    if (!db) {
        db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
        openDb(*db, keyed);
    }
    return *db;
}

long long pointLookups(bool keyed)
{
    sqlite3* h = openConnection(keyed).GetHandle();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, "SELECT Result, Settings FROM BalanceTrainings WHERE ID = ?", -1, &stmt, nullptr);
    std::minstd_rand ids(7);
    long long total = 0;
    for (int n = 0; n < lookupCount(); ++n) {
        sqlite3_bind_int(stmt, 1, static_cast<int>(ids() % rowCount()) + 1);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            total += sqlite3_column_int(stmt, 0) + sqlite3_column_bytes(stmt, 1);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return total;
}

// Full scans of the large file on an open connection: the file outgrows the page cache, so every pass
// reads (and deciphers) every page again.
long long largeScans(bool keyed)
{
    static std::map<bool, std::unique_ptr<CQelDatabase_SQLite>> connections;
    auto& db = connections[keyed];
    if (!db) {
        db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
        openDb(*db, keyed, true);
    }
    return selectByPerson(db->GetHandle(), 3);
}

// count updates of random rows on the open connection, perTransaction of them in each transaction.
long long updates(bool keyed, int count, int perTransaction, unsigned seed)
{
    CQelDatabase_SQLite& db = openConnection(keyed);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.GetHandle(), "UPDATE BalanceTrainings SET Result = Result + 1 WHERE ID = ?", -1, &stmt,
                       nullptr);
    std::minstd_rand ids(seed);
    for (int n = 0; n < count; ++n) {
        if (n % perTransaction == 0)
            db.BeginTransaction();
        sqlite3_bind_int(stmt, 1, static_cast<int>(ids() % rowCount()) + 1);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (n % perTransaction == perTransaction - 1 || n == count - 1)
            db.Commit();
    }
    sqlite3_finalize(stmt);
    return count;
}

// One-row update transactions.
long long rowUpdates(bool keyed)
{
    return updates(keyed, updateCount(), 1, 11);
}

// 2000 updates in one transaction: the pages read, their journal images and the pages written back at
// the commit.
long long batchUpdates(bool keyed)
{
    return updates(keyed, batchUpdateCount(), batchUpdateCount(), 13);
}

// CPU time of this thread and wall time. On a shared machine other processes lengthen the wall time of
// either side of a pair at random, but not the work this thread does (the cipher is CPU work; the waits
// for the disk are not counted in CPU time, so there the update and insert figures compare the CPU cost of
// the two files). Wall time holds what the person waits for, the kernel's reads and syncs included.
struct Times {
    double cpu = 0;
    double wall = 0;
};

Times timesOf(const std::function<void()>& work)
{
    timespec a{}, b{};
    const auto wallStart = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    const auto wallEnd = std::chrono::steady_clock::now();
    return {double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9,
            std::chrono::duration<double>(wallEnd - wallStart).count()};
}

// Median pair of one measure: its plain and keyed times and the ratios' spread, as counters named
// <prefix>plain_ms, <prefix>keyed_ms, <prefix>ratio_min / _median / _max.
void reportPairs(benchmark::State& state, const std::string& prefix, const std::vector<double>& plain,
                 const std::vector<double>& keyed)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < plain.size(); ++i)
        ratios.push_back(plain[i] > 0 ? keyed[i] / plain[i] : 0.0);
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto at = std::find(ratios.begin(), ratios.end(), median) - ratios.begin();
    state.counters[prefix + "plain_ms"] = plain[at] * 1e3;
    state.counters[prefix + "keyed_ms"] = keyed[at] * 1e3;
    state.counters[prefix + "ratio_min"] = sorted.front();
    state.counters[prefix + "ratio_median"] = median;
    state.counters[prefix + "ratio_max"] = sorted.back();
}

// The plain and keyed variants side by side; ABBA order over consecutive iterations.
void runPaired(benchmark::State& state, const std::function<void(bool)>& work)
{
    std::vector<double> plainCpu, keyedCpu, plainWall, keyedWall;
    bool keyedFirst = false;
    for (auto _ : state) {
        Times p, k;
        if (keyedFirst) {
            k = timesOf([&] { work(true); });
            p = timesOf([&] { work(false); });
        } else {
            p = timesOf([&] { work(false); });
            k = timesOf([&] { work(true); });
        }
        keyedFirst = !keyedFirst;
        plainCpu.push_back(p.cpu);
        keyedCpu.push_back(k.cpu);
        plainWall.push_back(p.wall);
        keyedWall.push_back(k.wall);
        state.SetIterationTime(p.cpu + k.cpu);
    }
    if (plainCpu.empty())
        return;
    reportPairs(state, "", plainCpu, keyedCpu);
    reportPairs(state, "wall_", plainWall, keyedWall);
    state.counters["pairs"] = static_cast<double>(plainCpu.size());
}

// A read workload side by side; what it read is kept from the optimiser.
void runReads(benchmark::State& state, long long (*work)(bool))
{
    long long total = 0;
    runPaired(state, [&](bool keyed) { total += work(keyed); });
    benchmark::DoNotOptimize(total);
}

void BM_Insert(benchmark::State& state)
{
    runPaired(state, [](bool keyed) { insertTrainings(keyed); });
    state.counters["rows"] = rowCount();
}

void BM_ColdScan(benchmark::State& state)
{
    ensureFiles();
    runReads(state, coldScan);
}

void BM_ColdSelectByPerson(benchmark::State& state)
{
    ensureFiles();
    runReads(state, coldSelectByPerson);
}

void BM_LargeScans(benchmark::State& state)
{
    ensureLargeFiles();
    runReads(state, largeScans);
    state.counters["rows"] = largeRowCount();
}

void BM_PointLookups(benchmark::State& state)
{
    ensureFiles();
    runReads(state, pointLookups);
    state.counters["lookups"] = lookupCount();
}

void BM_RowUpdates(benchmark::State& state)
{
    ensureFiles();
    runPaired(state, [](bool keyed) { rowUpdates(keyed); });
    state.counters["transactions"] = updateCount();
}

void BM_BatchUpdates(benchmark::State& state)
{
    ensureFiles();
    runPaired(state, [](bool keyed) { batchUpdates(keyed); });
    state.counters["updates"] = batchUpdateCount();
}

// One page of 1024 bytes deciphered by a codec: /0 a new page each time (its key and IV computed, two MD5
// digests, as a cold scan needs), /1 the same page again (key and IV kept, as page 1 and the upper b-tree
// pages of the look-ups): the AES key schedule and CBC over the page.
void BM_PageDecipher(benchmark::State& state)
{
    Codec codec;
    codec.isEncrypted = codec.hasReadKey = true;
    codec.DeriveReadKey(kKey, 16);
    std::vector<std::uint8_t> page(1024, 0x5A);
    const bool samePage = state.range(0) != 0;
    std::uint32_t number = 1;
    for (auto _ : state) {
        if (!codec.DecryptPage(number, page.data(), page.size()))
            state.SkipWithError("the cipher failed");
        if (!samePage)
            ++number;
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}
BENCHMARK(BM_PageDecipher)->Arg(0)->Arg(1);

// Enough pairs for a median even in a short run; KELVO_BENCH_PAIRS=<n> runs n pairs of every workload
// (made odd, so that the median is one pair's), for a longer run whose median moves less.
constexpr int kMinPairs = 9;

int pairs(int standard)
{
    const char* text = std::getenv("KELVO_BENCH_PAIRS");
    const int asked = text ? std::atoi(text) : 0;
    if (asked <= 0)
        return standard;
    return asked | 1;
}

BENCHMARK(BM_Insert)->UseManualTime()->Iterations(pairs(kMinPairs))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdScan)->UseManualTime()->Iterations(pairs(2 * kMinPairs + 1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdSelectByPerson)->UseManualTime()->Iterations(pairs(2 * kMinPairs + 1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeScans)->UseManualTime()->Iterations(pairs(kMinPairs))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointLookups)->UseManualTime()->Iterations(pairs(2 * kMinPairs + 1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowUpdates)->UseManualTime()->Iterations(pairs(kMinPairs))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchUpdates)->UseManualTime()->Iterations(pairs(kMinPairs))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
