#pragma once
// A CaQelDatabase over a plain SQLite connection, for the table-controller tests: open/close, table
// check, next identifier, the change counter (counter_table and three temporary triggers per table)
// and transactions. No key: keyed files need the real database object.
#include "data/CaQelDatabase.h"

#include <string>

namespace testsupport {

class PlainTestDatabase final : public CaQelDatabase {
public:
    PlainTestDatabase();
    ~PlainTestDatabase() override;

    // How often a statement retries a lock held by another connection before it fails as busy
    // (no sleeping between retries). 0 fails at once.
    void SetBusyRetryLimit(int limit) { m_busyLimit = limit; }

    bool Open(const char* path) override;
    void Close() override;
    const char* GetFileName() override { return m_fileName.c_str(); }
    int TableExists(const char* table) override;
    sqlite3* GetHandle() override { return m_db; }
    int GetNextID(const char* table) override;
    int InstallChangeCounter(const char* table) override;
    int DropChangeCounter() override { return -1; }
    bool GetChangeCounter(int& n) override;
    bool BeginTransaction() override;
    bool Commit() override;
    bool Rollback() override;
    bool ClearKey() override { return true; }
    bool SetKey(const unsigned char*, int) override { return true; }
    bool ReKey(const unsigned char*, int) override { return false; }
    unsigned char* GetKey() override { return nullptr; }
    bool HasKey() override { return false; }
    bool CheckReadable() override;

private:
    static int busyHandler(void* self, int count);
    bool exec(const std::string& sql);

    sqlite3* m_db = nullptr;
    std::string m_fileName;
    int m_busyLimit = 0;
};

} // namespace testsupport
