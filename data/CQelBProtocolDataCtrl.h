#pragma once
// The BalanceProtocols table (a watched table). Performances are read by CQelBPerformanceDataCtrl.
#include "data/CQelBProtocol.h"
#include "data/CaQelDataCtrl.h"

#include <map>

// The data manager's protocol cache, ordered by protocol ID. Entries never move, so test stubs and
// performances may point into it.
using CQelProtocolCache = std::map<int, CQelBProtocol>;

class CQelBProtocolDataCtrl : public CaQelDataCtrl<CQelBProtocol> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceProtocols ( ID integer primary key not null, Name varchar(75), Description text, "
        "SampleFrequency integer, MeasureTime integer, AverageFactor integer, Author varchar(50), Created double, "
        "HasBPerfs boolean);";

    // Creates the table when missing; otherwise installs the change counter.
    explicit CQelBProtocolDataCtrl(CaQelDatabase* database);
    ~CQelBProtocolDataCtrl() = default;

    bool CreateTable();
    // Reads every protocol into the cache under its ID (an existing entry is replaced). Each row starts
    // from a new record: a stored sample frequency outside 50..400 leaves the record's default (50).
    // False, silently, when the select cannot be prepared.
    bool SelectAll(CQelProtocolCache& protocols);

    // Stores the protocol (not its performances) under the next identifier with the current date-time as
    // Created; the record receives both when the row is stored.
    bool Insert(CQelBProtocol& protocol) override;
    // Removes the protocol's row; its performances stay.
    bool Delete(CQelBProtocol& protocol) override;
    // Rewrites every column of the row with the protocol's ID.
    bool Update(CQelBProtocol& protocol) override;
};
