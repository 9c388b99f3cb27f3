// kelvo_cipherdb: writes, reads, re-keys and crashes keyed database files, for the tests that check
// the page format against an independent reference.
//   kelvo_cipherdb create <file> <key> <rows>   table T(ID, Name, Score, Data) with <rows> rows
//   kelvo_cipherdb dump <file> <key>            "integrity: ..." then one line per row of T;
//                                               exit 2 and "unreadable <state>" when not readable
//   kelvo_cipherdb crash <file> <key>           a child changes many rows and dies mid-transaction
//   kelvo_cipherdb rekey <file> <key> <newkey>
// <key> is hex ("-": no key).
#include "data/CQelDatabase_SQLite.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns hex text into key bytes two digits at a time, so "0aff" gives {0x0a, 0xff}; "-" gives an
// empty key, and a trailing odd digit is not read.
std::vector<unsigned char> parseKey(const std::string& text)
{
    std::vector<unsigned char> key;
    if (text == "-")
        return key;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        key.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return key;
}

// Gives the word printed after "unreadable"; any state not listed prints "failed".
const char* stateName(CaQelDatabase::ReadState state)
{
    switch (state) {
    case CaQelDatabase::ReadState::Readable: return "readable";
    case CaQelDatabase::ReadState::WrongKey: return "wrong_key";
    case CaQelDatabase::ReadState::Busy: return "busy";
    case CaQelDatabase::ReadState::Missing: return "missing";
    case CaQelDatabase::ReadState::Corrupt: return "corrupt";
    default: return "failed";
    }
}

// The key is set before Open and only when non-empty, so "-" opens the file with no key.
bool openKeyed(CQelDatabase_SQLite& db, const std::string& file, const std::string& keyText)
{
    const auto key = parseKey(keyText);
    if (!key.empty())
        db.SetKey(key.data(), static_cast<int>(key.size()));
    return db.Open(file.c_str());
}

// Creates table T and fills it in one transaction; returns 0 only when every insert and the commit
// succeed.
int create(const std::string& file, const std::string& key, int rows)
{
    CQelDatabase_SQLite db("Qel Database v.3.0");
    if (!openKeyed(db, file, key))
        return 1;
    sqlite3* h = db.GetHandle();
    if (sqlite3_exec(h, "CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT, Score REAL, Data BLOB);", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return 1;
    db.BeginTransaction();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO T VALUES(?,?,?,?)", -1, &stmt, nullptr);
    for (int i = 1; i <= rows; ++i) {
        std::string name = "Person " + std::to_string(i);
        // Blob lengths run from 20 to 116 bytes; row 1 gets 21 bytes 31, 32, 33 and so on, each
        // byte cut to 8 bits.
        std::vector<unsigned char> blob(static_cast<std::size_t>(i % 97 + 20));
        for (std::size_t b = 0; b < blob.size(); ++b)
            blob[b] = static_cast<unsigned char>(i * 31 + b);
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // Scores are halves, so dump's %.1f prints them exactly: row 3 scores 1.5.
        sqlite3_bind_double(stmt, 3, i * 0.5);
        sqlite3_bind_blob(stmt, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return 1;
        // Reset lets the statement run again; every binding is replaced on the next pass.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return db.Commit() ? 0 : 1;
}

// Prints the integrity report and every row of T in ID order; exits 2 with the read state when the
// file cannot be opened or read with the key.
int dump(const std::string& file, const std::string& key)
{
    CQelDatabase_SQLite db("Qel Database v.3.0");
    db.SetBusyLimit(0);
    if (!openKeyed(db, file, key) || !db.CheckReadable()) {
        std::printf("unreadable %s\n", stateName(db.GetReadState()));
        return 2;
    }
    std::string report;
    db.IntegrityCheck(report);
    // The report is printed as returned, with no newline added here.
    std::printf("integrity: %s", report.c_str());
    sqlite3_stmt* stmt = nullptr;
    // The blob is selected as hex so each row prints as one text line of the form
    // ID|Name|Score|HEX.
    if (sqlite3_prepare_v2(db.GetHandle(), "SELECT ID, Name, Score, hex(Data) FROM T ORDER BY ID", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return 1;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        std::printf("%d|%s|%.1f|%s\n", sqlite3_column_int(stmt, 0),
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), sqlite3_column_double(stmt, 2),
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return 0;
}

int crash(const std::string& file, const std::string& key)
{
    // Flushing first keeps buffered output from being written once by the parent and again by the
    // child.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        CQelDatabase_SQLite db("Qel Database v.3.0");
        if (!openKeyed(db, file, key))
            _exit(3);
        sqlite3* h = db.GetHandle();
        // A small cache makes the engine write changed pages into the file before the commit.
        sqlite3_exec(h, "PRAGMA cache_size=10;", nullptr, nullptr, nullptr);
        db.BeginTransaction();
        if (sqlite3_exec(h, "UPDATE T SET Name = Name || ' changed', Data = zeroblob(150);", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            _exit(4);
        // _exit skips destructors, so the database is neither closed nor its transaction ended,
        // and pages already written stay in the file.
        _exit(0); // dies with the transaction open
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Returns the child's exit code (3 open failed, 4 update failed, 0 died as planned), or 5 when
    // it did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}

// The file must be readable with the old key; an empty new key is passed as nullptr with length 0.
int rekey(const std::string& file, const std::string& key, const std::string& newKey)
{
    CQelDatabase_SQLite db("Qel Database v.3.0");
    if (!openKeyed(db, file, key) || !db.CheckReadable())
        return 2;
    const auto bytes = parseKey(newKey);
    return db.ReKey(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size())) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Dispatches on the command and the exact argument count; anything else prints the usage and
    // returns 64. A non-numeric row count reads as 0 through atoi.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "create")
        return create(args[1], args[2], std::atoi(args[3].c_str()));
    if (args.size() == 3 && args[0] == "dump")
        return dump(args[1], args[2]);
    if (args.size() == 3 && args[0] == "crash")
        return crash(args[1], args[2]);
    if (args.size() == 4 && args[0] == "rekey")
        return rekey(args[1], args[2], args[3]);
    std::fprintf(stderr, "usage: kelvo_cipherdb create|dump|crash|rekey <file> <key> [...]\n");
    return 64;
}
