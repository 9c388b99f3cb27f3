// Connections on several threads, each with its own key state, share one keyed file: every
// connection's journal finds its own codec and the file stays consistent.
#include "data/CQelDatabase_SQLite.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ManualClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Even threads share one file under the 16-byte key and odd threads each write a file of their own
// under the 5-byte key, so the shared file ends with 40 × (4 / 2) = 80 rows and each own file with
// 40.
TEST(CipherVfsThreads, ConnectionsOnSeveralThreadsShareAKeyedFile)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("mt.db").toStdString();
    const std::string other = dir.filePath("mt-other.db").toStdString();
    {
        CQelDatabase_SQLite db("setup");
        db.SetKey(dbtest::kKey, 16);
        ASSERT_TRUE(db.Open(file.c_str()));
        ASSERT_EQ(sqlite3_exec(db.GetHandle(), "CREATE TABLE T(ID INTEGER PRIMARY KEY, W INTEGER, V TEXT);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }

    constexpr int kThreads = 4;
    constexpr int kTransactions = 40;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counts need no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread keeps its own clock, which the connection uses for its busy retries.
            testsupport::ManualClock clock; // busy retries without real pauses
            CQelDatabase_SQLite db("worker");
            db.SetClock(clock);
            // A very large busy limit lets BEGIN IMMEDIATE wait out the other writers on the
            // shared file rather than fail.
            db.SetBusyLimit(100000000);
            // Odd threads also keep a file of their own under another key.
            const bool ownFile = t % 2 == 1;
            db.SetKey(ownFile ? dbtest::kOtherKey : dbtest::kKey, ownFile ? 5 : 16);
            if (!db.Open((ownFile ? other + std::to_string(t) : file).c_str())) {
                ++failures[t];
                return;
            }
            // The result of CREATE is not checked here; if the table is missing, each insert that
            // follows fails and is counted.
            if (ownFile)
                sqlite3_exec(db.GetHandle(), "CREATE TABLE T(ID INTEGER PRIMARY KEY, W INTEGER, V TEXT);", nullptr,
                             nullptr, nullptr);
            for (int i = 0; i < kTransactions; ++i) {
                const std::string sql = "BEGIN IMMEDIATE; INSERT INTO T(W, V) VALUES(" + std::to_string(t) +
                                        ", printf('%0500d', " + std::to_string(i) + ")); COMMIT;";
                if (sqlite3_exec(db.GetHandle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                    ++failures[t];
                    // Rolls back after a failed batch so that the next iteration does not start
                    // inside a transaction that is still open.
                    sqlite3_exec(db.GetHandle(), "ROLLBACK;", nullptr, nullptr, nullptr);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;

    // Reads with a connection of its own only after every thread has joined, so no worker still
    // holds the file.
    dbtest::RawConnection check(file, dbtest::kKey, 16);
    EXPECT_EQ(check.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(check.text("SELECT count(*) FROM T"), std::to_string(kTransactions * (kThreads / 2)));
    for (int t = 1; t < kThreads; t += 2) {
        dbtest::RawConnection own(other + std::to_string(t), dbtest::kOtherKey, 5);
        EXPECT_EQ(own.text("SELECT count(*) FROM T"), std::to_string(kTransactions));
    }
}

} // namespace
