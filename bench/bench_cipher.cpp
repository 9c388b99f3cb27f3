// Keyed against plain database files on the same data, measured side by side in thread CPU time: every iteration runs the
// plain and the keyed variant of one workload back to back (in ABBA order, so that a drift of the
// machine's load hits both alike) and keeps the keyed/plain ratio of that pair. Each benchmark reports
// the plain and keyed time of its median pair and min / median / max of the ratios.
//
// Workloads: a bulk insert of trainings in one transaction, a cold full scan (fresh connection, empty
// page cache), point look-ups by ID on an open connection (one statement each, as the data managers
// make them) and one-row update transactions; and the cost of deciphering one page. KELVO_BENCH_SMOKE=1
// shrinks the data for a quick run.
#include "data/CQelDatabase_SQLite.h"
#include "data/Codec.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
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

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::string fileFor(bool keyed)
{
    return folder().filePath(keyed ? "keyed.s3db" : "plain.s3db").toStdString();
}

void openDb(CQelDatabase_SQLite& db, bool keyed)
{
    if (keyed)
        db.SetKey(kKey, 16);
    db.Open(fileFor(keyed).c_str());
}

void insertTrainings(bool keyed)
{
    std::remove(fileFor(keyed).c_str());
    CQelDatabase_SQLite db("Qel Database v.3.0");
    openDb(db, keyed);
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
    for (int i = 1; i <= rowCount(); ++i) {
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

long long rowUpdates(bool keyed)
{
    CQelDatabase_SQLite& db = openConnection(keyed);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.GetHandle(), "UPDATE BalanceTrainings SET Result = Result + 1 WHERE ID = ?", -1, &stmt,
                       nullptr);
    std::minstd_rand ids(11);
    for (int n = 0; n < updateCount(); ++n) {
        db.BeginTransaction();
        sqlite3_bind_int(stmt, 1, static_cast<int>(ids() % rowCount()) + 1);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        db.Commit();
    }
    sqlite3_finalize(stmt);
    return updateCount();
}

// CPU time of this thread: on a shared machine other processes lengthen the wall time of either side of
// a pair at random, but not the work this thread does (the cipher is CPU work; syncs to disk are not
// counted, so the update and insert figures compare the CPU cost of the two files).
double secondsOf(const std::function<void()>& work)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// The plain and keyed variants side by side; ABBA order over consecutive iterations.
void runPaired(benchmark::State& state, const std::function<void(bool)>& work)
{
    std::vector<double> plain, keyed, ratios;
    bool keyedFirst = false;
    for (auto _ : state) {
        double p = 0, k = 0;
        if (keyedFirst) {
            k = secondsOf([&] { work(true); });
            p = secondsOf([&] { work(false); });
        } else {
            p = secondsOf([&] { work(false); });
            k = secondsOf([&] { work(true); });
        }
        keyedFirst = !keyedFirst;
        plain.push_back(p);
        keyed.push_back(k);
        ratios.push_back(p > 0 ? k / p : 0.0);
        state.SetIterationTime(p + k);
    }
    if (ratios.empty())
        return;
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto at = std::find(ratios.begin(), ratios.end(), median) - ratios.begin();
    state.counters["plain_ms"] = plain[at] * 1e3;
    state.counters["keyed_ms"] = keyed[at] * 1e3;
    state.counters["ratio_min"] = sorted.front();
    state.counters["ratio_median"] = median;
    state.counters["ratio_max"] = sorted.back();
    state.counters["pairs"] = static_cast<double>(ratios.size());
}

void BM_Insert(benchmark::State& state)
{
    runPaired(state, [](bool keyed) { insertTrainings(keyed); });
    state.counters["rows"] = rowCount();
}

void BM_ColdScan(benchmark::State& state)
{
    ensureFiles();
    long long total = 0;
    runPaired(state, [&](bool keyed) { total += coldScan(keyed); });
    benchmark::DoNotOptimize(total);
}

void BM_PointLookups(benchmark::State& state)
{
    ensureFiles();
    long long total = 0;
    runPaired(state, [&](bool keyed) { total += pointLookups(keyed); });
    benchmark::DoNotOptimize(total);
    state.counters["lookups"] = lookupCount();
}

void BM_RowUpdates(benchmark::State& state)
{
    ensureFiles();
    runPaired(state, [](bool keyed) { rowUpdates(keyed); });
    state.counters["transactions"] = updateCount();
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
        codec.DecryptPage(number, page.data(), page.size());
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
BENCHMARK(BM_PointLookups)->UseManualTime()->Iterations(pairs(2 * kMinPairs + 1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowUpdates)->UseManualTime()->Iterations(pairs(kMinPairs))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
