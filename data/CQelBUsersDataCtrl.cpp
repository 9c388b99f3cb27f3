/*
 * Writes rows of the BalanceUsers table. The constructor creates the table when it is missing and
 * then stores the default account through Insert. Insert takes its next identifier from
 * QelInsertWithNewID and binds the account's fields.
 */
#include "data/CQelBUsersDataCtrl.h"

#include "data/CaQelDataCtrl.h"
#include "data/QelDateTime.h"

namespace {
const char* const kInsert =
    "INSERT INTO BalanceUsers (UserName, UserPassword, AutomaticLogin, AccessLevel, LastLogin, ID) VALUES (?, ?, ?, "
    "?, ?, ?)";
} // namespace

// When QelCreateWhenMissing answers false, no account is written, so only the start that creates
// the table adds the default account.
CQelBUsersDataCtrl::CQelBUsersDataCtrl(CaQelDatabase* database) : m_database(database)
{
    if (!QelCreateWhenMissing(database, QelTable::BalanceUsers, kCreateText))
        return;
    User admin;
    admin.SetNameAndPassword(QString::fromLatin1(kDefaultUserName), QString());
    admin.SetAutomaticLogin(true);
    admin.SetAccessLevel(0);
    Insert(admin);
}

bool CQelBUsersDataCtrl::CreateTable()
{
    return QelRunCreate(m_database, kCreateText);
}

bool CQelBUsersDataCtrl::Insert(User& user)
{
    // now is set inside the binding callback, so the LastLogin written and the value the record
    // receives are the same. An ID of 0 from QelInsertWithNewID is a failure, and the record then
    // keeps its old ID and last login.
    double now = 0.0;
    const int id = QelInsertWithNewID(m_database, QelTable::BalanceUsers, kInsert, [&](QelStatement& st, int newID) {
        now = QelNow();
        return st.BindText16(1, user.GetUserName()) && st.BindText16(2, user.GetUserPassword())
            && st.BindInt(3, user.GetAutomaticLogin() ? 1 : 0) && st.BindInt(4, user.GetAccessLevel())
            && st.BindDouble(5, now) && st.BindInt(6, newID);
    });
    if (id == 0)
        return false;
    user.SetID(id);
    user.SetLastLogin(now);
    return true;
}
