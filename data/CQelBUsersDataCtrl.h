#pragma once
// The BalanceUsers table: the accounts of the balance programs. This program only creates the table
// and, on the start that creates it, writes its one default account. Passwords are never logged or
// shown: they reach the file only as bound values.
#include "data/CaQelDatabase.h"
#include "data/User.h"

class CQelBUsersDataCtrl {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceUsers ( ID integer primary key not null, UserName varchar(75), UserPassword varchar(75), "
        "AccessLevel integer, LastLogin double, AutomaticLogin boolean);";
    // The default account written into a new table.
    static constexpr const char* kDefaultUserName = "Administrator";

    // Creates the table when missing and, when that succeeds, writes the default account: "Administrator"
    // with an empty password, access level 0, automatic login. An existing table is left alone.
    explicit CQelBUsersDataCtrl(CaQelDatabase* database);
    CQelBUsersDataCtrl(const CQelBUsersDataCtrl&) = delete;
    CQelBUsersDataCtrl& operator=(const CQelBUsersDataCtrl&) = delete;

    CaQelDatabase* GetDatabase() const { return m_database; }
    bool CreateTable();
    // Stores the account under the next identifier with now as its last login; the record receives
    // both when the row is stored.
    bool Insert(User& user);

private:
    CaQelDatabase* m_database;  // borrowed
};
