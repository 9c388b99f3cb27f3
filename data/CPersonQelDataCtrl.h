#pragma once
// The Persons table (a watched table).
#include "data/CQelGroup.h"
#include "data/CQelPerson.h"
#include "data/CaQelDataCtrl.h"

class CPersonQelDataCtrl : public CaQelDataCtrl<CQelPerson> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE Persons ( ID integer primary key not null, LastName varchar(75), FirstName varchar(50), "
        "StreetAddress varchar(50), PostCode varchar(50), Town varchar(50), Country varchar(50), Phone varchar(50), "
        "EMail varchar(50), GroupID integer, Sex varchar(1), DateOfBirth double, Height integer, Weight integer, "
        "Created double, AdditionalInfo text, CustomID varchar(50));";
    static constexpr const char* kAddCustomIDText = "ALTER TABLE Persons ADD CustomID varchar[50]";

    // Creates the table when missing; otherwise installs the change counter.
    explicit CPersonQelDataCtrl(CaQelDatabase* database);
    ~CPersonQelDataCtrl() = default;

    bool CreateTable();
    // Adds the group's persons to it in last-name order; each names the group. A row whose ID is no
    // 32-bit integer (possible in an old table whose ID is no key) is left out. False when the select
    // cannot be prepared (reported) or the group's identifier cannot be bound.
    bool SelectByGroup(CQelGroup& group);
    // Adds the custom-identifier column to a Persons table that lacks it; the table's column list decides.
    // Only the Persons table's "CustomID" column is known: other names answer false and run nothing.
    // The column type of the stored schema is always "varchar[50]", as the sibling programs write it.
    bool EnsureCustomIDColumn(const char* table, const char* column, const char* type);

    // Insert and update need the person's group (its identifier is the row's GroupID).
    bool Insert(CQelPerson& person) override;
    bool Delete(CQelPerson& person) override;
    bool Update(CQelPerson& person) override;
};
