#include "data/CQelBTrainingDataCtrl.h"

#include "data/QelDateTime.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {
const char* const kInsert =
    "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Created, TrainingInfo, Supervisor, Result, Type, "
    "Duration, Speed, Settings, Data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM BalanceTrainings WHERE ID = ?";
const char* const kSelectByPerson = "SELECT * FROM BalanceTrainings WHERE PersonID = ?";

// The top-10 query: ?1 person, ?2 type, ?3 speed or duration.
const char* const kTopTenHead =
    "SELECT BalanceTrainings.id, BalanceTrainings.trainingname, BalanceTrainings.created, BalanceTrainings.result, "
    "BalanceTrainings.type, BalanceTrainings.speed, BalanceTrainings.duration, Persons.lastname, Persons.firstname "
    "FROM Persons, BalanceTrainings WHERE BalanceTrainings.personid = Persons.id AND BalanceTrainings.personid = ?1 "
    "AND BalanceTrainings.type = ?2";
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
    while (st.Step() == SQLITE_ROW) {
        // A row whose ID another program stored past the 32-bit range cannot be named here: under its low
        // bits a delete would remove another row.
        int id = 0;
        if (!st.ColumnInt32(0, id))
            continue;
        CQelTraining t(person);
        t.SetID(id);
        t.SetTrainingName(st.ColumnText16(2));
        t.SetCreated(st.ColumnDouble(3));
        t.SetTrainingInfo(st.ColumnText16(4));
        t.SetSupervisor(st.ColumnText16(5));
        t.SetResult(static_cast<double>(st.ColumnInt(6)));
        t.SetType(st.ColumnText16(7));
        t.SetDuration(st.ColumnInt(8));
        t.SetSpeed(st.ColumnText16(9));
        t.SetSettings(st.ColumnText16(10));
        t.SetData(QelDecodeInt32Blob(st.ColumnBlob(11)));
        rows.push_back(t);
    }
    if (!rows.empty())
        cache[person] = std::move(rows);
    return true;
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
                                         QStringList& names)
{
    std::string text = kTopTenHead;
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
