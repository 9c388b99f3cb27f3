#include "data/CQelBTestDataCtrl.h"

#include "data/QelDateTime.h"

#include <sqlite3.h>

namespace {
const char* const kSelectByPerson = "SELECT * FROM BalanceTests WHERE PersonID = ?";
const char* const kInsert =
    "INSERT INTO BalanceTests (ID, PersonID, ProtocolID, TestName, Created, TestInfo, Supervisor, SensorCount) "
    "values (?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM BalanceTests WHERE ID = ?";
} // namespace

CQelBTestDataCtrl::CQelBTestDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelSetUpWatchedTable(database, QelTable::BalanceTests, kCreateText);
}

bool CQelBTestDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelBTestDataCtrl::SelectByPerson(const CQelPerson* person, CQelProtocolCache& protocols, CQelTestCache& tests)
{
    if (!person)
        return false;
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectByPerson) || !st.BindInt(1, person->GetID()))
        return false;
    std::list<CQelBTestStub> rows;
    while (st.Step() == SQLITE_ROW) {
        // A row whose ID another program stored past the 32-bit range cannot be named here: under its low
        // bits a delete would remove another test and its performances.
        int id = 0;
        if (!st.ColumnInt32(0, id))
            continue;
        CQelBTestStub stub(person);  // every row starts from a new stub
        stub.SetID(id);
        const int protocolID = st.ColumnInt(2);
        stub.SetTestName(st.ColumnText16(3));
        stub.SetCreated(st.ColumnDouble(4));
        stub.SetTestInfo(st.ColumnText16(5));
        stub.SetSupervisor(st.ColumnText16(6));
        stub.SetSensorCount(st.ColumnInt(7));
        auto [entry, added] = protocols.try_emplace(protocolID);
        if (added)
            // The default entry keeps the ID it stands for: with ID -1, writing the test back would point
            // its row at protocol -1 and lose the protocol the other program meant.
            entry->second.SetID(protocolID);
        stub.SetProtocol(&entry->second);
        rows.push_back(stub);
    }
    if (!rows.empty())
        tests[person] = std::move(rows);
    return true;
}

bool CQelBTestDataCtrl::Insert(CQelBTest& test)
{
    if (!test.GetPerson() || !test.GetProtocol())
        return false;
    double created = 0.0;
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::BalanceTests, kInsert, [&](QelStatement& st, int newID) {
        created = test.GetCreated() == 0.0 ? QelNow() : test.GetCreated();
        return st.BindInt(1, newID) && st.BindInt(2, test.GetPerson()->GetID())
            && st.BindInt(3, test.GetProtocol()->GetID()) && st.BindText16(4, test.GetTestName())
            && st.BindDouble(5, created) && st.BindText16(6, test.GetTestInfo())
            && st.BindText16(7, test.GetSupervisor()) && st.BindInt(8, test.GetSensorCount());
    });
    if (id == 0)
        return false;
    test.SetID(id);
    test.SetCreated(created);
    return true;
}

bool CQelBTestDataCtrl::Delete(CQelBTest& test)
{
    return QelDeleteByID(GetDatabase(), kDelete, test.GetID());
}

bool CQelBTestDataCtrl::Update(CQelBTest&)
{
    return true;
}
