// Re-keying: plain to key, key to key, key to plain; a failure or a crash at any page leaves the
// file under the old key byte for byte; the lock-byte page is never touched. The engine's lock
// bytes are moved low (page 9 of a 1024-byte-page file) for the whole program, so that small files
// have a lock-byte page.
#include "data/CQelDatabase_SQLite.h"
#include "tests/support/DbTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using dbtest::kKey;
using dbtest::kOtherKey;
using dbtest::readFile;

namespace {

// The engine's lock bytes start at offset 8192, so with 1024-byte pages they fall on page 8192 /
// 1024 + 1 = 9, the page the engine never writes and the re-key must skip.
constexpr int kLockByte = 0x2000;
constexpr int kPage = 1024;
constexpr int kLockPage = kLockByte / kPage + 1;

// Moves the lock bytes once, before any test runs, for every connection in the process, including
// the forked children below.
class LowLockByte : public ::testing::Environment {
public:
    void SetUp() override { sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, kLockByte); }
};
const auto* const g_lowLockByte = ::testing::AddGlobalTestEnvironment(new LowLockByte);

// Null bytes stand for a plain file: open then sets no key.
struct KeyBytes {
    const unsigned char* bytes;
    int length;
};

class RekeyTest : public ::testing::Test {
protected:
    // Clears the per-page hook after each test so that a failing or crashing hook never reaches a
    // later test.
    void TearDown() override { kelvo::cipher::SetRekeyPageHook({}); }

    std::string file() const { return dir.filePath("r.db").toStdString(); }

    // A failed Open is recorded by EXPECT_TRUE but still hands back the object, so the caller's
    // checks report what follows.
    std::unique_ptr<CQelDatabase_SQLite> open(KeyBytes key)
    {
        auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
        if (key.bytes)
            db->SetKey(key.bytes, key.length);
        EXPECT_TRUE(db->Open(file().c_str()));
        return db;
    }

    // A file of 30 pages or more: page 9 (the lock-byte page) is skipped by the engine; we fill it
    // with a pattern of our own to see that nothing touches it.
    void create(KeyBytes key)
    {
        auto db = open(key);
        ASSERT_EQ(sqlite3_exec(db->GetHandle(),
                               "CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<400) "
                               "INSERT INTO T SELECT i, printf('%080d', i) FROM c;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closing first lets the engine finish writing the file before its size is checked and
        // before the pattern is written to it directly.
        db.reset();
        ASSERT_GE(readFile(file()).size(), 30u * kPage);
        // Writes 0xA5 over bytes 8192 to 9215, the lock-byte page, outside the engine.
        dbtest::writeAt(file(), (kLockPage - 1) * kPage, std::vector<unsigned char>(kPage, 0xA5));
    }

    // Gives row count and total text length: 400 rows of 80 digits read "400:32000"; a failed
    // prepare or step leaves the answer empty.
    static std::string sum(CaQelDatabase& db)
    {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        sqlite3_prepare_v2(db.GetHandle(), "SELECT count(*) || ':' || sum(length(V)) FROM T", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }

    // Takes a 1-based page number: page 9 is bytes 8192 to 9215. The caller must pass a page
    // inside the file.
    static std::vector<unsigned char> page(const std::vector<unsigned char>& bytes, int number)
    {
        return {bytes.begin() + (number - 1) * kPage, bytes.begin() + number * kPage};
    }

    QTemporaryDir dir;
};

TEST_F(RekeyTest, MovesBetweenPlainAndKeyedLeavingTheLockPageAlone)
{
    create({nullptr, 0});
    const auto original = readFile(file());
    // The key goes from plain to a 16-byte key, then to a 5-byte key, then back to plain; current
    // follows the file's key after each step.
    const KeyBytes steps[] = {{kKey, 16}, {kOtherKey, 5}, {nullptr, 0}};
    KeyBytes current{nullptr, 0};
    for (const KeyBytes& next : steps) {
        auto before = readFile(file());
        {
            auto db = open(current);
            ASSERT_TRUE(db->CheckReadable());
            ASSERT_TRUE(db->ReKey(next.bytes, next.length));
            EXPECT_EQ(sum(*db), "400:32000") << "the connection reads on under the new key";
        }
        const auto after = readFile(file());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(page(after, kLockPage), std::vector<unsigned char>(kPage, 0xA5));
        // Every page but the lock page must change, which shows that each one was read and
        // rewritten under the new key.
        for (int n = 1; n <= static_cast<int>(after.size() / kPage); ++n)
            if (n != kLockPage) {
                EXPECT_NE(page(after, n), page(before, n)) << "page " << n;
            }
        EXPECT_EQ(after[0] == 'S', next.bytes == nullptr) << "plain header only on a plain file";
        EXPECT_FALSE(dbtest::exists(file() + "-journal"));

        auto reopened = open(next);
        EXPECT_TRUE(reopened->CheckReadable());
        EXPECT_EQ(sum(*reopened), "400:32000");
        std::string report;
        EXPECT_TRUE(reopened->IntegrityCheck(report));
        EXPECT_EQ(report, "ok\n");
        // Only checked when the new key is not plain.
        if (next.bytes) {
            auto stale = open(current);
            EXPECT_FALSE(stale->CheckReadable());
        }
        current = next;
    }
    // Back to plain: the same pages as at the start but for the change counter.
    const auto final = readFile(file());
    for (int n = 2; n <= static_cast<int>(final.size() / kPage); ++n)
        EXPECT_EQ(page(final, n), page(original, n)) << "page " << n;
}

TEST_F(RekeyTest, PlainToPlainChangesNothing)
{
    create({nullptr, 0});
    const auto before = readFile(file());
    auto db = open({nullptr, 0});
    EXPECT_TRUE(db->ReKey(nullptr, 0));
    EXPECT_EQ(readFile(file()), before);
}

TEST_F(RekeyTest, FailureAtAnyPageLeavesTheOldKeyByteForByte)
{
    create({kKey, 16});
    const auto before = readFile(file());
    // Fails the first page, the second, page 10 just past the lock page, and page 25 near the end;
    // a non-zero hook result stops the re-key at that page.
    for (std::uint32_t failAt : {1u, 2u, 10u, 25u}) {
        kelvo::cipher::SetRekeyPageHook([failAt](std::uint32_t n) { return n == failAt ? SQLITE_IOERR_WRITE : 0; });
        auto db = open({kKey, 16});
        EXPECT_FALSE(db->ReKey(kOtherKey, 5)) << failAt;
        EXPECT_EQ(readFile(file()), before) << failAt;
        EXPECT_FALSE(dbtest::exists(file() + "-journal"));
        EXPECT_EQ(sum(*db), "400:32000") << "the connection goes on under the old key";
        // The unique_ptr takes ownership of the buffer GetKey returns; its first 16 bytes must
        // still be the old key.
        std::unique_ptr<unsigned char[]> held(db->GetKey());
        EXPECT_EQ(std::vector<unsigned char>(held.get(), held.get() + 16), std::vector<unsigned char>(kKey, kKey + 16));
    }
}

TEST_F(RekeyTest, RekeyUnderAWrongKeyIsRefused)
{
    create({kKey, 16});
    const auto before = readFile(file());
    auto db = open({kOtherKey, 5});
    EXPECT_FALSE(db->ReKey(kKey, 16));
    EXPECT_EQ(readFile(file()), before);
}

TEST_F(RekeyTest, CrashAtAnyPageRollsBackToTheOldKey)
{
    for (const KeyBytes& from : {KeyBytes{kKey, 16}, KeyBytes{nullptr, 0}}) {
        create(from);
        const auto before = readFile(file());
        // Dies at the first page, at page 8 just before the lock page, at page 10 just after it,
        // and at page 29 near the end of a file of at least 30 pages.
        for (std::uint32_t dieAt : {1u, 8u, 10u, 29u}) {
            // Flushes buffered output so that the child does not write it a second time.
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                // _exit from inside the hook ends the child with no cleanup, so the journal and
                // the half-rewritten file stay as after a crash; exit status 0 tells the parent
                // that the hook fired.
                kelvo::cipher::SetRekeyPageHook([dieAt](std::uint32_t n) {
                    if (n == dieAt)
                        _exit(0);
                    return 0;
                });
                CQelDatabase_SQLite db("child");
                if (from.bytes)
                    db.SetKey(from.bytes, from.length);
                db.Open(file().c_str());
                db.ReKey(kOtherKey, 5);
                _exit(1); // the hook did not fire
            }
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dieAt;
            ASSERT_TRUE(dbtest::exists(file() + "-journal")) << dieAt;
            // At the first page nothing may have been rewritten yet, so the file is only expected
            // to differ from page 2 on.
            if (dieAt > 1) {
                EXPECT_NE(readFile(file()), before) << "pages were rewritten before the crash";
            }

            // Opening with the old key plays back the journal the child left behind, which must
            // restore every byte.
            auto db = open(from);
            EXPECT_TRUE(db->CheckReadable()) << dieAt;
            EXPECT_EQ(readFile(file()), before) << dieAt;
            EXPECT_FALSE(dbtest::exists(file() + "-journal"));
        }
        // Removes the file so that create starts afresh for the next starting key.
        QFile::remove(dir.filePath("r.db"));
    }
}

} // namespace
