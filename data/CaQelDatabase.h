#pragma once
// The abstract database interface of the data store. CQelDatabase_SQLite is its one implementation.
// Texts are 8-bit (the file names and table names of the shared database), as C strings.
#include <string>

struct sqlite3;

class CaQelDatabase {
public:
    // What the last CheckReadable found: the start-up probe asks for a password only on WrongKey
    // (the pages do not decipher to a database), never because the file was busy or missing. A file read
    // without a key that begins with the plain file header yet is no database is Corrupt, not WrongKey.
    enum class ReadState { Readable, WrongKey, Busy, Missing, Corrupt, Failed };

    explicit CaQelDatabase(const char* connectionName) : m_name(connectionName ? connectionName : "") {}
    virtual ~CaQelDatabase() = default;

    CaQelDatabase(const CaQelDatabase&) = delete;
    CaQelDatabase& operator=(const CaQelDatabase&) = delete;

    virtual bool Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual const char* GetFileName() { return nullptr; }
    // 0 exists, 1 missing, -1 error.
    virtual int TableExists(const char* table) { return 0; }
    virtual sqlite3* GetHandle() { return nullptr; }
    virtual int GetNextID(const char* table) { return 0; }
    // 0 done, -1 failed.
    virtual int InstallChangeCounter(const char* table) { return 0; }
    virtual int DropChangeCounter() { return 0; }
    virtual bool GetChangeCounter(int& n) { return false; }
    virtual bool IsUnchanged() { return false; }
    virtual const char* GetVersion() { return nullptr; }
    virtual bool IntegrityCheck(std::string& report) { return false; }
    virtual bool Vacuum() { return false; }
    // A new heap copy (delete[] by the caller) or null.
    virtual char* GetUserVersion() { return nullptr; }
    virtual bool Attach(const char* file, const char* alias) { return false; }
    virtual bool Detach(const char* alias) { return false; }
    virtual bool BeginTransaction() = 0;
    virtual bool Commit() = 0;
    virtual bool Rollback() = 0;
    virtual bool ClearKey() = 0;
    virtual bool SetKey(const unsigned char* key, int length) = 0;
    virtual bool ReKey(const unsigned char* key, int length) = 0;
    // A new zero-terminated heap copy of the held key bytes (delete[] by the caller), or null.
    virtual unsigned char* GetKey() = 0;
    virtual bool HasKey() = 0;
    virtual bool CheckReadable() = 0;
    virtual ReadState GetReadState() const { return ReadState::Failed; }

    const std::string& ConnectionName() const { return m_name; }

private:
    std::string m_name;
};
