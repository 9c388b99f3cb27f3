#pragma once
// The page cipher plugged into SQLite as a file layer ("VFS shim") over the default file layer.
//
// Connections opened through it (OpenDatabase, or sqlite3_open_v2 with CipherVfsName()) keep one
// Codec per database file: the main database's pages and the page images of its rollback journal
// pass through the cipher on their way to and from the disk, so the files are byte for byte what the
// sibling programs of the family write. The rules of the shared file are enforced here:
//   - journal_mode other than DELETE is refused (the siblings cannot read a WAL), and so is a page 1
//     whose header announces WAL; a WAL file is never opened;
//   - temp_store stays MEMORY (no plain page reaches a temporary file), and what the engine still
//     spills to private temporary files (large sorts) is enciphered there with a random key;
//   - the device's atomic-write flags are hidden, so a journal is always written; no memory mapping.
// Whole pages written to a keyed database are held back, up to eight, and enciphered side by side; a keyed
// journal holds the record being written (page number, page image, checksum) and writes it whole in one
// write when the next record begins. What is held reaches the file before any other call on it returns
// (and a journal's before its database's).
// What a failed write left unwritten stays held and is tried again, and the calls answer the error until
// it is out (or the transaction gives its lock up, which forgets it); a database writes none of its pages
// while its journal holds records it could not write.
// An allocation that fails inside the layer answers SQLITE_IOERR_NOMEM to the engine, and so does a cipher
// call that libcrypto fails (its allocations come from malloc and fail as answers): the page it was for is
// then neither written nor handed to the engine. OpenDatabase, Attach and Rekey answer SQLITE_NOMEM when the
// layer's own allocations for them fail; a Rekey that fails leaves the file as it was.
// Keys are given as key bytes; a length of 0 (or null bytes) means a plain file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;

namespace kelvo::cipher {

const char* CipherVfsName();

// Opens path read-write (created when missing) through the cipher layer, never as a URI, with the
// given key from the very first read. Answers the engine's result; *db is set even on failure
// (close it with sqlite3_close) as for sqlite3_open_v2, or null when the layer had no memory to begin.
int OpenDatabase(const char* path, sqlite3** db, const void* key, int length);

// Re-enciphers every page of the main database (except the lock-byte page) under the new key, or
// writes it plain with null bytes / length 0, in one crash-safe step: until the commit point the
// file opens under the old key, byte for byte. Answers 0 or the engine's error code.
int Rekey(sqlite3* db, const void* key, int length);

// ATTACH file AS alias. length >= 1: the attached file has its own key; length 0 (or null bytes):
// plain; length < 0: the key of the main database (plain when the main database is plain).
// Answers the engine's result.
int Attach(sqlite3* db, const char* file, const char* alias, const void* key, int length);

// True when the main database of db is enciphered.
bool IsEncrypted(sqlite3* db);

// A file name as the engine must see it to take it literally: "file:..." names and ":memory:" get
// a "./" in front (the system's SQLite interprets URI file names even without the URI flag).
std::string LiteralPath(const char* path);

// Test seam: called by Rekey before each page is rewritten, with the page number; a non-zero answer
// fails the re-key at that page with that code. Empty: no hook.
void SetRekeyPageHook(std::function<int(std::uint32_t pageNumber)> hook);

// Test seam: calls visit with every piece of memory the codec of db's main database owns (none when db
// has no main database through this layer), so that a test can look for key material left behind.
void VisitCodecMemory(sqlite3* db, const std::function<void(const std::uint8_t* data, std::size_t length)>& visit);

} // namespace kelvo::cipher
