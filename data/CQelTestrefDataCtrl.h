#pragma once
// The TestReferences table: which program keeps person rows in which table. Texts are 8-bit.
#include "data/CQelPerson.h"
#include "data/CQelTestref.h"
#include "data/CaQelDatabase.h"

#include <list>
#include <string>

class CQelTestrefDataCtrl {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE TestReferences ( ID integer primary key not null, Created double, Software varchar(100), "
        "TableName varchar(100));";

    // Creates the table when missing. No change counter.
    explicit CQelTestrefDataCtrl(CaQelDatabase* database);
    CQelTestrefDataCtrl(const CQelTestrefDataCtrl&) = delete;
    CQelTestrefDataCtrl& operator=(const CQelTestrefDataCtrl&) = delete;

    CaQelDatabase* GetDatabase() const { return m_database; }
    bool CreateTable();
    // Takes the next identifier (and now when Created is 0), which the record receives when the row is stored.
    bool Insert(CQelTestref& ref);
    bool Delete(CQelTestref& ref);
    // Appends every row in the engine's order (the list is not emptied). False, silently, on failure.
    bool SelectAll(std::list<CQelTestref>& refs);
    // Whether the table the reference names holds a row of the person. The name comes from the file: it
    // must name an existing table and is used only as a quoted identifier, so no value can change the
    // query; any other name, a table without PersonID or a missing person answer false.
    bool HasPersonRows(CQelTestref& ref, const CQelPerson* person);
    // Keeps the references to existing tables, deletes the rows naming vanished tables, and drops from
    // the list (only) those whose check failed. Table names are compared as the engine compares them,
    // whatever the letter case. Always true.
    bool RemoveMissingTables(std::list<CQelTestref>& refs);

private:
    // 0 when a table of that name (in any letter case) exists, its name as the schema spells it in
    // schemaName; 1 when there is none; -1 when the check failed (a busy or unreadable file).
    int FindTable(const std::string& name, std::string& schemaName);

    CaQelDatabase* m_database;  // borrowed
};
