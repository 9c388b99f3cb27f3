// The top-10 query's row index when memory runs out while it is read: no allocation failure leaves the
// read. The page scan's is a refusal (the engine reads instead); the persons' lists' is a failed read that
// leaves the index empty and incomplete; with memory again, the next read is whole. The top-10 query,
// without memory for the index or for the person's rows, reads the whole table. This program's operator
// new fails, while asked to, every allocation from a size on.
#include "data/CQelBDataManager.h"
#include "data/CQelBTrainingDataCtrl.h"
#include "tests/support/DataTestDatabase.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <new>
#include <string>
#include <vector>

namespace {

// 0: no allocation fails.
thread_local std::size_t t_failFrom = 0;

// The operator new the program would have without this one (the sanitizer's, or the C++ library's).
using New = void* (*)(std::size_t);
New nextNew(const char* symbol)
{
    return reinterpret_cast<New>(dlsym(RTLD_NEXT, symbol));
}

void* allocate(std::size_t size, New next)
{
    if (t_failFrom != 0 && size >= t_failFrom)
        throw std::bad_alloc();
    return next(size);
}

// While it lives, every allocation of this thread of at least failFrom bytes through operator new fails.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t failFrom) { t_failFrom = failFrom; }
    ~FailingAllocations() { t_failFrom = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace

void* operator new(std::size_t size)
{
    static const New next = nextNew("_Znwm");
    return allocate(size, next);
}

void* operator new[](std::size_t size)
{
    static const New next = nextNew("_Znam");
    return allocate(size, next);
}

namespace {

using testsupport::DataFileTest;

constexpr int kRows = 3000;

// 3000 trainings of three persons, some 60 bytes each: the table's pages take some 200 KB (the scan reads
// them in runs of that size), a person's list of IDs 8 KB.
class TrainingRowsMemory : public DataFileTest {
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        ASSERT_EQ(sibling().exec(CQelBTrainingDataCtrl::kCreateText), "");
        ASSERT_EQ(sibling().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                 + std::to_string(kRows) + ") INSERT INTO BalanceTrainings (ID, PersonID, TrainingName)"
                                 " SELECT i, 11 + i % 3, printf('%040d', i) FROM n;"),
                  "");
    }
};
KELVO_DATA_FILE_TESTS(TrainingRowsMemory);

TEST_P(TrainingRowsMemory, NoAllocationFailureLeavesTheReadAndTheNextReadIsWhole)
{
    CQelBTrainingDataCtrl trainings(db());
    CQelTrainingRowIndex engines;  // outside a read transaction the engine answers
    ASSERT_EQ(trainings.SelectRowIndex(engines), kRows);
    ASSERT_EQ(engines.readsThroughEngine, 1);

    struct Case {
        const char* what;
        std::size_t failFrom;
        int answer;  // the rows read, -1 for a failed read
        int readsFromPages;
        int readsThroughEngine;
    } cases[] = {
        {"no buffer of the scan for the pages: the engine reads", 32 * 1024, kRows, 0, 1},
        {"no room for a person's list: the read fails", 4 * 1024, -1, 0, 0},
    };
    sqlite3* h = db()->GetHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQelTrainingRowIndex index;
        ASSERT_EQ(sqlite3_exec(h, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
        int answer = 0;
        {
            FailingAllocations failing(c.failFrom);
            EXPECT_NO_THROW(answer = trainings.SelectRowIndex(index));
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(index.complete, c.answer >= 0);
        EXPECT_EQ(index.rows, c.answer >= 0 ? engines.rows : decltype(index.rows){});
        EXPECT_EQ(index.readsFromPages, c.readsFromPages);
        EXPECT_EQ(index.readsThroughEngine, c.readsThroughEngine);

        EXPECT_EQ(trainings.SelectRowIndex(index), kRows);
        EXPECT_TRUE(index.complete);
        EXPECT_EQ(index.rows, engines.rows);
        EXPECT_EQ(index.readsFromPages, c.readsFromPages + 1);
        ASSERT_EQ(sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

// Another program adds trainings of a person with IDs of 13 digits (the person's list 8 KB, the text of its
// IDs bound to the query 14 KB) after the program started: the first query reads the index again.
TEST_P(TrainingRowsMemory, TheTopTenQueryReadsTheWholeTableWithoutMemoryForTheRows)
{
    {
        // A start of the program makes the shared schema's tables.
        const CQelBDataManager program(testsupport::openTestDatabase(path(), key()));
    }
    ASSERT_EQ(sibling().exec("INSERT INTO Persons (ID, LastName, FirstName) VALUES (14, 'Lee', 'Ann');"), "");
    CQelTopTenQuery q;
    q.personID = 14;
    q.type = QStringLiteral("Chase");
    const auto answer = [&](CQelBDataManager& m, std::size_t failFrom) {
        std::list<CQelTraining> trainings;
        QStringList names;
        bool answered = false;
        {
            FailingAllocations failing(failFrom);
            EXPECT_NO_THROW(answered = m.RunTrainingQuery(q, trainings, names));
        }
        EXPECT_TRUE(answered);
        std::vector<std::string> rows;
        auto name = names.begin();
        for (const CQelTraining& t : trainings)
            rows.push_back(t.GetTrainingName().toStdString() + "|" + std::to_string(t.GetResult()) + "|"
                           + (name != names.end() ? (name++)->toStdString() : ""));
        return rows;
    };
    struct Case {
        const char* what;
        std::size_t failFrom;
        bool indexRead;  // the row index was read before memory ran out
    } cases[] = {
        {"no memory for the row index", 4 * 1024, false},
        {"no memory for the text of the person's rows", 12 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQelBDataManager m(testsupport::openTestDatabase(path(), key()));
        const int readsAtStart = m.GetTrainingRowIndex().readsFromPages + m.GetTrainingRowIndex().readsThroughEngine;
        // Added after the start: the start-up read kept no memory for them.
        ASSERT_EQ(sibling().exec("DELETE FROM BalanceTrainings WHERE PersonID = 14;"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                                 " INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type, Speed)"
                                 " SELECT 1000000000000 + i, 14, 't' || i, i % 7,"
                                 " CASE WHEN i % 50 = 0 THEN 'Chase' ELSE 'Maze' END, 'Fast' FROM n;"),
                  "");
        const std::vector<std::string> without = answer(m, c.failFrom);
        const CQelTrainingRowIndex& index = m.GetTrainingRowIndex();
        EXPECT_EQ(index.complete, c.indexRead);
        EXPECT_EQ(index.readsFromPages + index.readsThroughEngine - readsAtStart, c.indexRead ? 1 : 0);
        EXPECT_EQ(without.size(), 20u);
        EXPECT_EQ(without, answer(m, 0));
    }
}

} // namespace
