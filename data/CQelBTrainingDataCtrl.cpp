#include "data/CQelBTrainingDataCtrl.h"

#include "data/QelDateTime.h"
#include "data/TablePageScan.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {
const char* const kInsert =
    "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, Supervisor, Result, Type, "
    "Duration, Speed, Settings, Data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM BalanceTrainings WHERE ID = ?";
const char* const kSelectByPerson = "SELECT * FROM BalanceTrainings WHERE PersonID = ?";
const char* const kSelectAll = "SELECT * FROM BalanceTrainings";
const char* const kSelectRowIndex = "SELECT ID, PersonID FROM BalanceTrainings";

// The top-10 query: ?1 person, ?2 type, ?3 speed or duration.
const char* const kTopTenHead =
    "SELECT BalanceTrainings.id, BalanceTrainings.trainingname, BalanceTrainings.created, BalanceTrainings.result, "
    "BalanceTrainings.type, BalanceTrainings.speed, BalanceTrainings.duration, Persons.lastname, Persons.firstname "
    "FROM Persons, BalanceTrainings WHERE BalanceTrainings.personid = Persons.id AND BalanceTrainings.personid = ?1 "
    "AND BalanceTrainings.type = ?2";
// Only the listed rows (a JSON array of IDs): the engine looks them up by ID in ascending order, the
// order in which the whole table would deliver them.
const char* const kOnlyRows = " AND BalanceTrainings.id IN (SELECT value FROM json_each(?4))";
const char* const kMatchSpeed = " AND BalanceTrainings.speed = ?3";
const char* const kMatchDuration = " AND BalanceTrainings.duration = ?3";
const char* const kOrderDescending = " ORDER BY BalanceTrainings.result DESC";
const char* const kOrderAscending = " ORDER BY BalanceTrainings.result ASC";

// The whole part of a result, kept within the column's 32-bit range.
int storedResult(double result)
{
    if (std::isnan(result))
        return 0;
    const double whole = std::trunc(result);
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

int personID(const CQelTraining& training)
{
    return training.GetPerson() ? training.GetPerson()->GetID() : 0;
}

// Lets the trainings of a load share one block of texts, duration and person per distinct set of them: a
// clinic's trainings repeat a handful of types, speeds and settings, and the cache keeps all of them. A
// row's values are looked up by their stored bytes, so a repeated set costs no text conversion at all.
class TextPool {
public:
    // Gives t the texts (columns 2, 4, 5, 7, 9, 10 of SELECT *), duration (8) and person of the row.
    void fill(CQelTraining& t, const QelStatement& st, CQelPerson* person)
    {
        m_key.clear();
        for (int column : {2, 4, 5, 7, 9, 10, 8})
            appendValue(st, column);
        m_key.append(reinterpret_cast<const char*>(&person), sizeof person);
        if (auto it = m_seen.find(m_key); it != m_seen.end()) {
            t.SetTextsFrom(it->second);
            return;
        }
        t.SetTrainingName(st.ColumnText16(2));
        t.SetTrainingInfo(st.ColumnText16(4));
        t.SetSupervisor(st.ColumnText16(5));
        t.SetType(st.ColumnText16(7));
        t.SetDuration(st.ColumnInt(8));
        t.SetSpeed(st.ColumnText16(9));
        t.SetSettings(st.ColumnText16(10));
        t.SetPerson(person);
        // Texts that differ from row to row (a name with a date, say) would only fill the pool.
        if (m_seen.size() < kMaxSets)
            m_seen.emplace(m_key, t);
    }

private:
    static constexpr std::size_t kMaxSets = 4096;

    // The storage class and the stored bytes: equal keys give equal texts and numbers.
    void appendValue(const QelStatement& st, int column)
    {
        const int type = st.ColumnType(column);
        m_key += static_cast<char>(type);
        if (type == SQLITE_INTEGER) {
            const std::int64_t v = st.ColumnInt64(column);
            m_key.append(reinterpret_cast<const char*>(&v), sizeof v);
        } else if (type == SQLITE_FLOAT) {
            const double v = st.ColumnDouble(column);
            m_key.append(reinterpret_cast<const char*>(&v), sizeof v);
        } else if (type != SQLITE_NULL) {
            const std::string_view bytes = st.ColumnBytes(column);
            const auto size = static_cast<std::uint32_t>(bytes.size());
            m_key.append(reinterpret_cast<const char*>(&size), sizeof size);
            m_key.append(bytes);
        }
    }

    std::string m_key;
    std::unordered_map<std::string, CQelTraining> m_seen;
};

// Which person's rows the engine's "PersonID = ?" (an integer bound) finds a stored PersonID among. In a
// column of integer (or numeric, real or no) affinity the value must be that integer, or a whole real equal
// to it; a text matches nobody. In a column declared as text (a sibling's "PersonID text" or "varchar") the
// engine keeps every value as text and turns the bound integer into its decimal text: then only exactly
// that text matches ("12", not " 12", "012" or "12.0"), compared under the column's collation.
class PersonIDRule {
public:
    explicit PersonIDRule(sqlite3* db)
    {
        const char* declared = nullptr;
        const char* collation = nullptr;
        if (!db
            || sqlite3_table_column_metadata(db, "main", "BalanceTrainings", "PersonID", &declared, &collation,
                                             nullptr, nullptr, nullptr)
                != SQLITE_OK)
            return;
        std::string type = declared ? declared : "";
        for (char& c : type)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The engine's affinity rules: INT first, then CHAR, CLOB or TEXT.
        m_asText = type.find("INT") == std::string::npos
            && (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos
                || type.find("TEXT") != std::string::npos);
        m_trimSpaces = collation && sqlite3_stricmp(collation, "RTRIM") == 0;
    }

    bool ownerOf(const QelStoredValue& value, int& id) const
    {
        if (m_asText) {
            if (value.kind != QelStoredValue::Kind::Text)
                return false;
            std::string_view text = value.bytes;
            while (m_trimSpaces && !text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            int n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            char decimal[16];
            const auto written = std::to_chars(decimal, decimal + sizeof decimal, n).ptr;
            if (error != std::errc() || end != text.data() + text.size()
                || text != std::string_view(decimal, static_cast<std::size_t>(written - decimal)))
                return false;
            id = n;
            return true;
        }
        if (value.kind == QelStoredValue::Kind::Integer) {
            if (value.integer < std::numeric_limits<int>::min() || value.integer > std::numeric_limits<int>::max())
                return false;
            id = static_cast<int>(value.integer);
            return true;
        }
        if (value.kind == QelStoredValue::Kind::Real) {
            const double d = value.real;
            if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
                || d != static_cast<double>(static_cast<int>(d)))
                return false;
            id = static_cast<int>(d);
            return true;
        }
        return false;
    }

    // The column value of a statement's row as the record holds it.
    bool ownerOf(const QelStatement& st, int column, int& id) const
    {
        QelStoredValue value;
        switch (st.ColumnType(column)) {
        case SQLITE_INTEGER:
            value.kind = QelStoredValue::Kind::Integer;
            value.integer = st.ColumnInt64(column);
            break;
        case SQLITE_FLOAT:
            value.kind = QelStoredValue::Kind::Real;
            value.real = st.ColumnDouble(column);
            break;
        case SQLITE_TEXT:
            value.kind = QelStoredValue::Kind::Text;
            value.bytes = st.ColumnBytes(column);
            break;
        default:
            return false;
        }
        return ownerOf(value, id);
    }

private:
    bool m_asText = false;
    bool m_trimSpaces = false;
};

// The position of PersonID in the table's rows when ID is the rowid (the rows' key, which the page scan
// reads); -1 otherwise. "ID integer primary key" makes it so; a primary key of another type or order, or a
// table without rowids, keeps ID as a column of its own (with an index of origin "pk").
int personIDColumnWithRowidID(sqlite3* db)
{
    QelStatement st;
    if (!st.Prepare(db, "SELECT (SELECT cid FROM pragma_table_info('BalanceTrainings', 'main') WHERE name = 'PersonID'"
                        " COLLATE NOCASE), (SELECT count(*) FROM pragma_table_info('BalanceTrainings', 'main') WHERE pk > 0),"
                        " (SELECT count(*) FROM pragma_table_info('BalanceTrainings', 'main') WHERE pk = 1 AND name = 'ID'"
                        " COLLATE NOCASE AND upper(type) = 'INTEGER'), (SELECT count(*) FROM"
                        " pragma_index_list('BalanceTrainings', 'main') WHERE origin = 'pk')")
        || st.Step() != SQLITE_ROW || st.ColumnIsNull(0))
        return -1;
    if (st.ColumnInt64(1) != 1 || st.ColumnInt64(2) != 1 || st.ColumnInt64(3) != 0)
        return -1;
    return st.ColumnInt(0);
}

// The entry of a map by person ID for each row (the person's list in the index, say), the entries last
// used kept by the low bits of their IDs: a clinic has few persons, and a look-up in the map per row would
// cost more than reading the row. The map's entries stay where they are while it grows.
template <class Map>
class ByOwner {
public:
    explicit ByOwner(Map& map) : m_map(map) {}

    typename Map::mapped_type& operator[](int owner)
    {
        Recent& r = m_recent[static_cast<unsigned>(owner) % 64];
        if (!r.entry || r.owner != owner)
            r = Recent{owner, &m_map[owner]};
        return *r.entry;
    }

private:
    struct Recent {
        int owner = 0;
        typename Map::mapped_type* entry = nullptr;
    };
    Map& m_map;
    Recent m_recent[64];
};

// Empties the index for a new read but keeps each person's list with its memory: read again, the table
// fills mostly the same lists to mostly the same sizes, while new memory costs a page fault per 4 KB (a
// million rows: 8 MB, some 2000 faults, which take tens of microseconds each on a busy virtual machine).
void emptyKeepingMemory(CQelTrainingRowIndex& index)
{
    for (auto& [owner, ids] : index.rows)
        ids.clear();
    index.dataVersion = index.ownChanges = -1;
    index.complete = false;
}

// After memory ran out in a read: the lists and the scan's buffers go back whole, for the read that
// follows (or the query over the whole table) to have the memory.
void emptyReleasingMemory(CQelTrainingRowIndex& index)
{
    emptyKeepingMemory(index);
    index.rows.clear();
    index.scanBuffers = QelTableScanBuffers{};
}

// Each person's rows in ascending IDs, as the top-10 query takes them: the engine may deliver the rows of a
// table whose ID is not its rowid, or read the pairs through an index of another program's (ordered by
// PersonID), otherwise than in ID order.
void sortEachList(CQelTrainingRowIndex& index)
{
    for (auto& [owner, ids] : index.rows) {
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
    }
}

// The persons that no longer have rows after a read.
void dropEmptyLists(CQelTrainingRowIndex& index)
{
    std::erase_if(index.rows, [](const auto& entry) { return entry.second.empty(); });
}

// One cached training of `person` from a row of SELECT * (column 1, the PersonID, is not read).
void fillTraining(CQelTraining& t, const QelStatement& st, int id, CQelPerson* person, TextPool& texts)
{
    t.SetID(id);
    t.SetCreated(st.ColumnDouble(3));
    t.SetResult(static_cast<double>(st.ColumnInt(6)));
    texts.fill(t, st, person);
    t.SetData(QelDecodeInt32Bytes(st.ColumnBytes(11)));
}
} // namespace

CQelBTrainingDataCtrl::CQelBTrainingDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelSetUpWatchedTable(database, QelTable::BalanceTrainings, kCreateText);
}

bool CQelBTrainingDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelBTrainingDataCtrl::Insert(CQelTraining& training)
{
    double created = 0.0;
    const auto bind = [&](QelStatement& st, int newID) {
        created = training.GetCreated() == 0.0 ? QelNow() : training.GetCreated();
        const std::vector<std::uint8_t> data = QelEncodeInt32Blob(training.GetData());
        return st.BindInt(1, newID) && st.BindInt(2, personID(training))
            && st.BindText16(3, training.GetTrainingName()) && st.BindDouble(4, created)
            && st.BindText16(5, training.GetTrainingInfo()) && st.BindText16(6, training.GetSupervisor())
            && st.BindInt(7, storedResult(training.GetResult())) && st.BindText16(8, training.GetType())
            && st.BindInt(9, training.GetDuration()) && st.BindText16(10, training.GetSpeed())
            && st.BindText16(11, training.GetSettings())
            && st.BindBlob(12, data.data(), static_cast<int>(data.size()));
    };
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::BalanceTrainings, kInsert, bind);
    if (id == 0)
        return false;
    training.SetID(id);
    training.SetCreated(created);
    return true;
}

bool CQelBTrainingDataCtrl::Delete(CQelTraining& training)
{
    return QelDeleteByID(GetDatabase(), kDelete, training.GetID());
}

bool CQelBTrainingDataCtrl::Update(CQelTraining&)
{
    return true;
}

bool CQelBTrainingDataCtrl::SelectByPerson(CQelPerson* person, CQelTrainingCache& cache)
{
    if (!person)
        return false;
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectByPerson) || !st.BindInt(1, person->GetID()))
        return false;
    std::list<CQelTraining> rows;
    TextPool texts;
    while (st.Step() == SQLITE_ROW) {
        // A row whose ID another program stored past the 32-bit range cannot be named here: under its low
        // bits a delete would remove another row.
        int id = 0;
        if (!st.ColumnInt32(0, id))
            continue;
        fillTraining(rows.emplace_back(person), st, id, person, texts);
    }
    if (!rows.empty())
        cache[person] = std::move(rows);
    return true;
}

bool CQelBTrainingDataCtrl::SelectAll(const CQelPersonsByID& persons, CQelTrainingCache& cache,
                                      CQelTrainingRowIndex& index)
{
    index = CQelTrainingRowIndex{};
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectAll))
        return false;
    // Each person's rows gather here in table order; the cache entries are replaced at the end, only
    // for persons with at least one row (as the per-person read does).
    std::unordered_map<const CQelPerson*, std::list<CQelTraining>> found;
    // The cached persons a PersonID names and their lists in found, looked up at its first row.
    struct Targets {
        bool known = false;
        std::vector<std::pair<CQelPerson*, std::list<CQelTraining>*>> persons;
    };
    std::unordered_map<int, Targets> targets;
    ByOwner targetsOf(targets);
    ByOwner listOf(index.rows);
    TextPool texts;
    const PersonIDRule rule(QelHandle(GetDatabase()));
    int rc = SQLITE_ROW;
    while ((rc = st.Step()) == SQLITE_ROW) {
        // The PersonID matches a person's ID as the per-person select's "PersonID = ?" does.
        int owner = 0;
        if (!rule.ownerOf(st, 1, owner))
            continue;
        listOf[owner].push_back(st.ColumnInt64(0));
        Targets& to = targetsOf[owner];
        if (!to.known) {
            to.known = true;
            if (auto who = persons.find(owner); who != persons.end())
                for (CQelPerson* person : who->second)
                    to.persons.emplace_back(person, &found[person]);
        }
        // A row whose ID another program stored past the 32-bit range cannot be named here: under its low
        // bits a delete would remove another row.
        int id = 0;
        if (to.persons.empty() || !st.ColumnInt32(0, id))
            continue;
        for (const auto& [person, rows] : to.persons)
            fillTraining(rows->emplace_back(nullptr), st, id, person, texts);
    }
    // Only persons with at least one row.
    for (auto& [person, rows] : found) {
        if (!rows.empty())
            cache[person] = std::move(rows);
    }
    sortEachList(index);
    index.complete = rc == SQLITE_DONE;
    // The memory of a read again (the ID lists have theirs) and of the longest list's ID text.
    QelReserveTableScanBuffers(QelHandle(GetDatabase()), index.scanBuffers);
    std::size_t textBytes = 0;
    char number[24];
    const auto digits = [&number](std::int64_t id) {
        return static_cast<std::size_t>(std::to_chars(number, number + sizeof number, id).ptr - number);
    };
    for (const auto& [owner, ids] : index.rows)
        textBytes = std::max(textBytes, 2 + ids.size() * (1 + std::max(digits(ids.front()), digits(ids.back()))));
    m_rowList.assign(textBytes, ' ');
    m_rowList.clear();
    return true;
}

int CQelBTrainingDataCtrl::SelectRowIndex(CQelTrainingRowIndex& index, bool engineIfRefused)
{
    emptyKeepingMemory(index);
    sqlite3* db = QelHandle(GetDatabase());
    const PersonIDRule rule(db);
    // Straight from the table's pages when they hold nothing the scan does not read.
    const int column = personIDColumnWithRowidID(db);
    int count = 0;
    // Each pass looks the lists up through a cache of its own: a pass that ran out of memory releases them.
    ByOwner scannedLists(index.rows);
    const auto row = [&](std::int64_t rowID, const QelStoredValue& value) {
        ++count;
        int owner = 0;
        if (rule.ownerOf(value, owner))
            scannedLists[owner].push_back(rowID);
    };
    // A list that cannot grow (std::bad_alloc, or std::length_error past its largest size) ends a read.
    try {
        if (column >= 0 && QelScanTableColumn(db, "BalanceTrainings", column, row, index.scanBuffers)) {
            dropEmptyLists(index);
            index.complete = true;
            ++index.readsFromPages;
            return count;
        }
        emptyKeepingMemory(index);
    } catch (const std::bad_alloc&) {
        emptyReleasingMemory(index);
    } catch (const std::length_error&) {
        emptyReleasingMemory(index);
    }
    if (!engineIfRefused)
        return -1;
    count = 0;
    QelStatement st;
    if (!st.Prepare(db, kSelectRowIndex))
        return -1;
    int rc = SQLITE_ROW;
    ByOwner listOf(index.rows);
    try {
        while ((rc = st.Step()) == SQLITE_ROW) {
            ++count;
            int owner = 0;
            if (rule.ownerOf(st, 1, owner))
                listOf[owner].push_back(st.ColumnInt64(0));
        }
    } catch (const std::bad_alloc&) {
        emptyReleasingMemory(index);
        return -1;
    } catch (const std::length_error&) {
        emptyReleasingMemory(index);
        return -1;
    }
    if (rc != SQLITE_DONE)
        return -1;
    sortEachList(index);
    dropEmptyLists(index);
    index.complete = true;
    ++index.readsThroughEngine;
    return count;
}

bool CQelBTrainingDataCtrl::readQueryRows(QelStatement& st, std::list<CQelTraining>& trainings, QStringList& names)
{
    std::list<CQelTraining> rows;
    QStringList rowNames;
    const bool hasData = st.ColumnCount() > 9;
    int rc = SQLITE_ROW;
    while ((rc = st.Step()) == SQLITE_ROW) {
        CQelTraining t(nullptr);
        t.SetID(st.ColumnInt(0));
        t.SetTrainingName(st.ColumnText16(1));
        t.SetCreated(st.ColumnDouble(2));
        t.SetResult(static_cast<double>(st.ColumnInt(3)));
        t.SetType(st.ColumnText16(4));
        t.SetSpeed(st.ColumnText16(5));
        t.SetDuration(st.ColumnInt(6));
        if (hasData)
            t.SetData(QelDecodeInt32Blob(st.ColumnBlob(9)));
        rows.push_back(t);
        rowNames.push_back(st.ColumnText16(8) + QLatin1Char(' ') + st.ColumnText16(7));
    }
    // A statement that fails while it steps (a table dropped by another program, a locked or damaged
    // file) is a failed query, not an empty result; the lists stay as they were.
    if (rc != SQLITE_DONE)
        return false;
    trainings.swap(rows);
    names.swap(rowNames);
    return true;
}

bool CQelBTrainingDataCtrl::SelectTopTen(const CQelTopTenQuery& query, std::list<CQelTraining>& trainings,
                                         QStringList& names, const std::vector<std::int64_t>* rows)
{
    std::string text = kTopTenHead;
    if (rows)
        text += kOnlyRows;
    if (query.match == CQelTopTenQuery::Match::SameSpeed)
        text += kMatchSpeed;
    else if (query.match == CQelTopTenQuery::Match::SameDuration)
        text += kMatchDuration;
    text += query.order == CQelTopTenQuery::Order::ResultAscending ? kOrderAscending : kOrderDescending;

    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), text))
        return false;
    if (!st.BindInt(1, query.personID) || !st.BindText16(2, query.type))
        return false;
    if (query.match == CQelTopTenQuery::Match::SameSpeed && !st.BindText16(3, query.speed))
        return false;
    if (query.match == CQelTopTenQuery::Match::SameDuration && !st.BindText16(3, query.duration))
        return false;
    if (rows) {
        // The text keeps its memory from query to query (up to 8 bytes a row ID, 160 KB for a person with
        // 20000 trainings), and the engine reads it where it is, for it outlives the statement: new memory
        // costs a page fault per 4 KB.
        std::string& list = m_rowList;
        list.assign(1, '[');
        char number[24];
        for (std::int64_t id : *rows) {
            if (list.size() > 1)
                list += ',';
            list.append(number, std::to_chars(number, number + sizeof number, id).ptr);
        }
        list += ']';
        if (!st.BindText8Kept(4, list))
            return false;
    }
    return readQueryRows(st, trainings, names);
}

bool CQelBTrainingDataCtrl::SelectByQuery(const QString& select, std::list<CQelTraining>& trainings,
                                          QStringList& names)
{
    const QByteArray utf8 = ToUtf8(select);
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))))
        return false;
    if (!sqlite3_stmt_readonly(st.Handle()))
        return false;
    return readQueryRows(st, trainings, names);
}
