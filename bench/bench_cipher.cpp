// Keyed against plain database files on the same data: a bulk insert of trainings in one
// transaction, and a cold full scan (fresh connection, empty page cache). Prints the keyed/plain
// ratios at the end. KELVO_BENCH_SMOKE=1 shrinks the data for a quick run.
#include "data/CQelDatabase_SQLite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};

int rowCount()
{
    static const int rows = std::getenv("KELVO_BENCH_SMOKE") ? 500 : 10000;
    return rows;
}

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

void BM_BulkInsert(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    for (auto _ : state)
        insertTrainings(keyed);
    state.SetLabel(keyed ? "keyed" : "plain");
    state.counters["rows"] = rowCount();
}

void BM_ColdScan(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    insertTrainings(keyed);
    long long total = 0;
    for (auto _ : state) {
        CQelDatabase_SQLite db("Qel Database v.3.0");
        openDb(db, keyed);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.GetHandle(), "SELECT * FROM BalanceTrainings", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            total += sqlite3_column_int(stmt, 6) + sqlite3_column_bytes(stmt, 11);
        sqlite3_finalize(stmt);
    }
    benchmark::DoNotOptimize(total);
    state.SetLabel(keyed ? "keyed" : "plain");
}

BENCHMARK(BM_BulkInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Per benchmark the time of each repetition; the ratios use the medians.
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> medians;
    double median(const std::string& name)
    {
        if (medians.count(name))
            return medians[name];
        auto v = times[name];
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* name) {
        const double plain = reporter.median(std::string(name) + "/0");
        const double keyed = reporter.median(std::string(name) + "/1");
        return plain > 0 ? keyed / plain : 0.0;
    };
    std::printf("rows: %d\nwrite ratio (keyed/plain bulk insert): %.2f\nread ratio (keyed/plain cold scan): %.2f\n",
                rowCount(), ratio("BM_BulkInsert"), ratio("BM_ColdScan"));
    benchmark::Shutdown();
    return 0;
}
