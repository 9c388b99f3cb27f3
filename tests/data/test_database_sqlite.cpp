// CQelDatabase_SQLite: opening (paths, keys, URIs), the table helpers, the change watch, the busy rule,
// the readability reasons of the start-up probe and the rules of the shared file (no WAL).
#include "data/CQelDatabase_SQLite.h"
#include "port/PathMapper.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

using dbtest::kKey;
using dbtest::RawConnection;
using ReadState = CaQelDatabase::ReadState;

namespace {

// Fixture shared by every test below: each test gets its own temporary folder, a manual clock and
// a list of the texts passed to the error reporter.
class DatabaseTest : public ::testing::Test {
protected:
    // Builds a path inside the temporary folder, so files of one test never meet those of another.
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Opens a database the same way in every test: manual clock, a busy limit of 5 and the
    // reporter are set before Open, and the key only when one is given. A failed Open is recorded
    // as a test failure, but the object is still returned.
    std::unique_ptr<CQelDatabase_SQLite> open(const std::string& file, const unsigned char* key = nullptr,
                                              int length = 0)
    {
        auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
        db->SetClock(clock);
        db->SetBusyLimit(5);
        // Each text the database reports is appended to reported, so tests can count and compare
        // the messages.
        db->SetErrorReporter([this](const std::string& text) { reported.push_back(text); });
        // With a null key, SetKey is not called at all, so the length argument is then ignored.
        if (key)
            db->SetKey(key, length);
        EXPECT_TRUE(db->Open(file.c_str()));
        return db;
    }

    // QTemporaryDir deletes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
    testsupport::ManualClock clock;
    std::vector<std::string> reported;
};

// Runs SQL directly on the raw handle, past the class's own helpers. It is true only for
// SQLITE_OK, and the error text is discarded.
bool run(CaQelDatabase& db, const char* sql)
{
    return sqlite3_exec(db.GetHandle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

TEST_F(DatabaseTest, AllUsersProfileTokenLeadsIntoTheNamedFolder)
{
    // The folder must exist beforehand; only the database file itself is created by the open.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Folder"));
    auto& mapper = port::PathMapper::instance();
    // The mapper is a process-wide singleton, so its environment is saved here and restored at the
    // end for the tests that follow.
    const QProcessEnvironment savedEnvironment = mapper.environment();
    QProcessEnvironment env;
    env.insert(QStringLiteral("ALLUSERSPROFILE"), dir.path());
    mapper.setEnvironment(env);
    // A Windows-style path with a %...% token and backslashes.
    auto db = open("%ALLUSERSPROFILE%\\Folder\\qel.s3db");
    // The token is replaced by the folder set in the environment, and the backslashes become
    // forward slashes.
    EXPECT_EQ(std::string(db->GetFileName()), path("Folder/qel.s3db"));
    EXPECT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER);"));
    EXPECT_TRUE(dbtest::exists(path("Folder/qel.s3db")));

    // Unset, empty or the root: never a path at the file-system root; opening fails.
    const std::string unavailable = (mapper.unavailableRoot() + QStringLiteral("/ALLUSERSPROFILE/Folder/qel.s3db")).toStdString();
    // Three cases: the variable is unset (null), empty, or the file-system root.
    for (const char* value : {static_cast<const char*>(nullptr), "", "/"}) {
        QProcessEnvironment profileEnv;
        if (value)
            profileEnv.insert(QStringLiteral("ALLUSERSPROFILE"), QString::fromUtf8(value));
        mapper.setEnvironment(profileEnv);
        // Each of the three cases must expand to a path under the mapper's unavailable root, never
        // to a bare /Folder/....
        const std::string expanded = CQelDatabase_SQLite::ExpandPath("%ALLUSERSPROFILE%\\Folder\\qel.s3db");
        EXPECT_EQ(expanded, unavailable);
        // rfind with start position 0 checks only whether the string begins with /Folder.
        EXPECT_NE(expanded.rfind("/Folder", 0), 0u);
        CQelDatabase_SQLite other("x");
        EXPECT_FALSE(other.Open("%ALLUSERSPROFILE%\\Folder\\qel.s3db"));
        EXPECT_FALSE(other.CheckReadable());
        // A failed open is then reported by the readability probe as Missing.
        EXPECT_EQ(other.GetReadState(), ReadState::Missing);
    }
    mapper.setEnvironment(savedEnvironment);
    // A path with no token passes through unchanged.
    EXPECT_EQ(CQelDatabase_SQLite::ExpandPath("/plain/path.db"), "/plain/path.db");
}

TEST_F(DatabaseTest, HeldKeyOfLengthZeroOpensPlain)
{
    // The buffer is non-null but its length is 0, so the held key counts as absent.
    const unsigned char none[1] = {0};
    auto db = open(path("a.db"), none, 0);
    EXPECT_FALSE(db->HasKey());
    EXPECT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER);"));
    db.reset();
    // A plain SQLite file starts with its readable header string, so its first byte is 'S'. An
    // enciphered file would not start that way.
    EXPECT_EQ(dbtest::readFile(path("a.db"))[0], 'S') << "plain SQLite header";
}

TEST_F(DatabaseTest, KeyIsHeldCopiedAndHandedBackZeroTerminated)
{
    CQelDatabase_SQLite db("x");
    EXPECT_EQ(db.GetKey(), nullptr);
    // Six bytes with no terminator. The copy handed back must add the zero itself.
    const unsigned char password[] = {'s', 'e', 'c', 'r', 'e', 't'};
    db.SetKey(password, 6);
    db.SetKey(nullptr, 3); // null bytes leave the key alone
    EXPECT_TRUE(db.HasKey());
    // GetKey returns a new[] buffer owned by the caller, so it is freed with delete[] below.
    unsigned char* copy = db.GetKey();
    EXPECT_STREQ(reinterpret_cast<char*>(copy), "secret");
    delete[] copy;
    // ClearKey returns true here; afterwards GetKey returns null again.
    EXPECT_TRUE(db.ClearKey());
    EXPECT_FALSE(db.HasKey());
    EXPECT_EQ(db.GetKey(), nullptr);
}

TEST_F(DatabaseTest, TableExistsAndNextId)
{
    auto db = open(path("a.db"));
    // TableExists uses an inverted scale: 1 means the table is missing, 0 means it exists, and -1
    // means there is no connection.
    EXPECT_EQ(db->TableExists("Groups"), 1);
    ASSERT_TRUE(run(*db, "CREATE TABLE Groups(ID INTEGER, Name TEXT);"));
    EXPECT_EQ(db->TableExists("Groups"), 0);
    EXPECT_EQ(db->GetNextID("Groups"), 1);
    ASSERT_TRUE(run(*db, "INSERT INTO Groups VALUES(1,'a'); INSERT INTO Groups VALUES(5,'b');"));
    // The next ID is one above the largest value, not above the row count: with IDs 1 and 5 it is
    // 6.
    EXPECT_EQ(db->GetNextID("Groups"), 6);
    // A table that does not exist makes the statement fail to prepare, and 0 is returned.
    EXPECT_EQ(db->GetNextID("Missing"), 0) << "failed prepare";
    // The injected text is taken as one table name, so the lookup fails and returns 0, and the
    // Groups table is still there afterwards.
    EXPECT_EQ(db->GetNextID("Groups; DROP TABLE Groups"), 0) << "a name is only ever a name";
    EXPECT_EQ(db->TableExists("Groups"), 0);
    db->Close();
    // Close with no open statements releases the handle.
    EXPECT_EQ(db->GetHandle(), nullptr);
    EXPECT_EQ(db->TableExists("Groups"), -1);
    // Once closed, every helper fails instead of touching the released handle: it returns null,
    // false or -1.
    EXPECT_EQ(db->GetVersion(), nullptr);
    EXPECT_FALSE(db->BeginTransaction());
    EXPECT_FALSE(db->Vacuum());
    EXPECT_EQ(db->GetUserVersion(), nullptr);
}

// IDs are 32-bit: the next one after the largest must fit, or no ID is given (never a wrapped one).
TEST_F(DatabaseTest, NextIdNearTheEndOfTheIntegerRange)
{
    // Each case fills a fresh table T with the given IDs and states the ID that GetNextID must
    // return.
    struct Case {
        const char* name;
        const char* rows;  // values of ID, inserted in order
        int expected;
    };
    // Worked values: the largest 2147483646 gives 2147483647, and the largest 2147483647 gives 0
    // because 2147483648 does not fit. With only -7 the result is -6. Reals and 64-bit values
    // beyond the range give 0.
    const Case cases[] = {
        {"empty table", "", 1},
        {"one below the largest", "(1), (2147483646)", 2147483647},
        {"the largest 32-bit ID", "(2147483647)", 0},
        {"a 64-bit ID written by another program", "(5), (4294967296)", 0},
        {"the largest 64-bit ID", "(9223372036854775807)", 0},
        {"a real far beyond every integer", "(1e30)", 0},
        {"negative IDs only", "(-7)", -6},
        {"below the smallest 32-bit ID", "(-2147483650)", 0},
    };
    auto db = open(path("ids.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // T is declared without a column type, so it keeps integers of any size and reals as they
        // were given.
        ASSERT_TRUE(run(*db, "DROP TABLE IF EXISTS T; CREATE TABLE T(ID);"));
        // An empty rows string means the empty-table case, so nothing is inserted.
        if (*c.rows) {
            ASSERT_TRUE(run(*db, (std::string("INSERT INTO T(ID) VALUES ") + c.rows + ";").c_str()));
        }
        EXPECT_EQ(db->GetNextID("T"), c.expected);
    }
}

// The page size of 1024 is given to new files only: a file another program made keeps its own page size,
// also through the next VACUUM (which is when a pending page size would take effect).
TEST_F(DatabaseTest, PageSizeIsSetOnlyOnAnEmptyFile)
{
    struct Case {
        const char* name;
        int madeWithPageSize;  // 0: the file does not exist yet; -1: an existing empty file
        const unsigned char* key;
        const char* expected;
    };
    // Only the three cases with a new or zero-length file get 1024. Files made by another program
    // keep their own size.
    const Case cases[] = {
        {"new plain file", 0, nullptr, "1024"},
        {"new keyed file", 0, kKey, "1024"},
        {"existing empty file", -1, nullptr, "1024"},
        {"plain file of another program, 4096", 4096, nullptr, "4096"},
        {"plain file of another program, 2048", 2048, nullptr, "2048"},
        {"plain file of another program, 1024", 1024, nullptr, "1024"},
    };
    // Each case gets its own numbered file: p0.db, p1.db and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(("p" + std::to_string(n++) + ".db").c_str());
        if (c.madeWithPageSize == -1) {
            // Creates a zero-length file, which counts as existing but empty.
            std::ofstream(file, std::ios::binary).flush();
        } else if (c.madeWithPageSize > 0) {
            // A plain raw connection builds the file with the chosen page size and one table,
            // standing in for the other program.
            RawConnection other(file, nullptr, 0);
            ASSERT_EQ(other.exec("PRAGMA page_size=" + std::to_string(c.madeWithPageSize) +
                                 "; CREATE TABLE Other(ID INTEGER); INSERT INTO Other VALUES(1);"),
                      SQLITE_OK);
        }
        {
            // The length 16 is passed for every case but only takes effect when the case has a
            // key.
            auto db = open(file, c.key, 16);
            ASSERT_TRUE(run(*db, "CREATE TABLE IF NOT EXISTS Mine(ID INTEGER); INSERT INTO Mine VALUES(1);"));
            // VACUUM is where a pending page size would be applied, so the check below runs after
            // it.
            EXPECT_TRUE(db->Vacuum());
        }
        // Fresh raw connections read the file after the class's connection has been closed.
        EXPECT_EQ(RawConnection(file, c.key, 16).text("PRAGMA page_size"), c.expected);
        EXPECT_EQ(RawConnection(file, c.key, 16).text("SELECT count(*) FROM Mine"), "1");
    }
}

TEST_F(DatabaseTest, ChangeCounterInstallsOnceAndWatchesOtherConnections)
{
    // The change watch is exercised on a keyed file.
    auto db = open(path("w.db"), kKey, 16);
    ASSERT_TRUE(run(*db, "CREATE TABLE Persons(ID INTEGER); CREATE TABLE Other(ID INTEGER);"));
    // The first install returns 0. A second install on the same connection returns -1, as checked
    // below.
    EXPECT_EQ(db->InstallChangeCounter("Persons"), 0);
    int n = -1;
    // The counter starts at 0 right after the install.
    ASSERT_TRUE(db->GetChangeCounter(n));
    EXPECT_EQ(n, 0);
    RawConnection probe(path("w.db"), kKey, 16);
    sqlite3_stmt* stmt = nullptr;
    // Counts the temporary triggers on Persons in this connection's own temp schema. Three are
    // expected.
    ASSERT_EQ(sqlite3_prepare_v2(db->GetHandle(), "SELECT count(*) FROM sqlite_temp_master WHERE type='trigger' "
                                 "AND tbl_name='Persons'", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);
    sqlite3_finalize(stmt);
    // A second connection to the same file sees no temporary objects, because temp triggers belong
    // to the connection that made them.
    EXPECT_EQ(probe.text("SELECT count(*) FROM sqlite_temp_master"), "0") << "temporary: this connection only";
    EXPECT_EQ(db->InstallChangeCounter("Persons"), -1) << "its triggers exist on this connection";
    // Directly after the install, nothing has changed yet.
    EXPECT_TRUE(db->IsUnchanged());

    // Our own changes count on both sides.
    ASSERT_TRUE(run(*db, "INSERT INTO Persons VALUES(1); INSERT INTO Other VALUES(1);"));
    // The local count is read through a static member of the class. After the two inserts it
    // stands at 1.
    EXPECT_EQ(CQelDatabase_SQLite::LocalChangeCount(), 1);
    // Changes made through this connection do not make IsUnchanged report a change.
    EXPECT_TRUE(db->IsUnchanged());

    // Another program with its triggers.
    RawConnection other(path("w.db"), kKey, 16);
    // The other connection adds its own temp trigger that bumps counter_table, then changes
    // Persons.
    ASSERT_EQ(other.exec("CREATE TEMP TRIGGER t AFTER UPDATE ON Persons FOR EACH ROW BEGIN "
                         "UPDATE counter_table SET n = n + 1; END; UPDATE Persons SET ID = 2;"),
              SQLITE_OK);
    // The first call after the foreign update reports the change; the next call reports none, so
    // each change is seen once.
    EXPECT_FALSE(db->IsUnchanged());
    EXPECT_TRUE(db->IsUnchanged());

    // DropChangeCounter returns -1 here.
    EXPECT_EQ(db->DropChangeCounter(), -1);
    db.reset();
    // The other connection reads the counter after this one is closed, which shows the table
    // outlives the watch.
    EXPECT_EQ(other.text("SELECT n FROM counter_table"), "2") << "counter_table stays in the file";
}

TEST_F(DatabaseTest, ReadabilityTellsAWrongKeyFromBusyMissingAndCorrupt)
{
    // A keyed file and a plain file are prepared first; the cases below reopen them with right and
    // wrong keys.
    auto keyed = open(path("keyed.db"), kKey, 16);
    ASSERT_TRUE(run(*keyed, "CREATE TABLE A(ID INTEGER); INSERT INTO A VALUES(1);"));
    EXPECT_TRUE(keyed->CheckReadable());
    EXPECT_EQ(keyed->GetReadState(), ReadState::Readable);
    keyed.reset();
    auto plain = open(path("plain.db"));
    ASSERT_TRUE(run(*plain, "CREATE TABLE A(ID INTEGER);"));
    plain.reset();

    // A missing key, a different key, and a key on a plain file all count as WrongKey. Only the
    // matching setting is Readable.
    const struct { const char* file; const unsigned char* key; int length; ReadState state; } cases[] = {
        {"keyed.db", nullptr, 0, ReadState::WrongKey},
        {"keyed.db", dbtest::kOtherKey, 5, ReadState::WrongKey},
        {"plain.db", kKey, 16, ReadState::WrongKey},
        {"keyed.db", kKey, 16, ReadState::Readable},
        {"plain.db", nullptr, 0, ReadState::Readable},
    };
    for (const auto& c : cases) {
        auto db = open(path(c.file), c.key, c.length);
        // CheckReadable returns true exactly when the state is Readable.
        EXPECT_EQ(db->CheckReadable(), c.state == ReadState::Readable) << c.file;
        EXPECT_EQ(db->GetReadState(), c.state) << c.file;
    }

    // Busy: another program holds the file exclusively; the busy rule gives up after its limit.
    {
        // The holder takes an exclusive lock, so the probe below cannot read.
        RawConnection holder(path("keyed.db"), kKey, 16);
        ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
        auto db = open(path("keyed.db"), kKey, 16);
        // The manual clock moves only when the database pauses, so the difference counts the
        // pauses. With the limit 5 set in open(), 6 ms are expected.
        const auto before = clock.nowMs();
        EXPECT_FALSE(db->CheckReadable());
        EXPECT_EQ(db->GetReadState(), ReadState::Busy);
        EXPECT_EQ(clock.nowMs() - before, 6) << "one 1 ms pause per retry up to the limit";
        holder.exec("COMMIT;");
        // Once the holder commits, the same object reads the file again.
        EXPECT_TRUE(db->CheckReadable());
    }

    // Corrupt: the schema page of a plain file is damaged.
    dbtest::writeAt(path("plain.db"), 100, {0xFF, 0xFF, 0xFF, 0xFF});
    // Offset 100 is where page 1's b-tree header follows the 100-byte file header. Four 0xFF bytes
    // there make the schema unreadable, and the probe reports Corrupt instead of WrongKey.
    auto corrupt = open(path("plain.db"));
    EXPECT_FALSE(corrupt->CheckReadable());
    EXPECT_EQ(corrupt->GetReadState(), ReadState::Corrupt);

    CQelDatabase_SQLite missing("x");
    // The folder does not exist, so Open fails and the probe reports Missing.
    EXPECT_FALSE(missing.Open(path("no/such/folder/x.db").c_str()));
    EXPECT_FALSE(missing.CheckReadable());
    EXPECT_EQ(missing.GetReadState(), ReadState::Missing);
}

TEST_F(DatabaseTest, PrepareFailuresGoToTheErrorReporter)
{
    auto keyed = open(path("keyed.db"), kKey, 16);
    ASSERT_TRUE(run(*keyed, "CREATE TABLE A(ID INTEGER);"));
    keyed.reset();
    // Opening a keyed file without its key succeeds. The failure shows up only at the first
    // statement.
    auto db = open(path("keyed.db"));
    std::string report;
    EXPECT_FALSE(db->IntegrityCheck(report));
    // Exactly one message reaches the reporter, and it is SQLite's own text for an unreadable
    // file.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "file is not a database");

    auto good = open(path("keyed.db"), kKey, 16);
    EXPECT_TRUE(good->IntegrityCheck(report));
    // The report holds each result row followed by a newline; a sound file gives a single ok.
    EXPECT_EQ(report, "ok\n");
    // GetUserVersion returns a new[] string owned by the caller.
    char* version = good->GetUserVersion();
    EXPECT_STREQ(version, "0");
    delete[] version;
}

TEST_F(DatabaseTest, PathsAreNeverUris)
{
    const QString saved = QDir::currentPath();
    // Relative names are resolved against the current folder, which is moved into the temporary
    // folder for the loop.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // A URI with a query and the in-memory name are both taken literally as file names.
    for (const char* name : {"file:kelvo.db?mode=ro", ":memory:"}) {
        auto db = open(name);
        EXPECT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER);")) << name;
        db.reset();
        // Each name must exist on disk exactly as written, which shows no URI parsing and no
        // in-memory database took place.
        EXPECT_TRUE(dbtest::exists(dir.path().toStdString() + "/" + name)) << name;
    }
    // The current folder is process-wide, so it is restored before the next test.
    QDir::setCurrent(saved);
    CQelDatabase_SQLite empty("x");
    // An empty name is refused outright.
    EXPECT_FALSE(empty.Open(""));
}

TEST_F(DatabaseTest, CloseKeepsABusyConnectionAndOpenRefusesToReplaceIt)
{
    auto db = open(path("a.db"));
    ASSERT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER);"));
    sqlite3_stmt* stmt = nullptr;
    // The statement stays unfinalized, so the connection cannot be closed.
    ASSERT_EQ(sqlite3_prepare_v2(db->GetHandle(), "SELECT * FROM A", -1, &stmt, nullptr), SQLITE_OK);
    const auto before = clock.nowMs();
    db->Close();
    // Close gives up after one 1 ms pause and keeps the handle, rather than dropping a connection
    // that is still in use.
    EXPECT_NE(db->GetHandle(), nullptr);
    EXPECT_EQ(clock.nowMs() - before, 1);
    // Open refuses to replace a handle that is still held.
    EXPECT_FALSE(db->Open(path("b.db").c_str()));
    sqlite3_finalize(stmt);
    // After the statement is finalized, the handle can be released and the new file opened.
    EXPECT_TRUE(db->Open(path("b.db").c_str()));
}

TEST_F(DatabaseTest, WalAndFileTemporaryStorageAreRefused)
{
    auto db = open(path("a.db"), kKey, 16);
    ASSERT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER);"));
    // Every journal mode that would leave the rollback journal, and file-backed temporary storage,
    // must fail.
    for (const char* sql : {"PRAGMA journal_mode=WAL;", "PRAGMA main.journal_mode=wal;", "PRAGMA journal_mode=MEMORY;",
                            "PRAGMA journal_mode=OFF;", "PRAGMA temp_store=FILE;"})
        EXPECT_FALSE(run(*db, sql)) << sql;
    // DELETE journaling and memory temporary storage are the settings that are accepted.
    EXPECT_TRUE(run(*db, "PRAGMA journal_mode=DELETE;"));
    EXPECT_TRUE(run(*db, "PRAGMA temp_store=MEMORY;"));

    // Exclusive locking would let SQLite use WAL without shared memory, so WAL is tried again
    // under it.
    ASSERT_TRUE(run(*db, "PRAGMA locking_mode=EXCLUSIVE;"));
    EXPECT_FALSE(run(*db, "PRAGMA journal_mode=WAL;"));
    EXPECT_TRUE(run(*db, "INSERT INTO A VALUES(1);"));

    // A page 1 announcing WAL does not reach the file, whatever asks for it.
    sqlite3_file* file = nullptr;
    // Fetches the main database's sqlite3_file, so the VFS methods can be called directly, beneath
    // the pager.
    ASSERT_EQ(sqlite3_file_control(db->GetHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
    std::vector<unsigned char> page(1024);
    // Reads through the VFS return page 1 deciphered, so the header string is readable even on a
    // keyed file.
    ASSERT_EQ(file->pMethods->xRead(file, page.data(), 1024, 0), SQLITE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(page.data())), "SQLite format 3");
    // Offsets 18 and 19 are the write and read format versions of the SQLite header. Setting both
    // to 2 announces WAL.
    page[18] = page[19] = 2;
    // The VFS refuses to write that page, so the announcement cannot reach the file.
    EXPECT_EQ(file->pMethods->xWrite(file, page.data(), 1024, 0), SQLITE_IOERR_WRITE);
    // Neither atomic capability bit is reported, so SQLite keeps writing a journal for each
    // transaction.
    EXPECT_EQ(file->pMethods->xDeviceCharacteristics(file) & (SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_BATCH_ATOMIC), 0);
    db.reset();
    auto again = open(path("a.db"), kKey, 16);
    EXPECT_TRUE(again->CheckReadable());
    RawConnection check(path("a.db"), kKey, 16);
    // The file is still in DELETE mode after all the attempts.
    EXPECT_EQ(check.text("PRAGMA journal_mode"), "delete");
}

TEST_F(DatabaseTest, AttachedFileSharesTheKeyAndTransactionsWork)
{
    auto db = open(path("main.db"), kKey, 16);
    // The schema name contains a double quote. The SQL below quotes it by doubling, as "aux""x".
    ASSERT_TRUE(db->Attach(path("aux.db").c_str(), "aux\"x"));
    EXPECT_TRUE(db->BeginTransaction());
    EXPECT_TRUE(run(*db, "CREATE TABLE \"aux\"\"x\".B(ID INTEGER); INSERT INTO \"aux\"\"x\".B VALUES(7);"));
    // The rolled-back table is gone, so the second CREATE of B succeeds.
    EXPECT_TRUE(db->Rollback());
    EXPECT_TRUE(db->BeginTransaction());
    EXPECT_TRUE(run(*db, "CREATE TABLE \"aux\"\"x\".B(ID INTEGER); INSERT INTO \"aux\"\"x\".B VALUES(8);"));
    EXPECT_TRUE(db->Commit());
    // Both files in one transaction (a super-journal ties their journals together).
    EXPECT_TRUE(db->BeginTransaction());
    // M is created in main and a row added to aux in one transaction. M stays empty, as the count
    // of 0 below shows.
    EXPECT_TRUE(run(*db, "CREATE TABLE main.M(ID INTEGER); INSERT INTO \"aux\"\"x\".B VALUES(9);"));
    EXPECT_TRUE(db->Commit());
    EXPECT_TRUE(db->Detach("aux\"x"));
    // A second detach of the same name fails.
    EXPECT_FALSE(db->Detach("aux\"x"));

    auto aux = open(path("aux.db"), kKey, 16);
    EXPECT_TRUE(aux->CheckReadable());
    // 7 was rolled back, so only 8 and 9 remain in aux.
    EXPECT_EQ(RawConnection(path("aux.db"), kKey, 16).text("SELECT group_concat(ID) FROM B"), "8,9");
    EXPECT_EQ(RawConnection(path("main.db"), kKey, 16).text("SELECT count(*) FROM M"), "0");
    auto auxPlain = open(path("aux.db"));
    // The comma operator runs CheckReadable first, then yields GetReadState. Without the key, the
    // attached file is WrongKey, so it was written with the main key.
    EXPECT_EQ((auxPlain->CheckReadable(), auxPlain->GetReadState()), ReadState::WrongKey);

    // A plain main database attaches plain files; an explicit key of its own is honoured.
    RawConnection plainMain(path("p.db"), nullptr, 0);
    // With a null key and length -1, the attached file takes the main database's setting, which is
    // plain here.
    EXPECT_EQ(kelvo::cipher::Attach(plainMain.db, path("p2.db").c_str(), "p2", nullptr, -1), SQLITE_OK);
    EXPECT_EQ(kelvo::cipher::Attach(plainMain.db, path("k2.db").c_str(), "k2", dbtest::kOtherKey, 5), SQLITE_OK);
    EXPECT_EQ(plainMain.exec("CREATE TABLE p2.C(ID INTEGER); CREATE TABLE k2.C(ID INTEGER);"), SQLITE_OK);
    // p2.db starts with the plain header; k2.db, with its own key, does not.
    EXPECT_EQ(dbtest::readFile(path("p2.db"))[0], 'S');
    EXPECT_NE(dbtest::readFile(path("k2.db"))[0], 'S');
    auto k2 = open(path("k2.db"), dbtest::kOtherKey, 5);
    EXPECT_TRUE(k2->CheckReadable());
}

TEST_F(DatabaseTest, RefusedReKeyKeepsTheHeldKey)
{
    auto db = open(path("a.db"), kKey, 16);
    ASSERT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER); INSERT INTO A VALUES(1);"));
    RawConnection reader(path("a.db"), kKey, 16);
    // The open read transaction holds a shared lock, so rewriting the file under a new key is
    // refused.
    ASSERT_EQ(reader.exec("BEGIN; SELECT * FROM A;"), SQLITE_OK);
    ASSERT_EQ(reader.text("SELECT count(*) FROM A"), "1");
    const auto before = dbtest::readFile(path("a.db"));
    EXPECT_FALSE(db->ReKey(dbtest::kOtherKey, 5)) << "a reader holds the file";
    unsigned char* held = db->GetKey();
    // The refused ReKey leaves the held key at its 16 bytes, and the file bytes stay unchanged.
    EXPECT_EQ(std::vector<unsigned char>(held, held + 16), std::vector<unsigned char>(kKey, kKey + 16));
    delete[] held;
    EXPECT_EQ(dbtest::readFile(path("a.db")), before);
    reader.exec("COMMIT;");

    // After the reader commits, ReKey succeeds and the held key becomes the new 5-byte key,
    // zero-terminated when handed back.
    EXPECT_TRUE(db->ReKey(dbtest::kOtherKey, 5));
    held = db->GetKey();
    EXPECT_STREQ(reinterpret_cast<char*>(held), "other");
    delete[] held;
    EXPECT_TRUE(run(*db, "INSERT INTO A VALUES(2);")) << "the connection goes on under the new key";
    db.reset();
    // The file now opens only with the new key.
    auto reopened = open(path("a.db"), dbtest::kOtherKey, 5);
    EXPECT_TRUE(reopened->CheckReadable());
}

} // namespace

namespace {

TEST_F(DatabaseTest, TemporaryFilesHoldNoPlainBytes)
{
    // The cipher VFS is registered under its own name and looked up directly, past any connection.
    sqlite3_vfs* vfs = sqlite3_vfs_find(kelvo::cipher::CipherVfsName());
    ASSERT_NE(vfs, nullptr);
    // szOsFile is the size the VFS needs for its file object, so the buffer is sized from it.
    std::vector<char> storage(static_cast<std::size_t>(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
    const std::string name = path("spill.tmp");
    // Opened as a temporary journal, the kind of file SQLite uses for spills such as sort data.
    ASSERT_EQ(vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_TEMP_JOURNAL,
                         nullptr),
              SQLITE_OK);
    const std::string text = "Person 17 | Maier | 4711 | secret row data spilled by a sort";
    // The write starts at offset 37, not at a page boundary, so the cipher has to handle partial
    // pieces.
    ASSERT_EQ(file->pMethods->xWrite(file, text.data(), static_cast<int>(text.size()), 37), SQLITE_OK);
    std::string back(20, '\0');
    // Reading 20 bytes from offset 47 must return text[10..30) in plain form.
    EXPECT_EQ(file->pMethods->xRead(file, back.data(), 20, 37 + 10), SQLITE_OK);
    EXPECT_EQ(back, text.substr(10, 20));
    std::string tail(16, 'x');
    // The read starts 8 bytes before the end and asks for 16. Only 8 exist, so SQLite's short-read
    // code is returned.
    EXPECT_EQ(file->pMethods->xRead(file, tail.data(), 16, 37 + static_cast<int>(text.size()) - 8),
              SQLITE_IOERR_SHORT_READ);
    // On a short read, the part past the end is filled with zeros, as SQLite requires.
    EXPECT_EQ(tail, text.substr(text.size() - 8) + std::string(8, '\0'));
    const auto disk = dbtest::readFile(name);
    // The raw bytes on disk must not contain the plain word that was written.
    EXPECT_EQ(std::string(disk.begin(), disk.end()).find("secret"), std::string::npos);
    file->pMethods->xClose(file);
}

} // namespace

namespace {

TEST_F(DatabaseTest, VacuumKeepsTheKeyAndThePageSizeOfAKeyedFile)
{
    // The same steps run on a keyed file and on a plain one.
    for (const unsigned char* key : {kKey, static_cast<const unsigned char*>(nullptr)}) {
        const std::string file = path(key ? "v.db" : "vplain.db");
        auto db = open(file, key, 16);
        // 2000 rows are inserted and the even IDs deleted, leaving 1000 rows and free pages for
        // VACUUM to reclaim.
        ASSERT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER PRIMARY KEY, V TEXT);"
                             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<2000) "
                             "INSERT INTO A SELECT i, printf('%0100d', i) FROM c; DELETE FROM A WHERE ID % 2 = 0;"));
        const auto before = dbtest::readFile(file).size();
        EXPECT_TRUE(db->Vacuum());
        // The file shrinks, so the free pages were reclaimed.
        EXPECT_LT(dbtest::readFile(file).size(), before);
        // Pages of a new size would be enciphered in pieces of the old one: refused on a keyed file.
        EXPECT_EQ(run(*db, "PRAGMA page_size=4096;"), key == nullptr);
        if (key) {
            // Asking for the page size the file already has is accepted.
            EXPECT_TRUE(run(*db, "PRAGMA page_size=1024;")) << "the size it has";
        }
        EXPECT_TRUE(db->Vacuum());
        // 1000 rows plus this one give the 1001 checked after reopening.
        ASSERT_TRUE(run(*db, "INSERT INTO A VALUES(5000, 'x');"));
        db.reset();

        auto again = open(file, key, 16);
        std::string report;
        EXPECT_TRUE(again->IntegrityCheck(report));
        EXPECT_EQ(report, "ok\n");
        // The plain file's pending 4096 took effect at the second VACUUM; the keyed file kept
        // 1024.
        EXPECT_EQ(RawConnection(file, key, 16).text("PRAGMA page_size"), key ? "1024" : "4096");
        EXPECT_EQ(RawConnection(file, key, 16).text("SELECT count(*) FROM A"), "1001");
    }
}

} // namespace

namespace {

TEST_F(DatabaseTest, RollbackAfterPagesReachedTheFileRestoresIt)
{
    auto db = open(path("rb.db"), kKey, 16);
    // 1500 rows of about 100 characters each, enough pages to exceed the small cache set below.
    ASSERT_TRUE(run(*db, "CREATE TABLE A(ID INTEGER PRIMARY KEY, V TEXT);"
                         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<1500) "
                         "INSERT INTO A SELECT i, printf('%0100d', i) FROM c;"));
    const auto before = dbtest::readFile(path("rb.db"));
    ASSERT_TRUE(run(*db, "PRAGMA cache_size=10;")); // changed pages spill into the file early
    ASSERT_TRUE(db->BeginTransaction());
    // 700 rows become 'first' before the savepoint; after it, every row is changed and IDs above
    // 1400 deleted.
    ASSERT_TRUE(run(*db, "UPDATE A SET V = 'first' WHERE ID <= 700; SAVEPOINT s;"
                         "UPDATE A SET V = 'second'; DELETE FROM A WHERE ID > 1400;"));
    // Changed pages have already been written into the file before any commit.
    EXPECT_NE(dbtest::readFile(path("rb.db")), before);
    // Returns to the state at the savepoint, then ends the savepoint.
    ASSERT_TRUE(run(*db, "ROLLBACK TO s; RELEASE s;"));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->GetHandle(), "SELECT count(*), sum(V = 'first') FROM A", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // All 1500 rows are back and exactly the first 700 hold 'first', so the savepoint undid only
    // its own changes.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1500);
    EXPECT_EQ(sqlite3_column_int(stmt, 1), 700);
    sqlite3_finalize(stmt);
    ASSERT_TRUE(db->Rollback());
    // Rolling back the whole transaction restores the file byte for byte from the journal.
    EXPECT_EQ(dbtest::readFile(path("rb.db")), before);
    std::string report;
    EXPECT_TRUE(db->IntegrityCheck(report));
    EXPECT_EQ(report, "ok\n");
}

} // namespace
