#include "data/CQelBUsersDataCtrl.h"

#include "data/CaQelDataCtrl.h"
#include "data/QelDateTime.h"

namespace {
const char* const kInsert =
    "INSERT INTO BalanceUsers (UserName, UserPassword, AutomaticLogin, AccessLevel, LastLogin, ID) VALUES (?, ?, ?, "
    "?, ?, ?)";
} // namespace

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
    QelImmediateTransaction tx(m_database);
    if (!tx.IsActive())
        return false;
    QelStatement st;
    if (!QelPrepareReported(st, m_database, kInsert))
        return false;
    const int id = QelNextID(m_database, QelTable::BalanceUsers);
    if (id <= 0)
        return false;
    const double now = QelNow();
    const bool bound = st.BindText16(1, user.GetUserName()) && st.BindText16(2, user.GetUserPassword())
        && st.BindInt(3, user.GetAutomaticLogin() ? 1 : 0) && st.BindInt(4, user.GetAccessLevel())
        && st.BindDouble(5, now) && st.BindInt(6, id);
    if (!bound || !st.Execute())
        return false;
    st.Finalize();
    if (!tx.Commit())
        return false;
    user.SetID(id);
    user.SetLastLogin(now);
    return true;
}
