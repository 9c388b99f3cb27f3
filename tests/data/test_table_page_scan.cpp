// The scan of a table's pages that the trainings' row index is read with: on every file it reads, it must
// deliver exactly the rows and values the engine gives, in rowid order; on every file it does not read, it
// must say so (the caller then asks the engine). Damaged files, crafted or randomly changed, plain and
// keyed, are refused or read as the engine reads them, never read out of bounds.
#include "data/Codec.h"
#include "data/TablePageScan.h"
#include "tests/support/DataTestDatabase.h"
#include "tests/support/DbTestSupport.h"

#include <QFile>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using testsupport::DataFileTest;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator calls these on every allocation and release (LLVM's allocator_interface.h;
// GCC's headers leave it out).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocation)(const volatile void*, std::size_t),
                                                        void (*release)(const volatile void*));
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// The largest single allocation of this thread while watched (the scan's lists and page buffers among
// them), where the sanitizer's allocator tells of every allocation: in the sanitizer build the tests run in.
thread_local bool t_watchAllocations = false;
thread_local std::size_t t_largestAllocation = 0;
#if defined(__SANITIZE_ADDRESS__)
void noteAllocation(const volatile void*, std::size_t size)
{
    if (t_watchAllocations)
        t_largestAllocation = std::max(t_largestAllocation, size);
}
void noteRelease(const volatile void*) {}
const bool kAllocationsWatched = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease) != 0;
#else
const bool kAllocationsWatched = false;
#endif

std::string describe(std::int64_t rowid, const QelStoredValue& v)
{
    std::string out = std::to_string(rowid) + "|";
    char real[64];
    switch (v.kind) {
    case QelStoredValue::Kind::Null: return out + "null";
    case QelStoredValue::Kind::Integer: return out + "integer " + std::to_string(v.integer);
    case QelStoredValue::Kind::Real:
        std::snprintf(real, sizeof real, "%.17g", v.real);
        return out + "real " + real;
    case QelStoredValue::Kind::Text: return out + "text " + std::string(v.bytes);
    case QelStoredValue::Kind::Blob: break;
    }
    out += "blob";
    for (unsigned char c : v.bytes) {
        std::snprintf(real, sizeof real, " %02x", c);
        out += real;
    }
    return out;
}

// The same rows as the engine gives them; false when the engine reports an error before the last row
// (a damaged file), or takes more than a bounded number of steps (a damaged tree it walks in circles).
bool engineRead(sqlite3* db, const std::string& table, const std::string& column, std::vector<std::string>& out)
{
    out.clear();
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT rowid, " + column + " FROM " + table + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    int steps = 0;
    sqlite3_progress_handler(db, 1000, [](void* count) { return ++*static_cast<int*>(count) > 1000 ? 1 : 0; }, &steps);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QelStoredValue v;
        switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER:
            v.kind = QelStoredValue::Kind::Integer;
            v.integer = sqlite3_column_int64(st, 1);
            break;
        case SQLITE_FLOAT:
            v.kind = QelStoredValue::Kind::Real;
            v.real = sqlite3_column_double(st, 1);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            v.kind = sqlite3_column_type(st, 1) == SQLITE_TEXT ? QelStoredValue::Kind::Text : QelStoredValue::Kind::Blob;
            v.bytes = std::string_view(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
            break;
        default: break;
        }
        out.push_back(describe(sqlite3_column_int64(st, 0), v));
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

std::vector<std::string> engineRows(sqlite3* db, const std::string& table, const std::string& column)
{
    std::vector<std::string> out;
    EXPECT_TRUE(engineRead(db, table, column, out)) << sqlite3_errmsg(db);
    return out;
}

// What the scan answered, inside a read transaction of db.
struct ScanResult {
    bool read = false;
    std::vector<std::string> rows;
    bool ascending = true;  // every rowid above the one before
    std::size_t largestAllocation = 0;
    std::size_t bytesKept = 0;  // what the scan's buffers hold after it
};

ScanResult scanIn(sqlite3* db, const char* table, int column)
{
    ScanResult out;
    bool first = true;
    std::int64_t last = 0;
    QelTableScanBuffers buffers;
    t_largestAllocation = 0;
    t_watchAllocations = true;
    out.read = QelScanTableColumn(db, table, column, [&](std::int64_t rowid, const QelStoredValue& v) {
        out.ascending = out.ascending && (first || rowid > last);
        first = false;
        last = rowid;
        out.rows.push_back(describe(rowid, v));
    }, buffers);
    t_watchAllocations = false;
    out.largestAllocation = t_largestAllocation;
    out.bytesKept = buffers.bytes();
    return out;
}

// A file's pages as the program reads them, with the few fields of the file format the crafted damage
// needs (table b-tree pages; a table's root is never page 1).
struct Pages {
    Bytes bytes;
    int size = 0;
    std::uint64_t sparseLength = 0;  // a length past the bytes: the file then ends in a hole (zeros on no disk)

    static std::uint32_t get16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
    static std::uint32_t get32(const std::uint8_t* p) { return (get16(p) << 16) | get16(p + 2); }
    static void put16(std::uint8_t* p, std::uint32_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }
    static void put32(std::uint8_t* p, std::uint32_t v)
    {
        put16(p, v >> 16);
        put16(p + 2, v & 0xFFFF);
    }
    // A variable-length integer of the file format of up to eight bytes.
    static std::uint64_t varint(const std::uint8_t*& p)
    {
        std::uint64_t v = 0;
        do
            v = (v << 7) | (*p & 0x7F);
        while (*p++ & 0x80);
        return v;
    }

    std::uint8_t* page(std::uint32_t n) { return bytes.data() + std::size_t(n - 1) * size; }
    std::uint32_t count() const { return static_cast<std::uint32_t>(bytes.size() / size); }
    // A new last page holding a copy of page n; answers its number.
    std::uint32_t append(std::uint32_t n)
    {
        const Bytes copy(page(n), page(n) + size);
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        return count();
    }
    std::uint32_t header(std::uint32_t n) { return page(n)[0] == 0x05 ? 12 : 8; }
    std::uint32_t cells(std::uint32_t n) { return get16(page(n) + 3); }
    std::uint8_t* pointer(std::uint32_t n, std::uint32_t i) { return page(n) + header(n) + 2 * i; }
    std::uint8_t* cell(std::uint32_t n, std::uint32_t i) { return page(n) + get16(pointer(n, i)); }
    // Child i of an interior page; i == cells(n) is the right child.
    std::uint32_t child(std::uint32_t n, std::uint32_t i) { return get32(i < cells(n) ? cell(n, i) : page(n) + 8); }
    // Where the first overflow page's number follows the part of a leaf cell's record kept on the page.
    std::uint8_t* overflowPointer(std::uint8_t* cell)
    {
        const std::uint8_t* p = cell;
        const std::uint64_t payload = varint(p);
        varint(p);
        const std::uint64_t maxLocal = size - 35;
        const std::uint64_t minLocal = (size - 12) * 32 / 255 - 23;
        const std::uint64_t surplus = minLocal + (payload - minLocal) % (size - 4);
        return const_cast<std::uint8_t*>(p) + (surplus <= maxLocal ? surplus : minLocal);
    }
    // Replaces the one place of page n that holds from (8 bytes) by to.
    void replace(std::uint32_t n, const Bytes& from, const Bytes& to)
    {
        std::uint8_t* end = page(n) + size;
        std::uint8_t* at = std::search(page(n), end, from.begin(), from.end());
        ASSERT_NE(at, end);
        ASSERT_EQ(std::search(at + 1, end, from.begin(), from.end()), end);
        std::copy(to.begin(), to.end(), at);
    }
};

class TablePageScan : public DataFileTest {
protected:
    // The scan inside a read transaction of the program's connection; false when it refused.
    bool scan(const char* table, int column, std::vector<std::string>& rows)
    {
        sqlite3* h = db()->GetHandle();
        EXPECT_EQ(sqlite3_exec(h, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
        ScanResult result = scanIn(h, table, column);
        rows = std::move(result.rows);
        EXPECT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        return result.read;
    }

    // The file key of the test's key (for a keyed file).
    Codec::Key fileKey() const
    {
        return Codec::DeriveKey(reinterpret_cast<const std::uint8_t*>(key().constData()), static_cast<int>(key().size()));
    }

    // Enciphers (or deciphers) every page of a file image of pages of pageSize bytes in place; a plain
    // file stays as it is.
    void cipherPages(Bytes& bytes, int pageSize, bool encrypt) const
    {
        if (key().isEmpty())
            return;
        const Codec::Key k = fileKey();
        for (std::size_t at = 0; at + pageSize <= bytes.size(); at += pageSize)
            ASSERT_TRUE(Codec::CryptPageAes(static_cast<std::uint32_t>(at / pageSize + 1), encrypt, k,
                                            bytes.data() + at, pageSize, bytes.data() + at));
    }

    Bytes readBytes() const { return dbtest::readFile(path().toStdString()); }
    // The bytes, and a hole up to length when it is larger.
    void writeBytes(const Bytes& bytes, std::uint64_t length = 0) const
    {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
        if (length > bytes.size()) {
            ASSERT_TRUE(out.resize(static_cast<qint64>(length)));
        }
    }

    // Another program on the engine's own file layer (the cipher layer opens no WAL) writes in WAL mode and
    // leaves what it wrote in the WAL: it does not checkpoint when it closes.
    void writeInWal(const std::string& sql) const
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(raw, sqlite3_close);
        ASSERT_EQ(rc, SQLITE_OK);
        ASSERT_EQ(sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, ("PRAGMA journal_mode = WAL;" + sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
    }

    // The scan and the engine's rows, on a connection of its own opened on the file as it is now.
    struct Answers {
        ScanResult scan;
        bool engineRead = false;
        std::vector<std::string> engine;
    };
    // Through the engine's own file layer where the file is in WAL mode.
    Answers readBoth(const char* table, int column, const char* name, bool askEngine = true, bool wal = false) const
    {
        Answers a;
        dbtest::RawConnection reader(path().toStdString(), key().isEmpty() ? nullptr : key().constData(),
                                     static_cast<int>(key().size()));
        if (wal) {
            sqlite3_close_v2(reader.db);
            reader.db = nullptr;
            sqlite3_open_v2(path().toUtf8().constData(), &reader.db, SQLITE_OPEN_READWRITE, nullptr);
        }
        if (reader.exec("BEGIN;") != SQLITE_OK)
            return a;
        a.scan = scanIn(reader.db, table, column);
        a.engineRead = askEngine && engineRead(reader.db, table, name, a.engine);
        reader.exec("COMMIT;");
        return a;
    }
};
KELVO_DATA_FILE_TESTS(TablePageScan);

// Rows enough for a tree of several levels: with 1 KB pages a few thousand rows of some 60 bytes.
std::string manyRows(const char* table, int rows, int textLength)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows)
        + ") INSERT INTO " + table + " SELECT i * 3, CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN i * 1000003"
          " WHEN 2 THEN -i WHEN 3 THEN i / 4.0 WHEN 4 THEN CAST(i AS TEXT) WHEN 5 THEN zeroblob(i % 5)"
          " ELSE i % 2 END, substr(hex(randomblob(" + std::to_string(textLength) + ")), 1, "
        + std::to_string(textLength) + ") FROM n;";
}

TEST_P(TablePageScan, ReadsEveryRowAsTheEngineDoesOrRefuses)
{
    struct Case {
        const char* what;
        std::string sql;  // run by another program on a new file
        const char* table;
        int column;
        const char* name;  // the column's name
        bool readable;
    } cases[] = {
        {"a tree of several levels", "PRAGMA page_size = 1024; CREATE TABLE t (id integer primary key, v, s text);" + manyRows("t", 3000, 40), "t",
         1, "v", true},
        {"the column after it, on the page", "CREATE TABLE t (id integer primary key, v, s text);" + manyRows("t", 500, 40),
         "t", 2, "s", true},
        {"every kind of value and negative rowids",
         "CREATE TABLE t (id integer primary key, v);"
         "INSERT INTO t VALUES (-9223372036854775808, 0), (-7, 1), (-1, 127), (0, -128), (1, 32767), (2, -8388608),"
         " (3, 2147483647), (4, -140737488355328), (5, 9223372036854775807), (6, -9223372036854775808), (7, 12.5),"
         " (8, -0.0), (9, 1e300), (10, 'text'), (11, ''), (12, X'00FF'), (13, X''), (14, NULL), (15, 'é');",
         "t", 1, "v", true},
        {"pages of 512 bytes",
         "PRAGMA page_size = 512; CREATE TABLE t (id integer primary key, v, s text);" + manyRows("t", 2000, 30), "t", 1,
         "v", true},
        {"pages of 64 KB",
         "PRAGMA page_size = 65536; CREATE TABLE t (id integer primary key, v, s text);" + manyRows("t", 20000, 40),
         "t", 1, "v", true},
        {"a table after deletes and updates",
         "CREATE TABLE t (id integer primary key, v, s text);" + manyRows("t", 3000, 40)
             + "DELETE FROM t WHERE id % 5 = 0 OR id BETWEEN 900 AND 4000; UPDATE t SET v = 'moved', s = "
               "hex(randomblob(200)) WHERE id % 11 = 0;",
         "t", 1, "v", true},
        {"a file in auto-vacuum mode after deletes",
         "PRAGMA page_size = 1024; PRAGMA auto_vacuum = FULL; CREATE TABLE t (id integer primary key, v, s text);"
             + manyRows("t", 3000, 40) + "DELETE FROM t WHERE id % 4 = 0 OR id BETWEEN 3000 AND 6000;",
         "t", 1, "v", true},
        {"a file in incremental-vacuum mode after a partial vacuum",
         "PRAGMA page_size = 512; PRAGMA auto_vacuum = INCREMENTAL; CREATE TABLE t (id integer primary key, v, s text);"
             + manyRows("t", 2000, 30) + "DELETE FROM t WHERE id % 3 = 0; PRAGMA incremental_vacuum(20);",
         "t", 1, "v", true},
        {"a record whose end lies in overflow pages",
         "CREATE TABLE t (id integer primary key, v, big blob);"
         "INSERT INTO t VALUES (1, 5, zeroblob(5000)), (2, 'x', randomblob(3000)), (3, 7, NULL);",
         "t", 1, "v", true},
        // Records a little larger than a page keep only the shortest part on it.
        {"records just over the page, the column on it",
         "PRAGMA page_size = 1024; CREATE TABLE t (id integer primary key, v, big blob); WITH RECURSIVE n(i) AS (SELECT 980 UNION ALL SELECT"
         " i + 1 FROM n WHERE i < 1130) INSERT INTO t SELECT i, i, zeroblob(i) FROM n;",
         "t", 1, "v", true},
        {"records just over the page, the column past the part on it",
         "PRAGMA page_size = 1024; CREATE TABLE t (id integer primary key, a blob, v, c blob); WITH RECURSIVE n(i) AS"
         " (SELECT 481 UNION ALL"
         " SELECT i + 1 FROM n WHERE i < 600) INSERT INTO t SELECT i, zeroblob(500), i, zeroblob(i) FROM n;",
         "t", 2, "v", false},
        // The engine keeps whole numbers of a REAL column as integers (to save room) and reads them as reals.
        {"a column declared REAL",
         "CREATE TABLE t (id integer primary key, v double precision); INSERT INTO t VALUES (1, 12), (2, 2.5), (3, 'x'),"
         " (4, NULL), (5, -9007199254740993);",
         "t", 1, "v", true},
        {"a column declared as a floating point, which the engine takes for an integer column",
         "CREATE TABLE t (id integer primary key, v floating point); INSERT INTO t VALUES (1, 12), (2, 2.5);", "t", 1, "v",
         true},
        // The record keeps the rowid's own column as NULL.
        {"the rowid's column", "CREATE TABLE t (id integer primary key, v); INSERT INTO t VALUES (1, 2);", "t", 0, "id",
         false},
        {"a table name in other letters", "CREATE TABLE Trainings (id integer primary key, v); INSERT INTO Trainings VALUES (1, 2);",
         "TRAININGS", 1, "v", true},
        {"an empty table", "CREATE TABLE t (id integer primary key, v);", "t", 1, "v", true},
        {"the column in an overflow page",
         "CREATE TABLE t (id integer primary key, big blob, v);"
         "INSERT INTO t VALUES (1, zeroblob(5000), 5);",
         "t", 2, "v", false},
        {"records older than the column",
         "CREATE TABLE t (id integer primary key, a); INSERT INTO t VALUES (1, 2);"
         "ALTER TABLE t ADD COLUMN v DEFAULT 9; INSERT INTO t VALUES (2, 3, 4);",
         "t", 2, "v", false},
        {"a table without rowids", "CREATE TABLE t (id integer primary key, v) WITHOUT ROWID; INSERT INTO t VALUES (1, 2);",
         "t", 1, "v", false},
        {"a generated column before it",
         "CREATE TABLE t (id integer primary key, g AS (id * 2), v); INSERT INTO t (id, v) VALUES (1, 2);", "t", 2,
         "v", false},
        {"a column the table does not have", "CREATE TABLE t (id integer primary key, v);", "t", 2, "v", false},
        {"a missing table", "CREATE TABLE t (id integer primary key, v);", "u", 1, "v", false},
        {"a view", "CREATE TABLE t (id integer primary key, v); CREATE VIEW w AS SELECT * FROM t;", "w", 1, "v", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeFile();
        {
            testsupport::SiblingConnection other(path(), key());
            ASSERT_EQ(other.exec(c.sql), "");
        }
        std::vector<std::string> rows;
        ASSERT_EQ(scan(c.table, c.column, rows), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(rows, engineRows(db()->GetHandle(), c.table, c.name));
    }
}

// Only inside a read transaction is the file what the engine sees and sure to stay so; with this
// connection's own changes not yet committed it is not.
TEST_P(TablePageScan, RefusesOutsideAReadTransactionAndBesideUncommittedChanges)
{
    {
        testsupport::SiblingConnection other(path(), key());
        ASSERT_EQ(other.exec("CREATE TABLE t (id integer primary key, v); INSERT INTO t VALUES (1, 2);"), "");
    }
    sqlite3* h = db()->GetHandle();
    int rows = 0;
    const auto count = [&](std::int64_t, const QelStoredValue&) { ++rows; };
    EXPECT_FALSE(QelScanTableColumn(h, "t", 1, count));
    ASSERT_EQ(sqlite3_exec(h, "BEGIN; INSERT INTO t VALUES (2, 3);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(QelScanTableColumn(h, "t", 1, count));
    ASSERT_EQ(sqlite3_exec(h, "ROLLBACK; BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(QelScanTableColumn(h, "t", 1, count));
    EXPECT_EQ(rows, 1);
    ASSERT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(QelScanTableColumn(nullptr, "t", 1, count));
}

// A tree of two levels: 1 KB pages, 300 rows of some 48 bytes, some 20 to a leaf under one interior root.
const std::string kTree = "PRAGMA page_size = 1024; CREATE TABLE t (id integer primary key, v, s text);"
                          " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                          " INSERT INTO t SELECT i, i * 7, printf('%040d', i) FROM n;";

// Big-endian bytes of a 64-bit value (a stored real's bits).
Bytes be64(std::uint64_t v)
{
    Bytes out(8);
    for (int i = 7; i >= 0; --i, v >>= 8)
        out[i] = static_cast<std::uint8_t>(v);
    return out;
}

// Crafted damage, written into the plain page and enciphered again for a keyed file: the scan refuses
// (the caller then asks the engine), or reads exactly the engine's rows. Either way it stays inside the
// pages and asks for little memory.
TEST_P(TablePageScan, RefusesDamagedPagesOrReadsThemAsTheEngineDoes)
{
    enum class Answer { Refused, ReadAsTheEngine };
    using Patch = std::function<void(Pages&, std::uint32_t root)>;
    // The record of the first row of the first leaf (payload size and rowid take a byte each).
    const auto firstRecord = [](Pages& p, std::uint32_t root) {
        std::uint8_t* cell = p.cell(p.child(root, 0), 0);
        EXPECT_LT(cell[0], 0x80);
        EXPECT_LT(cell[1], 0x80);
        return cell + 2;
    };
    // The rightmost leaf moved to a new page past the database's end as the header counts it.
    const auto moveLastLeaf = [](Pages& p, std::uint32_t root) {
        Pages::put32(p.page(root) + 8, p.append(p.child(root, p.cells(root))));
    };
    // The first record's header made of its size and two nine-byte serial types, each (2^64 - 13) / 2 bytes
    // of text; the header's size byte and what follows are the case's own.
    const auto twoHugeTypes = [&](Pages& p, std::uint32_t root, std::uint8_t headerSize) {
        std::uint8_t* record = firstRecord(p, root);
        record[0] = headerSize;
        std::fill(record + 1, record + 19, 0xFF);
        return record;
    };
    struct Case {
        const char* what;
        std::string sql;
        int column;
        const char* name;
        Patch patch;
        Answer answer;
        // Written after the patch by another program in WAL mode and left in the WAL (plain files only).
        const char* inWal = nullptr;
    } cases[] = {
        {"the file as it was written", kTree, 1, "v", [](Pages&, std::uint32_t) {}, Answer::ReadAsTheEngine},
        {"stored NaNs read as NULL",
         "CREATE TABLE t (id integer primary key, v, s text);"
         " INSERT INTO t VALUES (1, 1.25, 'a'), (2, 2.5, 'b'), (3, 3.75, 'c'), (4, 7, 'd');",
         1, "v",
         [](Pages& p, std::uint32_t root) {
             p.replace(root, be64(0x3FF4000000000000), be64(0x7FF8000000000000));  // 1.25: a quiet NaN
             p.replace(root, be64(0x4004000000000000), be64(0xFFF0000000000001));  // 2.5: a negative signalling NaN
         },
         Answer::ReadAsTheEngine},
        {"a child past the database's end as the header counts it", kTree, 1, "v", moveLastLeaf, Answer::Refused},
        {"a child past the header's count that is not valid: the file's size counts", kTree, 1, "v",
         [&](Pages& p, std::uint32_t root) {
             moveLastLeaf(p, root);
             Pages::put32(p.page(1) + 92, Pages::get32(p.page(1) + 24) + 1);
         },
         Answer::ReadAsTheEngine},
        {"a child past a header's count of 0: the file's size counts", kTree, 1, "v",
         [&](Pages& p, std::uint32_t root) {
             moveLastLeaf(p, root);
             Pages::put32(p.page(1) + 28, 0);
         },
         Answer::ReadAsTheEngine},
        {"a header counting more pages than the file has", kTree, 1, "v",
         [](Pages& p, std::uint32_t) { Pages::put32(p.page(1) + 28, p.count() + 5); }, Answer::Refused},
        // A sparse file of 2 TB (some KB on the disk) holds every page the header counts.
        {"a header counting the most pages there may be, all of them in the file",
         "PRAGMA page_size = 512; CREATE TABLE t (id integer primary key, v); WITH RECURSIVE n(i) AS (SELECT 1"
         " UNION ALL SELECT i + 1 FROM n WHERE i < 10) INSERT INTO t SELECT i, i * 7 FROM n;",
         1, "v",
         [](Pages& p, std::uint32_t) {
             constexpr std::uint32_t kMostPages = 0xFFFFFFFE;
             Pages::put32(p.page(1) + 28, kMostPages);
             p.sparseLength = std::uint64_t(kMostPages) * static_cast<std::uint64_t>(p.size);
         },
         Answer::ReadAsTheEngine},
        // The engine reads the rows from the WAL; the file itself holds the table without rows.
        {"a file in WAL mode with rows in the WAL", "CREATE TABLE t (id integer primary key, v);", 1, "v",
         [](Pages&, std::uint32_t) {}, Answer::Refused, "INSERT INTO t VALUES (1, 2), (2, 3), (3, 4);"},
        {"two rows of a leaf in the wrong order", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) {
             const std::uint32_t leaf = p.child(root, 0);
             std::swap_ranges(p.pointer(leaf, 0), p.pointer(leaf, 1), p.pointer(leaf, 1));
         },
         Answer::Refused},
        {"two leaves in the wrong order", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { std::swap_ranges(p.cell(root, 0), p.cell(root, 0) + 4, p.cell(root, 1)); },
         Answer::Refused},
        {"a row twice in a leaf", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) {
             const std::uint32_t leaf = p.child(root, 0);
             std::copy(p.pointer(leaf, 0), p.pointer(leaf, 1), p.pointer(leaf, 1));
         },
         Answer::Refused},
        {"every cell pointer of the root leads to one cell", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) {
             for (std::uint32_t i = 1; i < p.cells(root); ++i)
                 std::copy(p.pointer(root, 0), p.pointer(root, 1), p.pointer(root, i));
         },
         Answer::Refused},
        // 2,000 cells all leading back to the root, in a file long enough for 2,001 pages: a list of the
        // pages to read taken before each is checked would hold 2,001 squared.
        {"a root whose every child is the root itself",
         "CREATE TABLE t (id integer primary key, v, s text); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
         " SELECT i + 1 FROM n WHERE i < 300) INSERT INTO t SELECT i, i * 7, printf('%040d', i) FROM n;",
         1, "v",
         [](Pages& p, std::uint32_t root) {
             std::uint8_t* r = p.page(root);
             const std::uint32_t at = static_cast<std::uint32_t>(p.size) - 5;
             ASSERT_EQ(r[0], 0x05);
             Pages::put32(r + at, root);
             r[at + 4] = 1;
             Pages::put16(r + 1, 0);
             Pages::put16(r + 3, 2000);
             Pages::put16(r + 5, at);
             for (std::uint32_t i = 0; i < 2000; ++i)
                 Pages::put16(p.pointer(root, i), at);
             Pages::put32(r + 8, root);
             p.bytes.resize(std::size_t(p.size) * 2100);
         },
         Answer::Refused},
        {"a child that is the root (a loop)", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put32(p.cell(root, 0), root); }, Answer::Refused},
        {"a right child 0", kTree, 1, "v", [](Pages& p, std::uint32_t root) { Pages::put32(p.page(root) + 8, 0); },
         Answer::Refused},
        {"a right child 1 (the schema's page)", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put32(p.page(root) + 8, 1); }, Answer::Refused},
        {"an interior root without cells", kTree, 1, "v", [](Pages& p, std::uint32_t root) { Pages::put16(p.page(root) + 3, 0); },
         Answer::Refused},
        {"a leaf under the root without cells", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put16(p.page(p.child(root, 0)) + 3, 0); }, Answer::Refused},
        {"a cell pointer array past the page's end", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put16(p.page(p.child(root, 0)) + 3, 600); }, Answer::Refused},
        {"a cell pointer into the cell pointer array", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put16(p.pointer(p.child(root, 0), 0), 8); }, Answer::Refused},
        {"a first free block inside the cell pointer array", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) { Pages::put16(p.page(p.child(root, 0)) + 1, 8); }, Answer::Refused},
        {"a record running past the page's end", kTree, 1, "v",
         [](Pages& p, std::uint32_t root) {
             const std::uint32_t leaf = p.child(root, 0);
             std::uint32_t last = 0;
             for (std::uint32_t i = 1; i < p.cells(leaf); ++i)
                 if (Pages::get16(p.pointer(leaf, i)) > Pages::get16(p.pointer(leaf, last)))
                     last = i;
             p.cell(leaf, last)[0] = 0x7F;
         },
         Answer::Refused},
        {"a record header longer than the record", kTree, 1, "v",
         [&](Pages& p, std::uint32_t root) { firstRecord(p, root)[0] = 100; }, Answer::Refused},
        {"a reserved serial type", kTree, 1, "v", [&](Pages& p, std::uint32_t root) { firstRecord(p, root)[2] = 10; },
         Answer::Refused},
        {"an overflow page number 0", kTree + "INSERT INTO t VALUES (1000, 5, printf('%03000d', 1));", 1, "v",
         [](Pages& p, std::uint32_t root) {
             const std::uint32_t leaf = p.child(root, p.cells(root));
             Pages::put32(p.overflowPointer(p.cell(leaf, p.cells(leaf) - 1)), 0);
         },
         Answer::Refused},
        // Offsets added in 64 bits: two sizes near 2^63 bring the column's offset round into the record header.
        {"sizes of nine-byte serial types before the column wrap its offset", kTree, 2, "s",
         [&](Pages& p, std::uint32_t root) { twoHugeTypes(p, root, 20)[19] = 13 + 2 * 10; },
         Answer::Refused},
        // ... and a column of 2^63 bytes whose end wraps round to within the record.
        {"a nine-byte serial type sizes the column near 2^63 bytes", kTree, 1, "v",
         [&](Pages& p, std::uint32_t root) { twoHugeTypes(p, root, 19); },
         Answer::Refused},
    };
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_TRUE(kAllocationsWatched);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inWal && !key().isEmpty())
            continue;  // the cipher layer opens no WAL
        removeFile();
        int pageSize = 0;
        std::uint32_t root = 0;
        {
            testsupport::SiblingConnection other(path(), key());
            ASSERT_EQ(other.exec(c.sql), "");
            pageSize = std::stoi(other.value("PRAGMA page_size;"));
            root = static_cast<std::uint32_t>(std::stoul(other.value("SELECT rootpage FROM sqlite_master WHERE name = 't';")));
        }
        Pages pages{readBytes(), pageSize};
        cipherPages(pages.bytes, pageSize, false);
        c.patch(pages, root);
        cipherPages(pages.bytes, pageSize, true);
        writeBytes(pages.bytes, pages.sparseLength);
        if (c.inWal) {
            writeInWal(c.inWal);
        }

        const bool readable = c.answer == Answer::ReadAsTheEngine;
        const Answers a = readBoth("t", c.column, c.name, readable || c.inWal, c.inWal != nullptr);
        EXPECT_EQ(a.scan.read, readable);
        if (readable) {
            EXPECT_TRUE(a.engineRead);
            EXPECT_EQ(a.scan.rows, a.engine);
        }
        if (c.inWal) {
            EXPECT_TRUE(a.engineRead);
            EXPECT_EQ(a.engine.size(), 3u);
        }
        // The list of pages to read stays within what the file holds and what the scan reaches; the pages
        // are read a few at a time.
        EXPECT_LE(a.scan.bytesKept, std::size_t(1) << 20);
        if (kAllocationsWatched) {
            EXPECT_LE(a.scan.largestAllocation, std::size_t(1) << 20);
        }
    }
}

// The row index keeps one scan's memory for the next: whatever the scan before left in it (more pages,
// larger pages, a refused damaged tree), the next scan reads its own file as the engine does.
TEST_P(TablePageScan, MemoryKeptFromTheScanBeforeChangesNoAnswer)
{
    struct File {
        const char* what;
        std::string sql;
        bool damaged;  // every cell pointer of the root leads to its first cell: refused
    } files[] = {
        {"pages of 64 KB", "PRAGMA page_size = 65536; CREATE TABLE t (id integer primary key, v, s text);"
                           + manyRows("t", 20000, 40), false},
        {"a tree of several levels", "PRAGMA page_size = 1024; CREATE TABLE t (id integer primary key, v, s text);"
                                     + manyRows("t", 3000, 40), false},
        {"a damaged tree", kTree, true},
        {"pages of 512 bytes", "PRAGMA page_size = 512; CREATE TABLE t (id integer primary key, v, s text);"
                               + manyRows("t", 200, 30), false},
        {"the same tree undamaged", kTree, false},
        {"an empty table", "CREATE TABLE t (id integer primary key, v);", false},
        {"one row", "CREATE TABLE t (id integer primary key, v); INSERT INTO t VALUES (5, 6);", false},
    };
    QelTableScanBuffers buffers;
    for (const File& f : files) {
        SCOPED_TRACE(f.what);
        removeFile();
        {
            testsupport::SiblingConnection other(path(), key());
            ASSERT_EQ(other.exec(f.sql), "");
        }
        if (f.damaged) {
            Pages pages{readBytes(), 1024};
            cipherPages(pages.bytes, pages.size, false);
            const std::uint32_t root = 2;  // the first table's
            ASSERT_EQ(pages.page(root)[0], 0x05);
            for (std::uint32_t i = 1; i < pages.cells(root); ++i)
                std::copy(pages.pointer(root, 0), pages.pointer(root, 1), pages.pointer(root, i));
            cipherPages(pages.bytes, pages.size, true);
            writeBytes(pages.bytes);
        }
        dbtest::RawConnection reader(path().toStdString(), key().isEmpty() ? nullptr : key().constData(),
                                     static_cast<int>(key().size()));
        ASSERT_EQ(reader.exec("BEGIN;"), SQLITE_OK);
        std::vector<std::string> kept;
        const bool read = QelScanTableColumn(reader.db, "t", 1, [&](std::int64_t rowid, const QelStoredValue& v) {
            kept.push_back(describe(rowid, v));
        }, buffers);
        const ScanResult fresh = scanIn(reader.db, "t", 1);
        EXPECT_EQ(read, fresh.read);
        EXPECT_EQ(read, !f.damaged);
        if (read) {
            EXPECT_EQ(kept, fresh.rows);
            EXPECT_EQ(kept, engineRows(reader.db, "t", "v"));
        }
        reader.exec("COMMIT;");
    }
}

// Random bytes changed in random pages of a file of every kind of page (a table tree of three levels, an
// index, records with overflow pages): in the plain file, or in the enciphered bytes of a keyed file. The
// scan refuses, or reads rows that ascend and are exactly the engine's when the engine reads the table
// without an error; it never reads outside the pages (the sanitizer build sees to that).
TEST_P(TablePageScan, RandomlyDamagedFilesAreRefusedOrReadAsTheEngineReadsThem)
{
    constexpr int kPageSize = 512;
    {
        testsupport::SiblingConnection other(path(), key());
        ASSERT_EQ(other.exec("PRAGMA page_size = 512;"
                             " CREATE TABLE t (id integer primary key, v, s text, big blob); CREATE INDEX tv ON t (v);"
                             " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                             " INSERT INTO t SELECT i * 3, CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN i * 1000003"
                             " WHEN 2 THEN -i WHEN 3 THEN i / 4.0 WHEN 4 THEN CAST(i AS TEXT) WHEN 5 THEN zeroblob(i % 5)"
                             " ELSE i % 2 END, printf('%0*d', 60 + i % 61, i * 7919 % 100003),"
                             " CASE WHEN i % 41 = 0 THEN zeroblob(600 + i) END FROM n;"),
                  "");
    }
    const Bytes base = readBytes();  // as on the disk: enciphered when keyed
    Pages plain{base, kPageSize};
    cipherPages(plain.bytes, kPageSize, false);
    const std::uint32_t pageCount = plain.count();
    const std::uint32_t root = static_cast<std::uint32_t>(std::stoul(sibling().value("SELECT rootpage FROM sqlite_master WHERE name = 't';")));
    ASSERT_EQ(plain.page(plain.child(root, 0))[0], 0x05);  // three levels

    std::mt19937 random(7919);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = base;
        std::string what = "round " + std::to_string(round) + ":";
        for (std::uint32_t hit = 0, hits = below(4) == 0 ? 2 : 1; hit < hits; ++hit) {
            const std::uint32_t n = below(20) == 0 ? 1 : 2 + below(pageCount - 1);
            const bool tree = plain.page(n)[0] == 0x05 || plain.page(n)[0] == 0x0D;
            for (std::uint32_t change = 0, changes = 1 + below(2); change < changes; ++change) {
                // Anywhere, in the page header and its cell pointers, or at the start of a cell.
                std::uint32_t at = below(kPageSize);
                const std::uint32_t aim = below(3);
                if (tree && n != 1 && aim == 1)
                    at = below(std::min<std::uint32_t>(kPageSize, plain.header(n) + 2 * plain.cells(n) + 4));
                else if (tree && n != 1 && aim == 2 && plain.cells(n) > 0)
                    at = std::min<std::uint32_t>(kPageSize - 1, Pages::get16(plain.pointer(n, below(plain.cells(n)))) + below(12));
                std::uint8_t& byte = bytes[std::size_t(n - 1) * kPageSize + at];
                byte = below(4) == 0 ? static_cast<std::uint8_t>(byte ^ (1u << below(8))) : static_cast<std::uint8_t>(below(256));
                what += " " + std::to_string(n) + "@" + std::to_string(at) + "=" + std::to_string(byte);
            }
        }
        SCOPED_TRACE(what);
        writeBytes(bytes);
        const int column = 1 + round % 2;
        const Answers a = readBoth("t", column, column == 1 ? "v" : "s");
        if (!a.scan.read) {
            ++refused;
            continue;
        }
        ++read;
        EXPECT_TRUE(a.scan.ascending);
        if (a.engineRead) {
            EXPECT_EQ(a.scan.rows, a.engine);
        }
    }
    // The changes hit bytes the scan reads and bytes it does not: both answers come up.
    EXPECT_GT(read, 30);
    EXPECT_GT(refused, 30);
    std::printf("%d files read, %d refused\n", read, refused);
}

} // namespace
