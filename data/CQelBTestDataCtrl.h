#pragma once
// The BalanceTests table (a watched table): the balance tests of the persons, cached per person.
#include "data/CQelBProtocolDataCtrl.h"
#include "data/CQelBTest.h"
#include "data/CQelPerson.h"
#include "data/CaQelDataCtrl.h"

#include <list>
#include <map>

using CQelBTestStub = CQelTestStub<CQelBProtocol>;
// Each cached person's tests, keyed by the person object (not by its ID), in the order the rows came.
using CQelTestCache = std::map<const CQelPerson*, std::list<CQelBTestStub>>;

class CQelBTestDataCtrl : public CaQelDataCtrl<CQelBTest> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceTests ( ID integer primary key not null, PersonID integer, ProtocolID integer, TestName "
        "varchar(75), Created double, TestInfo text, Supervisor varchar(75), SensorCount integer);";

    // Creates the table when missing; otherwise installs the change counter.
    explicit CQelBTestDataCtrl(CaQelDatabase* database);
    ~CQelBTestDataCtrl() = default;

    bool CreateTable();
    // Reads the person's tests; each stub points at its protocol in the protocol cache, where a protocol
    // ID the cache lacks gets a default entry that keeps the ID. When there is at least one test, the
    // list replaces the person's cache entry; a row whose ID is past the 32-bit range is left out. False,
    // silently, when the select cannot be prepared or the ID bound.
    bool SelectByPerson(const CQelPerson* person, CQelProtocolCache& protocols, CQelTestCache& tests);

    // Stores the test (not its performances) under the next identifier, with now when Created is 0;
    // the record receives both when the row is stored. Needs the test's person and protocol.
    bool Insert(CQelBTest& test) override;
    bool Delete(CQelBTest& test) override;
    // Stored tests are not changed: answers true and does nothing.
    bool Update(CQelBTest& test) override;
};
