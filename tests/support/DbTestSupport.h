/*
 * Helpers for database tests that work on the raw file: read it whole, overwrite bytes in place,
 * check that it exists. RawConnection opens the same file as a separate connection through
 * kelvo::cipher::OpenDatabase, runs statements and reads back one text value.
 */
#pragma once
// Helpers shared by the database tests: file bytes, a raw connection through the cipher layer.
#include "data/CipherVfs.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dbtest {

inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the stream iterators start at the end, so the result is an
    // empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAt(const std::string& path, long offset, const std::vector<unsigned char>& bytes)
{
    // Opening with in and out together keeps the existing contents, so only the bytes at offset
    // change.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const unsigned char kOtherKey[5] = {'o', 't', 'h', 'e', 'r'};

// A connection of its own (another program, as far as the change watch is concerned).
struct RawConnection {
    sqlite3* db = nullptr;
    RawConnection(const std::string& path, const void* key, int length)
    {
        kelvo::cipher::OpenDatabase(path.c_str(), &db, key, length);
    }
    ~RawConnection() { sqlite3_close_v2(db); }
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string text(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        // Only the first column of the first row is read. A failed prepare, no row or a NULL value
        // leaves the result empty.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
            sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }
};

} // namespace dbtest
