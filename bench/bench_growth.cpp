// The shared file as it grows: files of 10^3 to 10^6 trainings of 50 persons (the shared schema, plain and
// keyed) and, for each size, what the program does with them:
//
//   - open_*: the start-up work on the file: open, key check and the data manager with all its caches
//     (wall time, median of the plain/keyed pairs, run in ABBA order, and the thread's CPU time); the
//     keyed/plain ratio of the wall times beside it;
//   - top10_*: one game window's top-10 query, median and largest over 50 queries (persons and games
//     taken in turn), on a manager whose file nobody changed since it was opened;
//   - endgame_*: the database work at the end of a game: the top-10 query and the result window's walk over
//     the person's cached trainings;
//   - after_insert_*: the first top-10 query after another program added one row, on a copy of the file;
//   - after_update_* / after_person_*: the first top-10 query after another program moved an old training to
//     another person, and after it edited a person (any commit of another connection has the row index
//     read again), median and largest of several rounds on that copy; each round begins, as the program
//     does after every game, with the heap's free pages given back to the system. After each first query,
//     side by side: one page scan of the row index alone (scan_*) and the same top-10 query again, now
//     steady (steady_*); after_ratio_*: the median (and largest) over the rounds of first / (scan +
//     steady), whose goal is 1.2; after_faults_*, scan_faults_*, steady_faults_*: the page faults of each
//     (medians), which new memory costs;
//   - startup_*: the same from start-up, in rounds on that copy: the data manager opened, the heap's free
//     pages given back (as the program does after its start-up read), one steady top-10 query, the free
//     pages given back again (the end of a game), another program moves an old training, and the first
//     top-10 query after it (startup_first_*), the first read of the row index after the open; beside it a
//     page scan and the same query again, steady, measured as above (startup_ratio_*, goal 1.2;
//     startup_faults_*, startup_scan_faults_*, startup_steady_faults_*);
//   - person_select_*: one person's trainings read with the per-person select (a pass over the table);
//   - manager_mb, bytes_per_training and rss_mb: the resident memory that the data manager adds (in all and
//     per cached training) and the resident size of a process holding it (plain file, in a child process);
//     the growth from one size to the next is the cost of a training without the fixed part.
//
// The files are built once (one transaction, prepared statements) and kept in growth-files/ beside this
// program, so later runs reuse them. KELVO_BENCH_SMOKE=1 runs two small files in a temporary folder.
#include "data/CQelBDataManager.h"
#include "data/CQelDatabase_SQLite.h"
#include "port/HeapRelease.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kPersons = 50;
constexpr int kGroups = 5;
// The games' training types, as the top-10 queries name them.
const char* const kTypes[] = {"Chase", "Maze", "Tennis", "Stepper", "Static Pattern - 30"};
const char* const kSpeeds[] = {"Slow", "Normal", "Fast"};

bool smoke()
{
    static const bool on = std::getenv("KELVO_BENCH_SMOKE") != nullptr;
    return on;
}

QString folder()
{
    if (smoke()) {
        static QTemporaryDir dir;
        return dir.path();
    }
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const QString dir = QFileInfo(QString::fromLocal8Bit(self, n > 0 ? n : 0)).absolutePath() + "/growth-files";
    QDir().mkpath(dir);
    return dir;
}

QString fileFor(int rows, bool keyed)
{
    return folder() + QStringLiteral("/growth-v1-%1-%2.s3db").arg(rows).arg(keyed ? "keyed" : "plain");
}

std::unique_ptr<CaQelDatabase> openFile(const QString& path, bool keyed)
{
    auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
    if (keyed)
        db->SetKey(kKey, 16);
    if (!db->Open(path.toUtf8().constData()) || !db->CheckReadable())
        return nullptr;
    return db;
}

bool exec(sqlite3* h, const char* sql)
{
    return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The file as a clinic's would look after years: every table (made by the data manager as on a first
// start), 5 groups of 10 persons, and the trainings spread over the persons in turn.
bool buildFile(const QString& path, int rows, bool keyed)
{
    const QString part = path + ".part";
    QFile::remove(part);
    {
        std::unique_ptr<CaQelDatabase> db = openFile(part, keyed);
        if (!db)
            return false;
        CQelBDataManager manager(std::move(db));
        sqlite3* h = manager.GetDatabase()->GetHandle();
        if (!exec(h, "BEGIN;"))
            return false;
        for (int g = 1; g <= kGroups; ++g) {
            const std::string sql = "INSERT INTO Groups (ID, Name) VALUES (" + std::to_string(g) + ", 'Group "
                + std::to_string(g) + "');";
            exec(h, sql.c_str());
        }
        for (int p = 1; p <= kPersons; ++p) {
            const std::string sql = "INSERT INTO Persons (ID, LastName, FirstName, GroupID) VALUES (" + std::to_string(p)
                + ", 'Person " + std::to_string(p) + "', 'Test', " + std::to_string(1 + (p - 1) % kGroups) + ");";
            exec(h, sql.c_str());
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h,
                               "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, "
                               "Supervisor, Result, Type, Duration, Speed, Settings, Data) values (?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?)",
                               -1, &st, nullptr) != SQLITE_OK)
            return false;
        unsigned char data[64];
        for (int i = 1; i <= rows; ++i) {
            const char* type = kTypes[(i / kPersons) % 5];
            const bool chase = type == kTypes[0];
            for (std::size_t b = 0; b < sizeof data; ++b)
                data[b] = static_cast<unsigned char>(i * 31 + b);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, i % kPersons + 1);
            sqlite3_bind_text(st, 3, type, -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 4, 46000.0 + i / 100.0);
            sqlite3_bind_text(st, 5, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 6, "Supervisor", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 7, static_cast<int>((i * 7919LL) % 1000));
            sqlite3_bind_text(st, 8, type, -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 9, (i / 7) % 2 ? 60 : 120);
            sqlite3_bind_text(st, 10, chase ? kSpeeds[(i / 3) % 3] : "", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 11, chase ? "Course=3;Size=2" : "0", -1, SQLITE_STATIC);
            sqlite3_bind_blob(st, 12, data, sizeof data, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                return false;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (!exec(h, "COMMIT;"))
            return false;
    }
    QFile::remove(path);
    return QFile::rename(part, path);
}

QString ensureFile(int rows, bool keyed)
{
    const QString path = fileFor(rows, keyed);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "bench_growth: building %s\n", qPrintable(path));
        if (!buildFile(path, rows, keyed))
            std::fprintf(stderr, "bench_growth: could not build %s\n", qPrintable(path));
    }
    return path;
}

double wallSeconds(const std::function<void()>& work)
{
    const auto a = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Page faults of the process so far (a fault on new memory costs 10-50 us on the shared virtual machine).
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<CQelBDataManager> startManager(const QString& path, bool keyed)
{
    std::unique_ptr<CaQelDatabase> db = openFile(path, keyed);
    return db ? std::make_unique<CQelBDataManager>(std::move(db)) : nullptr;
}

const CQelPerson* cachedPerson(CQelBDataManager& m, int id)
{
    for (const CQelGroup& g : m.GetGroups())
        for (const CQelPerson& p : g.GetPersons())
            if (p.GetID() == id)
                return &p;
    return nullptr;
}

// The query of game window n: persons and games in turn.
CQelTopTenQuery queryNumber(int n)
{
    CQelTopTenQuery q;
    q.personID = n % kPersons + 1;
    q.type = QString::fromLatin1(kTypes[n % 5]);
    if (n % 5 == 0) {
        q.match = CQelTopTenQuery::Match::SameSpeed;
        q.speed = QString::fromLatin1(kSpeeds[n % 3]);
    } else if (n % 5 == 4) {
        q.match = CQelTopTenQuery::Match::SameDuration;
        q.duration = QStringLiteral("60");
    }
    if (n % 5 == 1)
        q.order = CQelTopTenQuery::Order::ResultAscending;
    return q;
}

double topTen(CQelBDataManager& m, int n)
{
    std::list<CQelTraining> list;
    QStringList names;
    return wallSeconds([&] { m.RunTrainingQuery(queryNumber(n), list, names); });
}

// The top-10 query and the result window's walk over the person's cached trainings (its rank).
double endOfGame(CQelBDataManager& m, int n)
{
    const CQelTopTenQuery q = queryNumber(n);
    const CQelPerson* person = cachedPerson(m, q.personID);
    std::list<CQelTraining> list;
    QStringList names;
    int better = 0;
    const double s = wallSeconds([&] {
        m.RunTrainingQuery(q, list, names);
        for (const CQelTraining* t = m.GetFirstTraining(person); t; t = m.GetNextTraining())
            better += t->GetType().contains(q.type) && t->GetResult() > 500.0;
    });
    benchmark::DoNotOptimize(better);
    return s;
}

// The first top-10 queries after a change beside what each is made of, round by round.
struct FirstQueries {
    std::vector<double> scan, steady, ratio, firstFaults, scanFaults, steadyFaults;
};

struct Variant {
    std::vector<double> open, openCpu, top10, endgame, afterUpdate, afterPerson, startupFirst;
    FirstQueries later, startup;
    double top10Max = 0, endgameMax = 0, afterInsert = 0, personSelect = 0;
};

// The row index of the whole table read as the first query after a change reads it: from the pages, in a
// read transaction of the manager's connection, into an index read before (as the manager's is).
double pageScan(CQelBTrainingDataCtrl& trainings, CaQelDatabase* db, CQelTrainingRowIndex& index)
{
    const double s = wallSeconds([&] {
        QelReadTransaction tx(db);
        trainings.SelectRowIndex(index);
    });
    benchmark::DoNotOptimize(index.rows.size());
    return s;
}

// The first top-10 query n after a change, then side by side what it is made of: a page scan of the row
// index alone and the same query again on the unchanged file.
double firstAfterChange(CQelBDataManager& m, CQelBTrainingDataCtrl& trainings, CQelTrainingRowIndex& scratch, int n,
                        FirstQueries& v)
{
    const long before = pageFaults();
    const double first = topTen(m, n);
    const long afterFirst = pageFaults();
    const double scan = pageScan(trainings, m.GetDatabase(), scratch);
    const long afterScan = pageFaults();
    const double steady = topTen(m, n);
    v.firstFaults.push_back(double(afterFirst - before));
    v.scanFaults.push_back(double(afterScan - afterFirst));
    v.steadyFaults.push_back(double(pageFaults() - afterScan));
    v.scan.push_back(scan);
    v.steady.push_back(steady);
    v.ratio.push_back(first / (scan + steady));
    return first;
}

// The SQL with which another program moves the old training `id` to the person `person`.
std::string moveTraining(int id, int person)
{
    return "UPDATE BalanceTrainings SET PersonID = " + std::to_string(person) + " WHERE ID = " + std::to_string(id);
}

// A copy of the file on which another program (a connection that counts its changes, as the family's
// programs do) first adds a row, then in turn moves an old training to another person and edits a person;
// the first top-10 query after each.
void afterChanges(const QString& path, bool keyed, int rounds, Variant& v)
{
    const QString copy = path + ".copy";
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return;
    {
        std::unique_ptr<CQelBDataManager> m = startManager(copy, keyed);
        std::unique_ptr<CaQelDatabase> other = openFile(copy, keyed);
        if (m && other) {
            other->InstallChangeCounter("BalanceTrainings");
            other->InstallChangeCounter("Persons");
            CQelBTrainingDataCtrl trainings(m->GetDatabase());
            CQelTrainingRowIndex scratch;
            pageScan(trainings, m->GetDatabase(), scratch);
            sqlite3* h = other->GetHandle();
            topTen(*m, 0);
            exec(h, "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed) SELECT MAX(ID) + 1,"
                    " 1, 'new', 999, 'Chase', 'Slow' FROM BalanceTrainings");
            v.afterInsert = topTen(*m, 0);
            for (int round = 0; round < rounds; ++round) {
                // As the program does after each game: the heap's free pages go back to the system.
                port::releaseFreeHeap();
                exec(h, moveTraining(2 + round, 1 + round % kPersons).c_str());
                v.afterUpdate.push_back(firstAfterChange(*m, trainings, scratch, round, v.later));
                const std::string edit = "UPDATE Persons SET FirstName = 'Edited " + std::to_string(round)
                    + "' WHERE ID = " + std::to_string(1 + round % kPersons);
                port::releaseFreeHeap();
                exec(h, edit.c_str());
                v.afterPerson.push_back(firstAfterChange(*m, trainings, scratch, round + 1, v.later));
            }
            // From start-up: a manager opened anew for each round, nothing of the one before left in the heap.
            m.reset();
            for (int round = 0; round < rounds; ++round) {
                port::releaseFreeHeap();
                std::unique_ptr<CQelBDataManager> opened = startManager(copy, keyed);
                if (!opened)
                    break;
                port::releaseFreeHeap();
                CQelBTrainingDataCtrl openedTrainings(opened->GetDatabase());
                CQelTrainingRowIndex openedScratch;
                pageScan(openedTrainings, opened->GetDatabase(), openedScratch);
                topTen(*opened, round);
                port::releaseFreeHeap();
                exec(h, moveTraining(3 + round * 7, 1 + (round + 7) % kPersons).c_str());
                v.startupFirst.push_back(firstAfterChange(*opened, openedTrainings, openedScratch, round, v.startup));
            }
        }
    }
    QFile::remove(copy);
}

double largest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// In a child process, so that nothing freed earlier hides the growth: resident bytes before and after the
// data manager is built (with SQLite's page cache of the connection, up to 2 MB).
struct Memory {
    double bytesPerTraining = 0, residentMb = 0, managerMb = 0;
};

Memory memoryOf(const QString& path, bool keyed, int rows)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {0, 0};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const auto resident = [] {
            long pages = 0, size = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld %ld", &size, &pages) != 2)
                    pages = 0;
                std::fclose(f);
            }
            return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
        };
        malloc_trim(0);
        const double before = resident();
        std::unique_ptr<CQelBDataManager> m = startManager(path, keyed);
        malloc_trim(0);
        const double after = resident();
        const double result[3] = {(after - before) / rows, after / (1024.0 * 1024.0), (after - before) / (1024.0 * 1024.0)};
        const ssize_t written = write(pipeFds[1], result, sizeof result);
        (void)written;
        _exit(0);
    }
    close(pipeFds[1]);
    double result[3] = {0, 0, 0};
    if (read(pipeFds[0], result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result[0] = result[1] = result[2] = 0;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {result[0], result[1], result[2]};
}

// The counters of one kind of first query after a change beside its page scan and steady query: `side`
// begins the names of the scan's and the steady query's, `first` those of the ratio and the first query's
// page faults; n is the file's kind.
void countFirstQueries(benchmark::State& state, const FirstQueries& q, const std::string& side,
                       const std::string& first, const std::string& n)
{
    state.counters[side + "scan_" + n + "_ms"] = median(q.scan) * 1e3;
    state.counters[side + "steady_" + n + "_ms"] = median(q.steady) * 1e3;
    state.counters[first + "ratio_" + n] = median(q.ratio);
    state.counters[first + "ratio_" + n + "_max"] = largest(q.ratio);
    state.counters[first + "faults_" + n] = median(q.firstFaults);
    state.counters[side + "scan_faults_" + n] = median(q.scanFaults);
    state.counters[side + "steady_faults_" + n] = median(q.steadyFaults);
}

void BM_Growth(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString files[2] = {ensureFile(rows, false), ensureFile(rows, true)};
    const int pairs = smoke() ? 1 : 5;
    const int queries = smoke() ? 10 : 50;
    Variant v[2];
    std::vector<double> openRatios;
    for (auto _ : state) {
        // Start-up opens, ABBA over the pairs.
        for (int pair = 0; pair < pairs; ++pair) {
            double s[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const bool keyed = (k == 1) != (pair % 2 == 1);
                std::unique_ptr<CQelBDataManager> m;
                const double cpu = threadCpuSeconds();
                s[keyed] = wallSeconds([&] { m = startManager(files[keyed], keyed); });
                v[keyed].openCpu.push_back(threadCpuSeconds() - cpu);
                v[keyed].open.push_back(s[keyed]);
                // Release outside the timed part, as the program keeps its manager.
                m.reset();
            }
            openRatios.push_back(s[0] > 0 ? s[1] / s[0] : 0.0);
        }
        // Queries on one open manager per variant.
        for (int keyed = 0; keyed < 2; ++keyed) {
            std::unique_ptr<CQelBDataManager> m = startManager(files[keyed], keyed);
            if (!m)
                continue;
            for (int n = 0; n < queries; ++n) {
                v[keyed].top10.push_back(topTen(*m, n));
                v[keyed].endgame.push_back(endOfGame(*m, n));
            }
            CQelBTrainingDataCtrl trainings(m->GetDatabase());
            CQelTrainingCache cache;
            CQelPerson* person = const_cast<CQelPerson*>(cachedPerson(*m, 7));
            v[keyed].personSelect = wallSeconds([&] { trainings.SelectByPerson(person, cache); });
        }
        for (int keyed = 0; keyed < 2; ++keyed)
            afterChanges(files[keyed], keyed, smoke() ? 2 : rows >= 1000000 ? 5 : 9, v[keyed]);
    }
    const Memory memory = memoryOf(files[0], false, rows);

    const char* names[2] = {"plain", "keyed"};
    for (int keyed = 0; keyed < 2; ++keyed) {
        const std::string n = names[keyed];
        Variant& x = v[keyed];
        state.counters["open_" + n + "_ms"] = median(x.open) * 1e3;
        state.counters["open_" + n + "_cpu_ms"] = median(x.openCpu) * 1e3;
        state.counters["top10_" + n + "_ms"] = median(x.top10) * 1e3;
        state.counters["top10_" + n + "_max_ms"] = x.top10.empty() ? 0 : *std::max_element(x.top10.begin(), x.top10.end()) * 1e3;
        state.counters["endgame_" + n + "_ms"] = median(x.endgame) * 1e3;
        state.counters["endgame_" + n + "_max_ms"] =
            x.endgame.empty() ? 0 : *std::max_element(x.endgame.begin(), x.endgame.end()) * 1e3;
        state.counters["after_insert_" + n + "_ms"] = x.afterInsert * 1e3;
        state.counters["after_update_" + n + "_ms"] = median(x.afterUpdate) * 1e3;
        state.counters["after_update_" + n + "_max_ms"] = largest(x.afterUpdate) * 1e3;
        state.counters["after_person_" + n + "_ms"] = median(x.afterPerson) * 1e3;
        state.counters["after_person_" + n + "_max_ms"] = largest(x.afterPerson) * 1e3;
        countFirstQueries(state, x.later, "", "after_", n);
        state.counters["startup_first_" + n + "_ms"] = median(x.startupFirst) * 1e3;
        state.counters["startup_first_" + n + "_max_ms"] = largest(x.startupFirst) * 1e3;
        countFirstQueries(state, x.startup, "startup_", "startup_", n);
        state.counters["person_select_" + n + "_ms"] = x.personSelect * 1e3;
    }
    state.counters["open_ratio"] = median(openRatios);
    state.counters["top10_ratio"] = median(v[0].top10) > 0 ? median(v[1].top10) / median(v[0].top10) : 0.0;
    state.counters["bytes_per_training"] = memory.bytesPerTraining;
    state.counters["rss_mb"] = memory.residentMb;
    state.counters["manager_mb"] = memory.managerMb;
    state.counters["rows"] = rows;
    state.counters["pairs"] = pairs;
    // The first query after a change beside what it is made of, in one line per size and file.
    for (int keyed = 0; keyed < 2; ++keyed) {
        const Variant& x = v[keyed];
        std::fprintf(stderr,
                     "bench_growth: %d trainings, %s: first top-10 after a change %.1f ms (moved training) / %.1f ms"
                     " (edited person), page scan %.1f ms + steady top-10 %.1f ms, ratio %.2f (largest %.2f);"
                     " page faults %.0f, %.0f + %.0f; from start-up %.1f ms, page scan %.1f ms + steady top-10"
                     " %.1f ms, ratio %.2f (largest %.2f); page faults %.0f, %.0f + %.0f\n",
                     rows, names[keyed], median(x.afterUpdate) * 1e3, median(x.afterPerson) * 1e3,
                     median(x.later.scan) * 1e3, median(x.later.steady) * 1e3, median(x.later.ratio),
                     largest(x.later.ratio), median(x.later.firstFaults), median(x.later.scanFaults),
                     median(x.later.steadyFaults), median(x.startupFirst) * 1e3, median(x.startup.scan) * 1e3,
                     median(x.startup.steady) * 1e3, median(x.startup.ratio), largest(x.startup.ratio),
                     median(x.startup.firstFaults), median(x.startup.scanFaults), median(x.startup.steadyFaults));
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    if (smoke()) {
        b->Arg(1000)->Arg(4000);
        return;
    }
    for (int rows : {1000, 10000, 100000, 1000000})
        b->Arg(rows);
}

BENCHMARK(BM_Growth)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
