#pragma once
// The BalanceTrainings table (a watched table) and the query runner of the games' top-10 lists.
#include "data/CQelPerson.h"
#include "data/CaQelDataCtrl.h"
#include "data/CQelTraining.h"
#include "data/TablePageScan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// Each cached person's stored trainings, keyed by the person object (not by its ID).
using CQelTrainingCache = std::map<const CQelPerson*, std::list<CQelTraining>>;

// The cached persons by their ID (a list, should two objects carry one ID).
using CQelPersonsByID = std::unordered_map<int, std::vector<CQelPerson*>>;

// Which rows belong to which person: row IDs under the integer their PersonID equals, ascending. The
// top-10 query looks only at a person's rows through it. It holds every row, read at start-up as read
// again later, so that the first read again after a change finds each person's list and the page scan's
// memory there, already the size it needs. A row belongs to the person whose ID the engine's
// "PersonID = ?" finds it under (also in a PersonID column declared as text).
// It holds the table as the connection saw it when the connection's data version was `dataVersion` (it
// moves with every commit of another connection, whoever made it and whatever it changed) and the
// connection itself had changed `ownChanges` rows (sqlite3_total_changes64): while both stay as they
// are, no row can have changed. Each read takes the lists and the page scan's memory of the read before.
struct CQelTrainingRowIndex {
    std::unordered_map<int, std::vector<std::int64_t>> rows;
    std::int64_t dataVersion = -1;
    std::int64_t ownChanges = -1;
    bool complete = false;  // false: not read, or the read failed; it then tells nothing
    QelTableScanBuffers scanBuffers;
    // The reads of SelectRowIndex that the page scan answered, and those the engine answered, since the
    // index was made: which way the reads go (the engine's costs a statement step per row).
    int readsFromPages = 0;
    int readsThroughEngine = 0;
};

// The top-10 query of a game window: one person's trainings of one kind, best first.
struct CQelTopTenQuery {
    // Which further column must match besides the type.
    enum class Match { TypeOnly, SameSpeed, SameDuration };
    // Results descending (points) or ascending (times, "min:s").
    enum class Order { ResultDescending, ResultAscending };

    int personID = 0;
    QString type;      // compared with the Type column
    QString speed;     // compared with the Speed column (SameSpeed)
    QString duration;  // compared with the Duration column as a text value (SameDuration)
    Match match = Match::TypeOnly;
    Order order = Order::ResultDescending;
};

class CQelBTrainingDataCtrl : public CaQelDataCtrl<CQelTraining> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceTrainings ( ID integer primary key not null, PersonID integer, TrainingName varchar(75), "
        "Created double, TrainingInfo text, Supervisor varchar(75), Result integer, Type varchar(50), Duration "
        "integer, Speed varchar(50), Settings blob, Data blob);";

    // Creates the table when missing; otherwise installs the change counter.
    explicit CQelBTrainingDataCtrl(CaQelDatabase* database);
    ~CQelBTrainingDataCtrl() = default;

    bool CreateTable();

    // Stores the training of its person: the next identifier, and now when Created is 0, which the record
    // receives when the row is stored. The result is stored as its whole part.
    bool Insert(CQelTraining& training) override;
    bool Delete(CQelTraining& training) override;
    // Stored trainings are not changed: answers true and does nothing.
    bool Update(CQelTraining& training) override;

    // Reads the person's trainings; when there is at least one, they replace the person's cache entry. A row
    // whose ID is past the 32-bit range is left out. False (silently) when the select cannot be prepared or
    // the identifier bound.
    bool SelectByPerson(CQelPerson* person, CQelTrainingCache& cache);

    // Reads the whole table in one pass: each row goes to the cache entry of the cached person its
    // PersonID names (the rows and order SelectByPerson gives for each person), and the ID of every row to
    // the row index, which it replaces. It leaves the memory that a read of the row index and a top-10
    // query take (the page scan's, the longest list's ID text) in place and touched, so that the first of
    // them after a change, when the program has given its free heap back, costs no fresh pages. False
    // (silently) when the select cannot be prepared; a read that fails on its way delivers the rows before
    // it and leaves the index incomplete.
    bool SelectAll(const CQelPersonsByID& persons, CQelTrainingCache& cache, CQelTrainingRowIndex& index);
    // Reads the row index of the whole table into `index`, whose rows it replaces (the persons' lists keep
    // their memory for the next read; the data version and own changes are the caller's to set). Answers
    // the number of rows read, or -1 when the read failed (the index is then incomplete). Read straight
    // from the table's pages where it can be (inside a read transaction), else through the engine. Memory
    // that runs out on the way is a failed read (the page scan's then a refusal, the engine reads instead).
    // With engineIfRefused false a refusal of the page scan is a failed read too.
    int SelectRowIndex(CQelTrainingRowIndex& index, bool engineIfRefused = true);

    // Runs the top-10 query with bound values under one of two fixed orders. Every row becomes a training
    // without a person, and its display name ("first last") goes to names; both lists are replaced.
    // With `rows`, the query looks only at those rows (ascending IDs, a superset of the person's rows): the
    // same rows in the same order, without reading the whole table.
    bool SelectTopTen(const CQelTopTenQuery& query, std::list<CQelTraining>& trainings, QStringList& names,
                      const std::vector<std::int64_t>* rows = nullptr);

    // Runs one read-only SELECT of the program (columns: id, trainingname, created, result, type, speed,
    // duration, lastname, firstname[, data]). False, with the lists unchanged, when the text is not a
    // read-only statement the engine accepts.
    bool SelectByQuery(const QString& select, std::list<CQelTraining>& trainings, QStringList& names);

    static QByteArray ToUtf8(const QString& text) { return text.toUtf8(); }

private:
    bool readQueryRows(QelStatement& st, std::list<CQelTraining>& trainings, QStringList& names);

    // The row IDs of the last top-10 query as the text bound to it.
    std::string m_rowList;
};
