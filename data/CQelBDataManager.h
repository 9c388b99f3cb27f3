#pragma once
// The data manager of the balance program: the one object through which the program reaches the
// database. It owns the database object and every table controller, registers the program in the
// shared file ("Stablo") and caches groups with their persons, protocols with their performances,
// performance types, mazes, and each cached person's tests and trainings.
//
// Caches are filled once, at construction (nothing but ReloadPersonTests reloads them). Pointers into
// them (persons, trainings, tests, protocols) stay valid while the manager lives and its caches are
// not changed by a delete or a reload. Main thread only.
#include "data/CBaseQelDataManager.h"
#include "data/CQelBMazeDataCtrl.h"
#include "data/CQelBPerformanceDataCtrl.h"
#include "data/CQelBPerformanceTypeDataCtrl.h"
#include "data/CQelBProtocolDataCtrl.h"
#include "data/CQelBTestDataCtrl.h"
#include "data/CQelBTestPerformanceDataCtrl.h"
#include "data/CQelBTrainingDataCtrl.h"
#include "data/CQelBUsersDataCtrl.h"
#include "data/CQelCardDataCtrl.h"
#include "data/CQelTestrefDataCtrl.h"
#include "data/CQelUserDataCtrl.h"
#include "data/CQelVersionDataCtrl.h"

#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <string>

class CQelBDataManager : public CBaseQelDataManager {
public:
    // Takes the open, readable database object and initialises: registration, every table (created when
    // missing), then the caches. A failed load leaves that cache and the later ones empty.
    explicit CQelBDataManager(std::unique_ptr<CaQelDatabase> database);
    ~CQelBDataManager() override;

    // Removes the person's tests and their performances. Refuses (false, with a message naming the other
    // program) when a table that another program registered still holds rows of the person.
    bool DeletePersonTests(const CQelPerson* person) override;
    // Removes every cached training of the person; false at the first that cannot be removed.
    bool DeletePersonTrainings(const CQelPerson* person) override;
    // The process-wide settings record.
    CQelSettings& GetSettings() override;
    // Registration, table controllers and the four loads (protocols, tests, trainings, mazes, in this
    // order; the first that fails ends it with false). Called by the constructor; may be run again.
    bool Initialize() override;
    // Cached tests (trainings) of one person, of a group's persons, or (both null) of every person.
    int GetTestCount(const CQelGroup* group, const CQelPerson* person) override;
    int GetTrainingCount(const CQelGroup* group, const CQelPerson* person) override;
    // Reads the person's tests again; the person's entry then holds exactly what the file holds.
    bool ReloadPersonTests(const CQelPerson* person) override;

    // The cached person whose ID the card's row names (groups in cache order, persons in load order),
    // or null: no row or a NULL PersonID (person ID 0), a person that no cached group holds, or no groups. welcomeName receives the
    // card's WelcomeName (8-bit; "0" without a row).
    CQelPerson* FindPersonByCard(int cardID, std::string& welcomeName);

    // Walk over a cached person's trainings (the map is keyed by the person object, not its ID): the
    // first (null when the person has none or is not a cached person) makes that list the current one.
    CQelTraining* GetFirstTraining(const CQelPerson* person);
    CQelTraining* GetNextTraining();
    // The same over the cached tests.
    CQelBTestStub* GetFirstTest(const CQelPerson* person);
    CQelBTestStub* GetNextTest();

    // Runs a game's top-10 query with bound values; both lists are replaced (emptied without rows).
    // False when the query failed (or there is no trainings table controller). The query looks only at the
    // person's rows, as the row index tells them: read at start-up, and read again whole (from the table's
    // pages, in the query's read transaction) first whenever another connection has committed anything
    // since it was read, or this connection has changed rows, whether or not the change was counted. When
    // the index cannot be read, or memory for the person's rows runs out, the query runs over the whole table.
    bool RunTrainingQuery(const CQelTopTenQuery& query, std::list<CQelTraining>& trainings, QStringList& names);

    // Removes the test's performances and row in one transaction; on success also from the cache.
    bool DeleteTest(const CQelBTestStub& test);
    // Removes the training's row; on success also every cached training with its ID.
    bool DeleteTraining(const CQelTraining& training);

    // This program's file version for "FileVersion" (the build's version text); empty for other keys.
    static std::string GetVersionInfoValue(const std::string& key);

    // The caches (read-only views).
    const CQelProtocolCache& GetProtocols() const { return m_protocols; }
    const CQelPerformanceTypeCache& GetPerformanceTypes() const { return m_performanceTypes; }
    const CQelMazeCache& GetMazes() const { return m_mazes; }
    const CQelTestCache& GetTests() const { return m_tests; }
    const CQelTrainingCache& GetTrainings() const { return m_trainings; }
    // The top-10 query's row index as last read, with the count of its reads from the pages.
    const CQelTrainingRowIndex& GetTrainingRowIndex() const { return m_trainingRows; }

private:
    // 1 when every read succeeded, -1 otherwise.
    int LoadProtocols();
    int LoadTests();
    int LoadTrainings();
    int LoadMazes();
    // Reads the row index again when the file may have changed since it was read; false when the file's
    // state or the rows cannot be read (the query then reads the whole table).
    bool RefreshTrainingRows();
    void RegisterTestReferences();
    void DeleteControllers();
    void ClearCaches();

    template <class Cache>
    int CountOf(const Cache& cache, const CQelGroup* group, const CQelPerson* person);

    CQelProtocolCache m_protocols;
    CQelPerformanceTypeCache m_performanceTypes;
    CQelMazeCache m_mazes;
    CQelTestCache m_tests;
    CQelTrainingCache m_trainings;
    // Every row's ID under its PersonID, for the top-10 query (not a cache of records: it follows the file).
    CQelTrainingRowIndex m_trainingRows;

    // The list being walked by GetFirstTraining/GetNextTraining (null: none) and the position in it.
    std::list<CQelTraining>* m_trainingWalk = nullptr;
    std::list<CQelTraining>::iterator m_trainingCursor;
    std::list<CQelBTestStub>* m_testWalk = nullptr;
    std::list<CQelBTestStub>::iterator m_testCursor;

    std::unique_ptr<CQelVersionDataCtrl> m_versionCtrl;
    std::unique_ptr<CQelTestrefDataCtrl> m_testrefCtrl;
    std::unique_ptr<CQelBProtocolDataCtrl> m_protocolCtrl;
    std::unique_ptr<CQelBPerformanceDataCtrl> m_performanceCtrl;
    std::unique_ptr<CQelBPerformanceTypeDataCtrl> m_performanceTypeCtrl;
    std::unique_ptr<CQelBTestDataCtrl> m_testCtrl;
    std::unique_ptr<CQelBTestPerformanceDataCtrl> m_testPerformanceCtrl;
    std::unique_ptr<CQelBTrainingDataCtrl> m_trainingCtrl;
    std::unique_ptr<CQelBMazeDataCtrl> m_mazeCtrl;
    std::unique_ptr<CQelBUsersDataCtrl> m_balanceUsersCtrl;
    std::unique_ptr<CQelCardDataCtrl> m_cardCtrl;
    std::unique_ptr<CQelUserDataCtrl> m_userCtrl;
};
