// Files that are not what the program expects, opened through the database object and the cipher layer:
// foreign or cut files, odd sizes, absurd header fields, wrong keys and a file rewritten by another program.
// Each gives a clear answer (the same for a keyed file as for a plain one), never a crash or an access out of
// bounds, and leaves the file as it was.
#include "data/CQelDatabase_SQLite.h"
#include "data/Codec.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ManualClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using dbtest::kKey;
using dbtest::readFile;
using ReadState = CaQelDatabase::ReadState;
using Bytes = std::vector<unsigned char>;

namespace {

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Page 1 of a keyed file deciphered, patched and enciphered again (the header is enciphered too).
void patchKeyedHeader(Bytes& file, int pageSize, const std::function<void(unsigned char*)>& patch)
{
    const Codec::Key key = Codec::DeriveKey(kKey, 16);
    ASSERT_TRUE(Codec::CryptPageAes(1, false, key, file.data(), pageSize, file.data()));
    patch(file.data());
    ASSERT_TRUE(Codec::CryptPageAes(1, true, key, file.data(), pageSize, file.data()));
}

class ForeignFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    std::unique_ptr<CQelDatabase_SQLite> open(const std::string& file, const unsigned char* key, int length)
    {
        auto db = std::make_unique<CQelDatabase_SQLite>("Qel Database v.3.0");
        db->SetClock(clock);
        db->SetBusyLimit(2);
        db->SetErrorReporter([](const std::string&) {});
        if (key)
            db->SetKey(key, length);
        return db;
    }

    // A small database of three pages (or more) holding table A with rows 1..rows.
    Bytes build(const unsigned char* key, int length, int pageSize = 1024, int rows = 3)
    {
        const std::string file = path("build.db");
        std::filesystem::remove(file);
        {
            dbtest::RawConnection db(file, key, length);
            EXPECT_EQ(db.exec("PRAGMA page_size=" + std::to_string(pageSize) + ";"), SQLITE_OK);
            EXPECT_EQ(db.exec("CREATE TABLE A(ID INTEGER, T TEXT); CREATE TABLE B(X);"), SQLITE_OK);
            for (int i = 1; i <= rows; ++i)
                EXPECT_EQ(db.exec("INSERT INTO A VALUES(" + std::to_string(i) + ", hex(randomblob(20)));"),
                          SQLITE_OK);
        }
        Bytes bytes = readFile(file);
        std::filesystem::remove(file);
        return bytes;
    }

    QTemporaryDir dir;
    testsupport::ManualClock clock;
};

TEST_F(ForeignFileTest, UnexpectedFilesGiveAClearAnswerAndStayUntouched)
{
    const Bytes plain = build(nullptr, 0);
    const Bytes keyed = build(kKey, 16);
    ASSERT_EQ(plain.size(), 3072u);
    ASSERT_EQ(keyed.size(), 3072u);
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    auto plainHeader = [&](int at, std::initializer_list<unsigned char> v) {
        Bytes b = plain;
        std::copy(v.begin(), v.end(), b.begin() + at);
        return b;
    };
    auto keyedHeader = [&](int at, std::initializer_list<unsigned char> v) {
        Bytes b = keyed;
        patchKeyedHeader(b, 1024, [&](unsigned char* p) { std::copy(v.begin(), v.end(), p + at); });
        return b;
    };
    Bytes foreign(5000);
    for (std::size_t i = 0; i < foreign.size(); ++i)
        foreign[i] = static_cast<unsigned char>(i * 7 + 3);
    auto plainHeadFirst = [&](Bytes b) {
        std::copy(plain.begin(), plain.begin() + 16, b.begin());
        return b;
    };
    // Journals left behind: bytes of another kind, or a rollback journal header naming an absurd page size
    // over one record (nothing of them may reach the database file).
    auto journal = [](std::uint32_t pageSize) {
        Bytes j(512 + 4 + 1024 + 4, 0x5A);
        const unsigned char head[28] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7, 0, 0, 0, 1, 0, 0, 0, 7,
                                        0, 0, 0, 3, 0, 0, 2, 0, std::uint8_t(pageSize >> 24),
                                        std::uint8_t(pageSize >> 16), std::uint8_t(pageSize >> 8),
                                        std::uint8_t(pageSize)};
        std::copy(std::begin(head), std::end(head), j.begin());
        std::fill(j.begin() + 28, j.begin() + 512, 0);
        j[512 + 3] = 2; // page 2
        return j;
    };
    Bytes plainPlus = plain;
    plainPlus.resize(plain.size() + 7, 0xAB);
    Bytes keyedPlus = keyed;
    keyedPlus.resize(keyed.size() + 7, 0xAB);

    const struct {
        const char* name;
        Bytes bytes;
        const unsigned char* key;
        ReadState state;
        Bytes journal = {};
    } cases[] = {
        {"foreign bytes, keyed", foreign, kKey, ReadState::WrongKey},
        {"foreign bytes, plain", foreign, nullptr, ReadState::WrongKey},
        {"text file, keyed", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, kKey, ReadState::WrongKey},
        {"plain cut inside the header", cut(plain, 60), nullptr, ReadState::Corrupt},
        {"keyed cut inside the header", cut(keyed, 60), kKey, ReadState::Corrupt},
        {"plain cut inside page 1", cut(plain, 700), nullptr, ReadState::Corrupt},
        {"keyed cut inside page 1", cut(keyed, 700), kKey, ReadState::Corrupt},
        {"plain cut inside page 2", cut(plain, 1500), nullptr, ReadState::Corrupt},
        {"keyed cut inside page 2", cut(keyed, 1500), kKey, ReadState::Corrupt},
        {"plain with a partial page at the end", plainPlus, nullptr, ReadState::Readable},
        {"keyed with a partial page at the end", keyedPlus, kKey, ReadState::Readable},
        {"plain under a key", plain, kKey, ReadState::WrongKey},
        {"keyed without a key", keyed, nullptr, ReadState::WrongKey},
        {"keyed under another key", keyed, dbtest::kOtherKey, ReadState::WrongKey},
        // Read without a key, a file that begins with the plain header is plain: when the engine takes it for
        // no database, it is damaged, not enciphered. Under a key no such file reads.
        {"plain page size 0", plainHeader(16, {0, 0}), nullptr, ReadState::Corrupt},
        {"plain page size 3", plainHeader(16, {0, 3}), nullptr, ReadState::Corrupt},
        {"plain page size 3 under a key", plainHeader(16, {0, 3}), kKey, ReadState::WrongKey},
        {"plain page size 300", plainHeader(16, {0x01, 0x2C}), nullptr, ReadState::Corrupt},
        {"plain page size 65535", plainHeader(16, {0xFF, 0xFF}), nullptr, ReadState::Corrupt},
        {"plain header, then foreign bytes", plainHeadFirst(foreign), nullptr, ReadState::Corrupt},
        {"plain header, then foreign bytes, keyed", plainHeadFirst(foreign), kKey, ReadState::WrongKey},
        {"plain header cut after its zero", cut(plain, 16), nullptr, ReadState::Corrupt},
        {"text file, plain", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, nullptr, ReadState::WrongKey},
        {"text of the header without its zero", Bytes(plain.begin(), plain.begin() + 15), nullptr, ReadState::WrongKey},
        {"plain page size 65536", plainHeader(16, {0x00, 0x01}), nullptr, ReadState::Corrupt},
        {"plain reserved bytes 255", plainHeader(20, {255}), nullptr, ReadState::Readable},
        {"keyed page size 0", keyedHeader(16, {0, 0}), kKey, ReadState::WrongKey},
        {"keyed page size 300", keyedHeader(16, {0x01, 0x2C}), kKey, ReadState::WrongKey},
        {"keyed page size 65535", keyedHeader(16, {0xFF, 0xFF}), kKey, ReadState::WrongKey},
        {"keyed page size 65536", keyedHeader(16, {0x00, 0x01}), kKey, ReadState::Corrupt},
        {"keyed page size 512", keyedHeader(16, {0x02, 0x00}), kKey, ReadState::Corrupt},
        {"keyed reserved bytes 255", keyedHeader(20, {255}), kKey, ReadState::Readable},
        {"keyed page count far beyond the file", keyedHeader(28, {0x7F, 0xFF, 0xFF, 0xFF}), kKey, ReadState::Corrupt},
        {"keyed with a foreign journal", keyed, kKey, ReadState::Readable, foreign},
        {"plain with a foreign journal", plain, nullptr, ReadState::Readable, foreign},
        {"keyed with a journal of page size 0", keyed, kKey, ReadState::Readable, journal(0)},
        {"keyed with a journal of page size 70000", keyed, kKey, ReadState::Readable, journal(70000)},
        {"keyed with a journal of page size 300", keyed, kKey, ReadState::Readable, journal(300)},
        {"plain with a journal of page size 70000", plain, nullptr, ReadState::Readable, journal(70000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("case.db");
        writeFile(file, c.bytes);
        if (!c.journal.empty())
            writeFile(file + "-journal", c.journal);
        {
            auto db = open(file, c.key, c.key == kKey ? 16 : c.key ? 5 : 0);
            ASSERT_TRUE(db->Open(file.c_str()));
            EXPECT_EQ(db->CheckReadable(), c.state == ReadState::Readable);
            EXPECT_EQ(int(db->GetReadState()), int(c.state));
            if (c.state != ReadState::Readable) {
                EXPECT_NE(sqlite3_exec(db->GetHandle(), "CREATE TABLE C(Y);", nullptr, nullptr, nullptr), SQLITE_OK);
            } else {
                sqlite3_exec(db->GetHandle(), "SELECT count(*), max(length(T)) FROM A;", nullptr, nullptr, nullptr);
            }
        }
        if (c.state != ReadState::Readable || !c.journal.empty()) {
            EXPECT_EQ(readFile(file), c.bytes) << "the file is left as it was";
        }
        EXPECT_FALSE(dbtest::exists(file + "-journal")) << "no journal is left behind";
        std::filesystem::remove(file);
    }
}

// Another program rewrote the file with a different page size (a VACUUM of its own) while this
// connection kept it open: the next statement reads the new file.
TEST_F(ForeignFileTest, FileRewrittenWithAnotherPageSizeIsReadAfresh)
{
    // The new file is smaller than one old page, or larger; its rows outnumber the old file's commits,
    // so its change counter differs.
    const struct { int before, after, rows; bool keyed; } cases[] = {
        {1024, 4096, 12, true}, {4096, 1024, 12, true}, {4096, 1024, 200, true}, {1024, 4096, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after) + " x" + std::to_string(c.rows) +
                     (c.keyed ? " keyed" : " plain"));
        const unsigned char* key = c.keyed ? kKey : nullptr;
        const int length = c.keyed ? 16 : 0;
        const Bytes first = build(key, length, c.before, 2);
        const Bytes second = build(key, length, c.after, c.rows);
        const std::string file = path("shared.db");
        writeFile(file, first);
        auto db = open(file, key, length);
        ASSERT_TRUE(db->Open(file.c_str()));
        ASSERT_TRUE(db->CheckReadable());
        {
            std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
        }
        dbtest::RawConnection probe(file, key, length);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db->GetHandle(), "SELECT count(*) FROM A;", -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db->GetHandle());
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db->GetHandle());
        EXPECT_EQ(sqlite3_column_int(stmt, 0), c.rows);
        sqlite3_finalize(stmt);
        EXPECT_EQ(sqlite3_exec(db->GetHandle(), "INSERT INTO A VALUES(0, 'x');", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db->GetHandle());
        EXPECT_EQ(probe.text("SELECT count(*) FROM A;"), std::to_string(c.rows + 1));
        EXPECT_EQ(probe.text("PRAGMA integrity_check;"), "ok");
        db.reset();
        std::filesystem::remove(file);
    }
}

} // namespace

namespace {

// A folder in place of the file; a file far larger than its pages (sparse, beyond the lock bytes and 4 GiB)
// whose header page count is stale, so the engine counts pages by the file size and adds the next one
// beyond 5 GiB.
TEST_F(ForeignFileTest, FolderAndHugeSparseFile)
{
    const std::string folder = path("folder.db");
    std::filesystem::create_directory(folder);
    {
        auto db = open(folder, kKey, 16);
        EXPECT_FALSE(db->Open(folder.c_str()));
        EXPECT_FALSE(db->CheckReadable());
    }
    for (const unsigned char* key : {static_cast<const unsigned char*>(kKey), static_cast<const unsigned char*>(nullptr)}) {
        SCOPED_TRACE(key ? "keyed" : "plain");
        const int length = key ? 16 : 0;
        const std::string file = path("huge.db");
        {
            dbtest::RawConnection raw(file, key, length);
            ASSERT_EQ(raw.exec("CREATE TABLE A(ID INTEGER); INSERT INTO A VALUES(1);"), SQLITE_OK);
        }
        Bytes bytes = readFile(file);
        auto stale = [](unsigned char* p) { p[95] ^= 0xFF; }; // version-valid-for no longer the change counter
        if (key)
            patchKeyedHeader(bytes, 1024, stale);
        else
            stale(bytes.data());
        writeFile(file, bytes);
        const std::uintmax_t size = (std::uintmax_t(5) << 30) + 1024;
        std::filesystem::resize_file(file, size);
        {
            auto db = open(file, key, length);
            ASSERT_TRUE(db->Open(file.c_str()));
            EXPECT_TRUE(db->CheckReadable());
            EXPECT_EQ(sqlite3_exec(db->GetHandle(), "CREATE TABLE C(X); INSERT INTO C VALUES('far');", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db->GetHandle());
        }
        EXPECT_GT(std::filesystem::file_size(file), size);
        dbtest::RawConnection probe(file, key, length);
        EXPECT_EQ(probe.text("SELECT X FROM C;"), "far");
        EXPECT_EQ(probe.text("SELECT count(*) FROM A;"), "1");
        std::filesystem::remove(file);
    }
}

} // namespace
