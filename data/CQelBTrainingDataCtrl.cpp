#include "data/CQelBTrainingDataCtrl.h"

#include "data/QelDateTime.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace {
const char* const kInsert =
    "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, Supervisor, Result, Type, "
    "Duration, Speed, Settings, Data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM BalanceTrainings WHERE ID = ?";
const char* const kSelectByPerson = "SELECT * FROM BalanceTrainings WHERE PersonID = ?";
const char* const kSelectAll = "SELECT * FROM BalanceTrainings";
const char* const kSelectRowIndex = "SELECT ID, PersonID FROM BalanceTrainings WHERE ID >= ?";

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
    TextPool texts;
    int rc = SQLITE_ROW;
    while ((rc = st.Step()) == SQLITE_ROW) {
        // The PersonID matches a person's ID as the per-person select's "PersonID = ?" does: an integer
        // (or a whole real) equal to it; NULL, a text or a fraction matches nobody.
        const std::int64_t rowID = st.ColumnInt64(0);
        index.lastRowID = std::max(index.lastRowID, rowID);
        int owner = 0;
        if (!st.ColumnInt32(1, owner))
            continue;
        auto who = persons.find(owner);
        // A row whose ID another program stored past the 32-bit range cannot be named here: under its low
        // bits a delete would remove another row.
        int id = 0;
        if (who == persons.end() || !st.ColumnInt32(0, id)) {
            index.rows[owner].push_back(rowID);
            continue;
        }
        for (CQelPerson* person : who->second) {
            std::list<CQelTraining>& rows = found[person];
            fillTraining(rows.emplace_back(nullptr), st, id, person, texts);
        }
    }
    for (auto& [person, rows] : found)
        cache[person] = std::move(rows);
    for (const auto& [id, objects] : persons)
        index.inCache.emplace(id, objects.front());
    index.complete = rc == SQLITE_DONE;
    return true;
}

int CQelBTrainingDataCtrl::SelectRowIndex(CQelTrainingRowIndex& index, std::int64_t fromID)
{
    index = CQelTrainingRowIndex{};
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectRowIndex) || !st.BindInt64(1, fromID))
        return -1;
    int count = 0;
    int rc = SQLITE_ROW;
    while ((rc = st.Step()) == SQLITE_ROW) {
        ++count;
        const std::int64_t rowID = st.ColumnInt64(0);
        index.lastRowID = std::max(index.lastRowID, rowID);
        int owner = 0;
        if (st.ColumnInt32(1, owner))
            index.rows[owner].push_back(rowID);
    }
    if (rc != SQLITE_DONE)
        return -1;
    // The engine may read the pairs through an index of another program's (ordered by PersonID): each
    // person's rows then come in ID order as well, but keep that certain.
    for (auto& [owner, ids] : index.rows) {
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
    }
    index.complete = true;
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
        std::string list = "[";
        char number[24];
        for (std::int64_t id : *rows) {
            if (list.size() > 1)
                list += ',';
            list.append(number, std::to_chars(number, number + sizeof number, id).ptr);
        }
        list += ']';
        if (!st.BindText8(4, list))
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
