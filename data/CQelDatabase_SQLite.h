#pragma once
// The database object over SQLite 3: the shared database file, its key (the page cipher of
// data/CipherVfs.h enciphers the pages), a busy rule for a file shared with other programs, and a
// change watch between the programs that use the file (counter_table, counted up by temporary
// triggers of every connection, compared with the process's own count of changes).
#include "data/CaQelDatabase.h"

#include <functional>
#include <string>
#include <vector>

namespace port { class Clock; }

class CQelDatabase_SQLite : public CaQelDatabase {
public:
    // Shows an engine error text to the user (a message box in the program); the default prints to
    // standard error.
    using ErrorReporter = std::function<void(const std::string& text)>;

    static constexpr int kDefaultBusyLimit = 120000;

    explicit CQelDatabase_SQLite(const char* connectionName);
    ~CQelDatabase_SQLite() override;

    bool Open(const char* path) override;
    void Close() override;
    const char* GetFileName() override;
    int TableExists(const char* table) override;
    sqlite3* GetHandle() override;
    int GetNextID(const char* table) override;
    int InstallChangeCounter(const char* table) override;
    int DropChangeCounter() override;
    bool GetChangeCounter(int& n) override;
    bool IsUnchanged() override;
    const char* GetVersion() override;
    bool IntegrityCheck(std::string& report) override;
    bool Vacuum() override;
    char* GetUserVersion() override;
    bool Attach(const char* file, const char* alias) override;
    bool Detach(const char* alias) override;
    bool BeginTransaction() override;
    bool Commit() override;
    bool Rollback() override;
    bool ClearKey() override;
    bool SetKey(const unsigned char* key, int length) override;
    bool ReKey(const unsigned char* key, int length) override;
    unsigned char* GetKey() override;
    bool HasKey() override;
    bool CheckReadable() override;
    ReadState GetReadState() const override { return m_readState; }

    // Seams: the error reporter, the number of busy retries before a statement fails with the
    // engine's busy error, and the clock whose sleeps pace the retries.
    void SetErrorReporter(ErrorReporter reporter);
    void SetBusyLimit(int retries) { m_busyLimit = retries; }
    void SetClock(port::Clock& clock) { m_clock = &clock; }

    // "%ALLUSERSPROFILE%" replaced by the environment variable's value (backslashes of the path
    // after it become slashes); unset, empty or too long: a folder that does not exist.
    static std::string ExpandPath(const std::string& path);
    // The process's own changes to the watched tables since the last synchronisation.
    static int LocalChangeCount();

private:
    static void UpdateHookCallback(void* self, int operation, const char* database, const char* table,
                                   long long rowId);
    static int BusyHandlerCallback(void* self, int count);
    void reportError(const std::string& text);
    void wipeKey();
    bool IsEmptyFile();  // the open file holds no page yet

    sqlite3* m_handle = nullptr;
    std::string m_fileName;
    std::vector<unsigned char> m_key;
    bool m_hasKeyBytes = false;
    ReadState m_readState = ReadState::Missing;
    ErrorReporter m_reporter;
    int m_busyLimit = kDefaultBusyLimit;
    port::Clock* m_clock;
};
