/*
 * Reads and writes the Cards table with prepared statements and bound values. The constructor
 * creates the table when it is missing, and the two lookups each read one column of a card by its
 * ID. Insert, Delete and Update hand their statements to the shared Qel write helpers, and a
 * card's person is written as that person's ID.
 */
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

// A card without a person is written with PersonID 0, in both Insert and Update.
int personID(const CQelCard& card)
{
    return card.GetPerson() ? card.GetPerson()->GetID() : 0;
}
} // namespace

CQelCardDataCtrl::CQelCardDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    // CreateIndex runs only when QelCreateWhenMissing answers false.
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
    if (!QelPrepareReported(st, GetDatabase(), kSelectPerson) || !st.BindInt(1, cardID))
        return 0;
    int id = 0;
    // If several rows match, the last one's value wins. No row, or a failed prepare or bind,
    // answers 0. Only the low 32 bits of the stored value are kept, so 4294967297 becomes 1.
    while (st.Step() == SQLITE_ROW)
        id = static_cast<int>(static_cast<std::uint32_t>(st.ColumnInt64(0)));
    return id;
}

std::string CQelCardDataCtrl::GetWelcomeName(int cardID)
{
    QelStatement st;
    if (!QelPrepareReported(st, GetDatabase(), kSelectWelcome) || !st.BindInt(1, cardID))
        return "0";
    // "0" is answered both when no row matches and when the prepare or bind fails. A found name is
    // converted with port::toCp1252.
    std::string name = "0";
    while (st.Step() == SQLITE_ROW)
        name = port::toCp1252(st.ColumnText16(0));
    return name;
}

bool CQelCardDataCtrl::Insert(CQelCard& card)
{
    // The new identifier goes into the ID column itself, and the record receives it only when the
    // helper answers a nonzero ID.
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::Cards, kInsert, [&](QelStatement& st, int newID) {
        return st.BindInt(1, newID) && st.BindInt(2, personID(card)) && st.BindInt(3, card.GetCardType())
            && st.BindInt(4, card.GetStartHour()) && st.BindInt(5, card.GetEndHour())
            && st.BindDouble(6, card.GetCardIssued()) && st.BindDouble(7, card.GetCardExpires())
            && st.BindText16(8, card.GetWelcomeName()) && st.BindText16(9, card.GetComments())
            && st.BindInt(10, card.GetSupervisorID());
    });
    if (id == 0)
        return false;
    card.SetID(id);
    return true;
}

bool CQelCardDataCtrl::Delete(CQelCard& card)
{
    return QelDeleteByID(GetDatabase(), kDelete, card.GetID());
}

bool CQelCardDataCtrl::Update(CQelCard& card)
{
    // Placeholders 1 to 9 follow the order of the SET list, and the ID is bound last, to the WHERE
    // clause.
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        return st.BindInt(1, personID(card)) && st.BindInt(2, card.GetCardType())
            && st.BindInt(3, card.GetStartHour()) && st.BindInt(4, card.GetEndHour())
            && st.BindDouble(5, card.GetCardIssued()) && st.BindDouble(6, card.GetCardExpires())
            && st.BindText16(7, card.GetWelcomeName()) && st.BindText16(8, card.GetComments())
            && st.BindInt(9, card.GetSupervisorID()) && st.BindInt(10, card.GetID());
    });
}
