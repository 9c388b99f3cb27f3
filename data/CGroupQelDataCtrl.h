#pragma once
// The Groups table (a watched table).
#include "data/CQelGroup.h"
#include "data/CaQelDataCtrl.h"

#include <list>

class CGroupQelDataCtrl : public CaQelDataCtrl<CQelGroup> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE Groups ( ID integer primary key not null, Name varchar(50), ContactLastName varchar(50), "
        "ContactFirstName varchar(25), ContactPhone varchar(20), ContactEmail varchar(50), Created double, "
        "AdditionalInfo text );";

    // Creates the table when missing; otherwise installs the change counter.
    explicit CGroupQelDataCtrl(CaQelDatabase* database);
    ~CGroupQelDataCtrl() = default;

    bool CreateTable();
    // Appends every group in name order (the engine's binary collation); persons are not read here.
    // False (reported) when the select cannot be prepared; the list is then unchanged.
    bool SelectAll(std::list<CQelGroup>& groups);

    // Takes the next identifier and the current date-time, which the record receives when the row is stored.
    bool Insert(CQelGroup& group) override;
    bool Delete(CQelGroup& group) override;
    bool Update(CQelGroup& group) override;
};
