#pragma once
// Every row's rowid and one column's stored value, read straight from a rowid table's pages. The trainings'
// row index needs only these two values of each row; the engine's own pass costs a statement step per row
// and one read (and, keyed, one decipher call) per page, this reads the pages in runs through the
// connection's own file (so the page cipher deciphers them) and takes the two values from each cell.
//
// Call it inside a read transaction of the connection: the shared lock keeps the file as it is. It
// answers false whenever the file holds anything it does not read (the column kept in an overflow page,
// a record without the column, which then takes the column's default, generated columns, a column of the
// primary key, a text encoding other than UTF-8, a page of an unexpected kind) or anything a sound file
// never holds (a damaged page or tree: sizes or pointers past the page or the database, which the header
// counts where it may, a page that two pointers lead to, rowids that do not ascend): the caller then asks
// the engine. It refuses a file in WAL mode as well (the engine reads the newest pages from the WAL). Rows
// read before such a stop have been delivered and are to be thrown away. Whatever the file holds, the scan
// reads nothing outside the pages it asked for, keeps no more pages in mind than the database has, and
// its memory and time follow the pages it reaches, not the database's size (the header may count 2^32 - 2
// pages of a sparse file).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;

// One value of the column as the engine reads it from the record: a stored NaN is NULL, and a whole number
// that a column of REAL affinity keeps as an integer is a real.
struct QelStoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view bytes;  // a text (UTF-8) or a blob; valid during the call only
};

// The memory of a scan (the pages of one read, the pages of a tree level and of the next, the set of the
// tree's pages reached), for a caller that scans again and again: kept from one scan to the next, it costs
// no fresh pages of memory, which on a large file cost more than the reading itself (a scan of 10^6 rows
// needs some megabytes). Nothing in it is for the caller to read but its size.
struct QelTableScanBuffers {
    // The bytes the buffers hold.
    std::size_t bytes() const;

    std::unique_ptr<std::uint8_t[]> pages;  // not cleared between reads: every byte used is read first
    std::size_t pagesBytes = 0;
    std::vector<std::size_t> order;
    std::vector<std::size_t> slot;
    std::vector<std::uint32_t> runs;  // first page and length of each read, in pairs
    std::vector<std::uint32_t> reached;
    std::vector<std::uint32_t> level;
    std::vector<std::uint32_t> next;
};

// Gives buffers the memory a first scan of the main database as it stands would take, and touches it, so
// that this scan meets no fresh pages either: for a program that reads the table some other way at start-up
// and scans it only after a later change, when fresh memory costs a page fault per 4 KB. Sized by the
// database's pages (one read's run of pages, never more than the file holds; a level's list of pages at
// most; the set of pages reached at the size such a tree fills at most half). False when the engine cannot
// tell the page size or count.
bool QelReserveTableScanBuffers(sqlite3* db, QelTableScanBuffers& buffers);

// Walks the b-tree of table (a table of the main database) from left to right, and calls row(rowid, value
// of the column at position `column`) for each row, the rowids strictly ascending. The first form keeps
// its memory in buffers, the second for the one call.
bool QelScanTableColumn(sqlite3* db, const char* table, int column,
                        const std::function<void(std::int64_t rowid, const QelStoredValue& value)>& row,
                        QelTableScanBuffers& buffers);
bool QelScanTableColumn(sqlite3* db, const char* table, int column,
                        const std::function<void(std::int64_t rowid, const QelStoredValue& value)>& row);
