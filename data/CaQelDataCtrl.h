#pragma once
// The table controller pattern: one controller per table holds the table's fixed SQL, creates the table
// when the file lacks it, installs the change counter on the watched tables and turns rows into records.
//
// Conventions of every controller:
// - a write (insert, update, delete) answers true only when the engine finished it (SQLITE_DONE);
// - an insert draws the next identifier and inserts the row inside one BEGIN IMMEDIATE transaction,
//   so two programs inserting at once never take the same identifier;
// - a failed prepare of a write reports the engine's text through ReportDataError; a failed bind or step
//   answers false silently;
// - texts are bound as transient copies; blobs are little-endian element images.
#include "data/CaQelDatabase.h"
#include "data/QelStatement.h"
#include "data/QelTableNames.h"

template <class T>
class CaQelDataCtrl {
public:
    explicit CaQelDataCtrl(CaQelDatabase* database) : m_database(database) {}
    CaQelDataCtrl(const CaQelDataCtrl&) = delete;
    CaQelDataCtrl& operator=(const CaQelDataCtrl&) = delete;

    CaQelDatabase* GetDatabase() const { return m_database; }

    virtual bool Insert(T& row) = 0;
    virtual bool Delete(T& row) = 0;
    virtual bool Update(T& row) = 0;

protected:
    // Each controller is deleted through its own class.
    ~CaQelDataCtrl() = default;

private:
    CaQelDatabase* m_database;  // borrowed: the data manager deletes it after every controller
};

// The engine handle of the database, or null.
sqlite3* QelHandle(CaQelDatabase* database);

// Runs a fixed CREATE text; false (silently) when the engine refuses it.
bool QelRunCreate(CaQelDatabase* database, const char* createText);

// Table set-up: creates the table when TableExists answers 1 (missing). Answers true only when this call
// created it; a watched table then gets its change counter at the next start (see QelSetUpWatchedTable).
bool QelCreateWhenMissing(CaQelDatabase* database, QelTable table, const char* createText);

// Set-up of a watched table: created when missing; otherwise (it existed, the check or the create failed)
// the change counter is installed.
void QelSetUpWatchedTable(CaQelDatabase* database, QelTable table, const char* createText);

// Prepares a write statement; on failure reports the engine's text and answers false.
bool QelPrepareReported(QelStatement& statement, CaQelDatabase* database, const char* text);

// The next free identifier of a table, or 0 when the engine could not give one.
int QelNextID(CaQelDatabase* database, QelTable table);

// A write transaction taken at once (BEGIN IMMEDIATE). When the connection is already inside a
// transaction, the caller's transaction is used and nothing is begun or committed here.
// Not committed by the end of its scope, it rolls back.
class QelImmediateTransaction {
public:
    explicit QelImmediateTransaction(CaQelDatabase* database);
    ~QelImmediateTransaction();
    QelImmediateTransaction(const QelImmediateTransaction&) = delete;
    QelImmediateTransaction& operator=(const QelImmediateTransaction&) = delete;

    // False when the write lock could not be taken (for example another program holds it).
    bool IsActive() const { return m_active; }
    bool Commit();

private:
    sqlite3* m_db = nullptr;
    bool m_active = false;
    bool m_owned = false;
};
