// The scan of a table's pages that the trainings' row index is read with: on every file it reads, it must
// deliver exactly the rows and values the engine gives, in rowid order; on every file it does not read, it
// must say so (the caller then asks the engine).
#include "data/TablePageScan.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

using testsupport::DataFileTest;

namespace {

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

// The same rows as the engine gives them.
std::vector<std::string> engineRows(sqlite3* db, const std::string& table, const std::string& column)
{
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT rowid, " + column + " FROM " + table + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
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
    sqlite3_finalize(st);
    return out;
}

class TablePageScan : public DataFileTest {
protected:
    // The scan inside a read transaction of the program's connection; false when it refused.
    bool scan(const char* table, int column, std::vector<std::string>& rows)
    {
        sqlite3* h = db()->GetHandle();
        EXPECT_EQ(sqlite3_exec(h, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
        rows.clear();
        const bool read = QelScanTableColumn(h, table, column, [&](std::int64_t rowid, const QelStoredValue& v) {
            rows.push_back(describe(rowid, v));
        });
        EXPECT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        return read;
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

} // namespace
