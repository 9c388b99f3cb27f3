#pragma once
// The BalanceProtocolPerformanceTypes table. Its texts are 8-bit: bytes go in and come back as they are.
#include "data/CQelBPerformanceType.h"
#include "data/CaQelDataCtrl.h"

#include <map>

// The data manager's performance-type cache, ordered by type ID. Entries never move, so performances
// may point into it.
using CQelPerformanceTypeCache = std::map<int, CQelBPerformanceType>;

class CQelBPerformanceTypeDataCtrl : public CaQelDataCtrl<CQelBPerformanceType> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceProtocolPerformanceTypes ( ID integer, Name varchar(75), Instructions varchar(255));";

    // Creates the table when missing; nothing else.
    explicit CQelBPerformanceTypeDataCtrl(CaQelDatabase* database);
    ~CQelBPerformanceTypeDataCtrl() = default;

    bool CreateTable();
    // Reads every type into the cache under its ID; among rows with the same ID the last one wins.
    // False, silently, when the select cannot be prepared.
    bool SelectAll(CQelPerformanceTypeCache& types);

    // Stores the type under the next identifier, which the record receives when the row is stored.
    bool Insert(CQelBPerformanceType& type) override;
    // Removes the rows with the type's ID; performances of that type stay.
    bool Delete(CQelBPerformanceType& type) override;
    // Rewrites Name and Instructions of the rows with the type's ID.
    bool Update(CQelBPerformanceType& type) override;
};
