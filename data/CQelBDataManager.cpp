#include "data/CQelBDataManager.h"

#include "data/DataErrorReporter.h"
#include "data/QelRegistration.h"
#include "port/Cp1252.h"
#include "services/CQelSettings.h"

#include <sqlite3.h>

#include <new>
#include <stdexcept>

namespace {

// Removes every element with the given ID from a cached list; a walk standing on a removed element
// moves on to the next one.
template <class List, class Iterator>
void removeByID(List& list, int id, List* walk, Iterator& cursor)
{
    for (auto i = list.begin(); i != list.end();) {
        if (i->GetID() == id) {
            if (walk == &list && cursor == i)
                ++cursor;
            i = list.erase(i);
        } else {
            ++i;
        }
    }
}

// Removes the rows with that ID from a person's cached list, and the person's entry with its last row.
// False when the person has nothing cached.
template <class Cache, class List, class Iterator>
bool removeCached(Cache& cache, const CQelPerson* person, int id, List*& walk, Iterator& cursor)
{
    auto it = cache.find(person);
    if (it == cache.end())
        return false;
    removeByID(it->second, id, walk, cursor);
    if (it->second.empty()) {
        if (walk == &it->second)
            walk = nullptr;
        cache.erase(it);
    }
    return true;
}

// What the row index stands for: the connection's data version, which moves whenever another connection
// has committed a change to the file, and the rows the connection itself has changed. Read inside a read
// transaction, they are those of the state that the rows read in it show.
struct FileState {
    std::int64_t dataVersion = -1;
    std::int64_t ownChanges = -1;
};

bool readFileState(CaQelDatabase* db, FileState& state)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(db), "PRAGMA data_version;") || st.Step() != SQLITE_ROW)
        return false;
    state.dataVersion = st.ColumnInt64(0);
    state.ownChanges = sqlite3_total_changes64(QelHandle(db));
    return true;
}

} // namespace

CQelBDataManager::CQelBDataManager(std::unique_ptr<CaQelDatabase> database)
    : CBaseQelDataManager(std::move(database))
{
    Initialize();
}

CQelBDataManager::~CQelBDataManager()
{
    DeleteControllers();
    ClearCaches();
}

CQelSettings& CQelBDataManager::GetSettings()
{
    return CQelSettings::GetInstance();
}

std::string CQelBDataManager::GetVersionInfoValue(const std::string& key)
{
    if (key == "FileVersion")
        return QelProgramFileVersion();
    return std::string();
}

void CQelBDataManager::DeleteControllers()
{
    m_versionCtrl.reset();
    m_testrefCtrl.reset();
    m_protocolCtrl.reset();
    m_performanceCtrl.reset();
    m_performanceTypeCtrl.reset();
    m_testCtrl.reset();
    m_testPerformanceCtrl.reset();
    m_trainingCtrl.reset();
    m_mazeCtrl.reset();
    m_balanceUsersCtrl.reset();
    m_cardCtrl.reset();
    m_userCtrl.reset();
}

void CQelBDataManager::ClearCaches()
{
    m_trainingWalk = nullptr;
    m_testWalk = nullptr;
    // Tests and performances point into the protocol and type caches: clear them first.
    m_tests.clear();
    m_trainings.clear();
    m_trainingRows = CQelTrainingRowIndex{};
    m_protocols.clear();
    m_performanceTypes.clear();
    m_mazes.clear();
}

bool CQelBDataManager::Initialize()
{
    DeleteControllers();
    ClearCaches();

    CaQelDatabase* db = GetDatabase();
    m_versionCtrl = std::make_unique<CQelVersionDataCtrl>(db);
    QelRegisterSoftwareVersion(*m_versionCtrl, GetVersionInfoValue("FileVersion"));
    m_testrefCtrl = std::make_unique<CQelTestrefDataCtrl>(db);
    RegisterTestReferences();

    m_protocolCtrl = std::make_unique<CQelBProtocolDataCtrl>(db);
    m_performanceCtrl = std::make_unique<CQelBPerformanceDataCtrl>(db);
    m_performanceTypeCtrl = std::make_unique<CQelBPerformanceTypeDataCtrl>(db);
    m_testCtrl = std::make_unique<CQelBTestDataCtrl>(db);
    m_testPerformanceCtrl = std::make_unique<CQelBTestPerformanceDataCtrl>(db);
    m_trainingCtrl = std::make_unique<CQelBTrainingDataCtrl>(db);
    m_mazeCtrl = std::make_unique<CQelBMazeDataCtrl>(db);
    m_balanceUsersCtrl = std::make_unique<CQelBUsersDataCtrl>(db);
    m_cardCtrl = std::make_unique<CQelCardDataCtrl>(db);
    m_userCtrl = std::make_unique<CQelUserDataCtrl>(db);

    if (LoadProtocols() != 1 || LoadTests() != 1 || LoadTrainings() != 1 || LoadMazes() != 1)
        return false;
    return true;
}

void CQelBDataManager::RegisterTestReferences()
{
    QelRegisterTestReferences(*m_testrefCtrl);
}

int CQelBDataManager::LoadProtocols()
{
    m_protocols.clear();
    m_performanceTypes.clear();
    if (!m_protocolCtrl->SelectAll(m_protocols))
        return -1;
    if (!m_performanceTypeCtrl->SelectAll(m_performanceTypes))
        return -1;
    for (auto& [id, protocol] : m_protocols) {
        if (!m_performanceCtrl->SelectByProtocol(&protocol, m_performanceTypes))
            return -1;
    }
    return 1;
}

int CQelBDataManager::LoadTests()
{
    m_testWalk = nullptr;
    m_tests.clear();
    for (CQelGroup& group : Groups()) {
        for (CQelPerson& person : group.GetPersons()) {
            if (!m_testCtrl->SelectByPerson(&person, m_protocols, m_tests))
                return -1;
        }
    }
    return 1;
}

int CQelBDataManager::LoadTrainings()
{
    m_trainingWalk = nullptr;
    m_trainings.clear();
    // One pass over the table for every person: the table has no index on PersonID, so a select per
    // person would read all of it once per person.
    CQelPersonsByID persons;
    for (CQelGroup& group : Groups()) {
        for (CQelPerson& person : group.GetPersons())
            persons[person.GetID()].push_back(&person);
    }
    // The rows and the state of the file they stand for, in one read transaction.
    QelReadTransaction tx(GetDatabase());
    FileState state;
    const bool known = readFileState(GetDatabase(), state);
    if (!m_trainingCtrl->SelectAll(persons, m_trainings, m_trainingRows))
        return -1;
    // The index once more as every read after another program's change reads it, from the table's pages:
    // the first of those reads then costs what a later one costs (at 10^5 trainings about 0.8 ms less), for
    // one page scan here (some 3 % of the start-up). Where the scan cannot read the table the index is left
    // incomplete, and the first top-10 query reads it through the engine, as every later read does.
    const bool scanned = m_trainingRows.complete && m_trainingCtrl->SelectRowIndex(m_trainingRows, false) >= 0;
    m_trainingRows.dataVersion = state.dataVersion;
    m_trainingRows.ownChanges = state.ownChanges;
    m_trainingRows.complete = scanned && known;
    return 1;
}

bool CQelBDataManager::RefreshTrainingRows()
{
    FileState now;
    if (!m_trainingCtrl || !readFileState(GetDatabase(), now)) {
        m_trainingRows.complete = false;
        return false;
    }
    // Neither another connection nor this one has changed the file since the rows were read.
    if (m_trainingRows.complete && now.dataVersion == m_trainingRows.dataVersion
        && now.ownChanges == m_trainingRows.ownChanges)
        return true;
    // Anything else reads the whole index again. The data version tells that some connection committed,
    // not what it changed; the shared change counter cannot tell either, since a program may write without
    // counting (one uncounted new row and one counted move of an old row look like one counted insert), and
    // rows may be inserted below the last one read, replaced or renumbered. A whole read is always right.
    if (m_trainingCtrl->SelectRowIndex(m_trainingRows) < 0)
        return false;
    m_trainingRows.dataVersion = now.dataVersion;
    m_trainingRows.ownChanges = now.ownChanges;
    return true;
}

int CQelBDataManager::LoadMazes()
{
    m_mazes.clear();
    return m_mazeCtrl->SelectAll(m_mazes) ? 1 : -1;
}

CQelPerson* CQelBDataManager::FindPersonByCard(int cardID, std::string& welcomeName)
{
    if (!m_cardCtrl)
        return nullptr;
    const int personID = m_cardCtrl->GetPersonID(cardID);
    welcomeName = m_cardCtrl->GetWelcomeName(cardID);
    // 0 is the answer for a card without a row or without a PersonID: such a card names nobody, even
    // where an old Persons table holds a row with the ID 0.
    if (personID == 0)
        return nullptr;
    for (CQelGroup& group : Groups()) {
        for (CQelPerson& person : group.GetPersons()) {
            if (person.GetID() == personID)
                return &person;
        }
    }
    return nullptr;
}

CQelTraining* CQelBDataManager::GetFirstTraining(const CQelPerson* person)
{
    m_trainingWalk = nullptr;
    auto it = m_trainings.find(person);
    if (it == m_trainings.end() || it->second.empty())
        return nullptr;
    m_trainingWalk = &it->second;
    m_trainingCursor = m_trainingWalk->begin();
    return &*m_trainingCursor++;
}

CQelTraining* CQelBDataManager::GetNextTraining()
{
    if (!m_trainingWalk || m_trainingCursor == m_trainingWalk->end())
        return nullptr;
    return &*m_trainingCursor++;
}

CQelBTestStub* CQelBDataManager::GetFirstTest(const CQelPerson* person)
{
    m_testWalk = nullptr;
    auto it = m_tests.find(person);
    if (it == m_tests.end() || it->second.empty())
        return nullptr;
    m_testWalk = &it->second;
    m_testCursor = m_testWalk->begin();
    return &*m_testCursor++;
}

CQelBTestStub* CQelBDataManager::GetNextTest()
{
    if (!m_testWalk || m_testCursor == m_testWalk->end())
        return nullptr;
    return &*m_testCursor++;
}

bool CQelBDataManager::RunTrainingQuery(const CQelTopTenQuery& query, std::list<CQelTraining>& trainings,
                                        QStringList& names)
{
    if (!m_trainingCtrl) {
        trainings.clear();
        names.clear();
        return false;
    }
    // The file's state and the rows are read in one transaction, so that no change slips in between.
    QelReadTransaction tx(GetDatabase());
    if (!RefreshTrainingRows())
        return m_trainingCtrl->SelectTopTen(query, trainings, names);
    // The person's rows bound to the query take memory of their own (their IDs as text): without it the
    // query reads the whole table.
    try {
        static const std::vector<std::int64_t> kNoRows;
        const std::vector<std::int64_t>* rows = &kNoRows;
        if (auto it = m_trainingRows.rows.find(query.personID); it != m_trainingRows.rows.end())
            rows = &it->second;
        return m_trainingCtrl->SelectTopTen(query, trainings, names, rows);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return m_trainingCtrl->SelectTopTen(query, trainings, names);
}

bool CQelBDataManager::DeleteTest(const CQelBTestStub& stub)
{
    if (!m_testCtrl || !m_testPerformanceCtrl)
        return false;
    // The stub may be an element of the cache: take what is needed before the cache changes.
    const int id = stub.GetID();
    const CQelPerson* person = stub.GetPerson();
    CQelBTest test(stub);

    // The performances and the test row go together or not at all.
    QelImmediateTransaction tx(GetDatabase());
    if (!tx.IsActive())
        return false;
    if (!m_testPerformanceCtrl->DeleteByTest(test) || !m_testCtrl->Delete(test))
        return false;
    if (!tx.Commit())
        return false;

    // The rows are gone either way; the answer also says whether the cache held the person's tests.
    return removeCached(m_tests, person, id, m_testWalk, m_testCursor);
}

bool CQelBDataManager::DeleteTraining(const CQelTraining& training)
{
    if (!m_trainingCtrl)
        return false;
    const int id = training.GetID();
    const CQelPerson* person = training.GetPerson();
    CQelTraining row(training);
    if (!m_trainingCtrl->Delete(row))
        return false;

    // The row is gone either way; the answer also says whether the cache held the person's trainings.
    return removeCached(m_trainings, person, id, m_trainingWalk, m_trainingCursor);
}

bool CQelBDataManager::DeletePersonTests(const CQelPerson* person)
{
    if (!person || !m_testrefCtrl)
        return false;
    std::list<CQelTestref> refs;
    m_testrefCtrl->SelectAll(refs);
    m_testrefCtrl->RemoveMissingTables(refs);
    for (CQelTestref& ref : refs) {
        if (ref.GetSoftware() == kQelSoftwareName)
            continue;
        if (m_testrefCtrl->HasPersonRows(ref, person)) {
            ReportDataError(QStringLiteral("Person '") + person->GetFirstName() + QLatin1Char(' ')
                            + person->GetLastName() + QStringLiteral("'\nhas test(s) in the '")
                            + port::fromCp1252(ref.GetSoftware())
                            + QStringLiteral("'.\n\nPlease first remove test(s) from the other software."));
            return false;
        }
    }
    auto it = m_tests.find(person);
    if (it == m_tests.end())
        return true;
    const std::list<CQelBTestStub> toDelete = it->second;  // taken before the first deletion
    for (const CQelBTestStub& stub : toDelete) {
        if (!DeleteTest(stub))
            return false;
    }
    return true;
}

bool CQelBDataManager::DeletePersonTrainings(const CQelPerson* person)
{
    if (!person)
        return false;
    auto it = m_trainings.find(person);
    if (it == m_trainings.end())
        return true;
    const std::list<CQelTraining> toDelete = it->second;  // taken before the first deletion
    for (const CQelTraining& training : toDelete) {
        if (!DeleteTraining(training))
            return false;
    }
    return true;
}

template <class Cache>
int CQelBDataManager::CountOf(const Cache& cache, const CQelGroup* group, const CQelPerson* person)
{
    auto countPerson = [&cache](const CQelPerson* p) {
        auto it = cache.find(p);
        return it == cache.end() ? 0 : static_cast<int>(it->second.size());
    };
    if (person)
        return countPerson(person);
    int n = 0;
    if (group) {
        for (const CQelPerson& p : group->GetPersons())
            n += countPerson(&p);
        return n;
    }
    for (const CQelGroup& g : GetGroups())
        for (const CQelPerson& p : g.GetPersons())
            n += countPerson(&p);
    return n;
}

int CQelBDataManager::GetTestCount(const CQelGroup* group, const CQelPerson* person)
{
    return CountOf(m_tests, group, person);
}

int CQelBDataManager::GetTrainingCount(const CQelGroup* group, const CQelPerson* person)
{
    return CountOf(m_trainings, group, person);
}

bool CQelBDataManager::ReloadPersonTests(const CQelPerson* person)
{
    if (!person)
        return true;
    if (!m_testCtrl)
        return false;
    CQelTestCache fresh;
    if (!m_testCtrl->SelectByPerson(person, m_protocols, fresh))
        return false;
    auto old = m_tests.find(person);
    if (old != m_tests.end() && m_testWalk == &old->second)
        m_testWalk = nullptr;
    auto it = fresh.find(person);
    if (it == fresh.end())
        m_tests.erase(person);
    else
        m_tests[person] = std::move(it->second);
    return true;
}
