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

// One write statement: prepared (a failure is reported), bound through bind(statement), stepped once.
// True only when every value was bound and the engine finished the statement.
template <class Bind>
bool QelRunWrite(CaQelDatabase* database, const char* text, Bind&& bind)
{
    QelStatement st;
    if (!QelPrepareReported(st, database, text))
        return false;
    return bind(st) && st.Execute();
}

// A delete whose one parameter (?1) is the identifier of the row or rows to remove.
bool QelDeleteByID(CaQelDatabase* database, const char* deleteText, int id);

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

// A deferred transaction for reads that must see one state of the file together (a change counter and the
// rows it stands for). Inside the caller's transaction it does nothing; otherwise it ends with the scope.
class QelReadTransaction {
public:
    explicit QelReadTransaction(CaQelDatabase* database);
    ~QelReadTransaction();
    QelReadTransaction(const QelReadTransaction&) = delete;
    QelReadTransaction& operator=(const QelReadTransaction&) = delete;

private:
    sqlite3* m_db = nullptr;
    bool m_owned = false;
};

// Inserts one row under a fresh identifier, all in one BEGIN IMMEDIATE transaction: takes the write lock,
// prepares the insert (a failure is reported), draws the table's next identifier, binds through
// bind(statement, id), steps and commits. Answers the new identifier, or 0 when any of these failed;
// nothing is then stored. Callers give the record its identifier (and creation time) only on a non-zero
// answer, that is only after the commit.
template <class Bind>
int QelInsertWithNewID(CaQelDatabase* database, QelTable table, const char* insertText, Bind&& bind)
{
    QelImmediateTransaction tx(database);
    if (!tx.IsActive())
        return 0;
    QelStatement st;
    if (!QelPrepareReported(st, database, insertText))
        return 0;
    const int id = QelNextID(database, table);
    if (id <= 0)
        return 0;
    if (!bind(st, id) || !st.Execute())
        return 0;
    st.Finalize();
    return tx.Commit() ? id : 0;
}
