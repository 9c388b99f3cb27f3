#pragma once
// The Users and LoggedUsers tables: accounts tied to persons, and who is logged in where. This program
// only creates them; the write operations are the contract shared with the other programs. Texts are
// 8-bit; passwords reach the file only as bound values and are never logged or shown.
#include "data/CQelUser.h"
#include "data/CaQelDataCtrl.h"

class CQelUserDataCtrl : public CaQelDataCtrl<CQelUser> {
public:
    static constexpr const char* kCreateUsersText =
        "CREATE TABLE Users (UserName TEXT(20) PRIMARY KEY,PersonID INTEGER,UserPassword TEXT(20),AccessLevel "
        "INTEGER,LastLogin REAL,FOREIGN KEY (PersonID) REFERENCES Persons);";
    static constexpr const char* kCreateLoggedUsersText =
        "CREATE TABLE LoggedUsers ( UserName TEXT(20), Login REAL, ComputerID TEXT(64) UNIQUE, PRIMARY KEY "
        "(UserName), FOREIGN KEY (UserName) REFERENCES Users(UserName) );";

    // Creates Users when missing, then, on its own, LoggedUsers when missing.
    explicit CQelUserDataCtrl(CaQelDatabase* database);
    ~CQelUserDataCtrl() = default;

    bool CreateUsersTable();
    bool CreateLoggedUsersTable();

    // Refuses (false, touching nothing) an account with an empty user name or password.
    bool Insert(CQelUser& user) override;
    bool Delete(CQelUser& user) override;
    // Rewrites the row of the user name (the name itself is not changed).
    bool Update(CQelUser& user) override;
};
