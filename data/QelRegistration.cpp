/*
 * Writes this program's entries in the shared file: its version row, inserted or brought up to the
 * build's version, and its references to the test and training tables, added only when missing.
 */
#include "data/QelRegistration.h"

#include "KelvoVersion.h"
#include "data/QelTableNames.h"

std::string QelProgramFileVersion()
{
    return KELVO_VERSION_TEXT;
}

void QelRegisterSoftwareVersion(CQelVersionDataCtrl& versions, const std::string& fileVersion)
{
    std::string stored;
    versions.Select(kQelSoftwareName, stored);
    if (stored.empty()) {
        versions.Insert(kQelSoftwareName, fileVersion);
        // Setting stored after the insert keeps the comparison below from writing the same version
        // a second time.
        stored = fileVersion;
    }
    if (stored != fileVersion)
        versions.Update(kQelSoftwareName, fileVersion);
}

void QelRegisterTestReferences(CQelTestrefDataCtrl& references)
{
    std::list<CQelTestref> rows;
    references.SelectAll(rows);
    bool tests = false;
    bool trainings = false;
    for (const CQelTestref& ref : rows) {
        const std::string name = ref.GetTableName();
        if (name == QelTableName(QelTable::BalanceTests))
            tests = true;
        if (name == QelTableName(QelTable::BalanceTrainings))
            trainings = true;
    }
    // Each table that no row names gets one reference under this program's name; a table already
    // named by any program is left alone.
    for (auto [registered, table] : {std::pair{tests, QelTable::BalanceTests}, std::pair{trainings, QelTable::BalanceTrainings}}) {
        if (registered)
            continue;
        CQelTestref ref;
        ref.SetSoftware(kQelSoftwareName);
        ref.SetTableName(QelTableName(table));
        references.Insert(ref);
    }
}
