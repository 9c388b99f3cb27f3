/*
 * Writes Users rows through QelRunWrite. Each operation prepares one fixed statement and binds its
 * values in the order of its placeholders. All three operations find the row by the user name. The
 * constructor checks for each of the two tables and creates it when it is missing.
 */
#include "data/CQelUserDataCtrl.h"

namespace {
const char* const kInsert =
    "INSERT INTO Users (UserName, PersonID, UserPassword, AccessLevel, LastLogin) VALUES (?, ?, ?, ?, ?);";
const char* const kDelete = "DELETE FROM Users WHERE UserName = ?";
const char* const kUpdate =
    "UPDATE Users SET PersonID = ?, UserPassword = ?, AccessLevel = ?, LastLogin = ? WHERE UserName = ?;";
} // namespace

CQelUserDataCtrl::CQelUserDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelCreateWhenMissing(database, QelTable::Users, kCreateUsersText);
    QelCreateWhenMissing(database, QelTable::LoggedUsers, kCreateLoggedUsersText);
}

bool CQelUserDataCtrl::CreateUsersTable()
{
    return QelRunCreate(GetDatabase(), kCreateUsersText);
}

bool CQelUserDataCtrl::CreateLoggedUsersTable()
{
    return QelRunCreate(GetDatabase(), kCreateLoggedUsersText);
}

bool CQelUserDataCtrl::Insert(CQelUser& user)
{
    if (user.GetUserName().empty() || user.GetUserPassword().empty())
        return false;
    return QelRunWrite(GetDatabase(), kInsert, [&](QelStatement& st) {
        // Positions 1 to 5 follow the column list of kInsert. A failed bind stops the chain before
        // the statement is stepped.
        return st.BindText8(1, user.GetUserName()) && st.BindInt(2, user.GetPersonID())
            && st.BindText8(3, user.GetUserPassword()) && st.BindInt(4, user.GetAccessLevel())
            && st.BindDouble(5, user.GetLastLogin());
    });
}

bool CQelUserDataCtrl::Delete(CQelUser& user)
{
    // An unknown name deletes nothing and still answers true once the statement finishes.
    return QelRunWrite(GetDatabase(), kDelete, [&](QelStatement& st) { return st.BindText8(1, user.GetUserName()); });
}

bool CQelUserDataCtrl::Update(CQelUser& user)
{
    return QelRunWrite(GetDatabase(), kUpdate, [&](QelStatement& st) {
        // The name is bound last (?5) because it is the WHERE key. An update that matches no row
        // still finishes, so true does not mean that a row changed.
        return st.BindInt(1, user.GetPersonID()) && st.BindText8(2, user.GetUserPassword())
            && st.BindInt(3, user.GetAccessLevel()) && st.BindDouble(4, user.GetLastLogin())
            && st.BindText8(5, user.GetUserName());
    });
}
