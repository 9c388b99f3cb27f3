#include "data/CQelCardDataCtrl.h"

#include "data/CQelPerson.h"
#include "port/Cp1252.h"

#include <sqlite3.h>

namespace {
const char* const kSelectPerson = "SELECT PersonID FROM Cards WHERE ID = ?";
const char* const kSelectWelcome = "SELECT WelcomeName FROM Cards WHERE ID = ?";
const char* const kInsert =
    "INSERT INTO Cards (ID, PersonID, CardType, StartHour, EndHour, CardIssued, CardExpires, WelcomeName, Comments, "
    "SupervisorID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
const char* const kDelete = "DELETE FROM Cards WHERE ID = ?";
const char* const kUpdate =
    "UPDATE Cards SET PersonID = ?, CardType = ?, StartHour = ?, EndHour = ?, CardIssued = ?, CardExpires = ?, "
    "WelcomeName = ?, Comments = ?, SupervisorID = ? WHERE ID = ?;";

int personID(const CQelCard& card)
{
    return card.GetPerson() ? card.GetPerson()->GetID() : 0;
}
} // namespace

CQelCardDataCtrl::CQelCardDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    if (!QelCreateWhenMissing(database, QelTable::Cards, kCreateText))
        CreateIndex();
}

bool CQelCardDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

bool CQelCardDataCtrl::CreateIndex()
{
    return QelRunCreate(GetDatabase(), kCreateIndexText);
}

int CQelCardDataCtrl::GetPersonID(int cardID)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kSelectPerson))
        return 0;
    if (!st.BindInt(1, cardID))
        return 0;
    int id = 0;
    while (st.Step() == SQLITE_ROW)
        id = static_cast<int>(static_cast<std::uint32_t>(st.ColumnInt64(0)));
    return id;
}

std::string CQelCardDataCtrl::GetWelcomeName(int cardID)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kSelectWelcome))
        return "0";
    if (!st.BindInt(1, cardID))
        return "0";
    std::string name = "0";
    while (st.Step() == SQLITE_ROW)
        name = port::toCp1252(st.ColumnText16(0));
    return name;
}

bool CQelCardDataCtrl::Insert(CQelCard& card)
{
    QelImmediateTransaction tx(GetDatabase());
    if (!tx.IsActive())
        return false;
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kInsert))
        return false;
    const int id = QelNextID(GetDatabase(), QelTable::Cards);
    if (id <= 0)
        return false;
    const bool bound = st.BindInt(1, id) && st.BindInt(2, personID(card)) && st.BindInt(3, card.GetCardType())
        && st.BindInt(4, card.GetStartHour()) && st.BindInt(5, card.GetEndHour())
        && st.BindDouble(6, card.GetCardIssued()) && st.BindDouble(7, card.GetCardExpires())
        && st.BindText16(8, card.GetWelcomeName()) && st.BindText16(9, card.GetComments())
        && st.BindInt(10, card.GetSupervisorID());
    if (!bound || !st.Execute())
        return false;
    st.Finalize();
    if (!tx.Commit())
        return false;
    card.SetID(id);
    return true;
}

bool CQelCardDataCtrl::Delete(CQelCard& card)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kDelete))
        return false;
    return st.BindInt(1, card.GetID()) && st.Execute();
}

bool CQelCardDataCtrl::Update(CQelCard& card)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kUpdate))
        return false;
    const bool bound = st.BindInt(1, personID(card)) && st.BindInt(2, card.GetCardType())
        && st.BindInt(3, card.GetStartHour()) && st.BindInt(4, card.GetEndHour())
        && st.BindDouble(5, card.GetCardIssued()) && st.BindDouble(6, card.GetCardExpires())
        && st.BindText16(7, card.GetWelcomeName()) && st.BindText16(8, card.GetComments())
        && st.BindInt(9, card.GetSupervisorID()) && st.BindInt(10, card.GetID());
    return bound && st.Execute();
}
