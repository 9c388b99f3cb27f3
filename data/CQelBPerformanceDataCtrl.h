#pragma once
// The BalanceProtocolPerformances table: a protocol's performances, each identified by its protocol
// and its execute number.
#include "data/CQelBPerformance.h"
#include "data/CQelBPerformanceTypeDataCtrl.h"
#include "data/CQelBProtocol.h"
#include "data/CaQelDataCtrl.h"

class CQelBPerformanceDataCtrl : public CaQelDataCtrl<CQelBPerformance> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceProtocolPerformances ( ProtocolID integer, PerformanceTypeID integer, ExecuteNumber "
        "integer, Name varchar(75), Instructions varchar(255));";

    // Creates the table when missing; nothing else.
    explicit CQelBPerformanceDataCtrl(CaQelDatabase* database);
    ~CQelBPerformanceDataCtrl() = default;

    bool CreateTable();
    // Adds the protocol's performances to it (kept in ascending execute-number order). Each points at
    // its entry of the type cache; a type ID the cache lacks gets a default entry there that keeps the
    // ID (empty texts). False, silently, when the select cannot be prepared or the ID bound.
    bool SelectByProtocol(CQelBProtocol* protocol, CQelPerformanceTypeCache& types);

    // These need the performance's protocol and type (false without them).
    bool Insert(CQelBPerformance& performance) override;
    bool Delete(CQelBPerformance& performance) override;
    // Changes type, name and instructions of the row of the performance's protocol and execute number.
    bool Update(CQelBPerformance& performance) override;
};
