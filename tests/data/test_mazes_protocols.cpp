// The mazes table (cell blobs) and the protocol tables (protocols, performances, performance types).
#include "data/CQelBMazeDataCtrl.h"
#include "data/CQelBPerformanceDataCtrl.h"
#include "data/CQelBPerformanceTypeDataCtrl.h"
#include "data/CQelBProtocolDataCtrl.h"
#include "data/QelDateTime.h"
#include "tests/support/DataTestDatabase.h"

#include <sqlite3.h>

using testsupport::DataFileTest;

namespace {

// Checks the maze controller, which stores each maze's cells as a blob of 8-byte records, and the
// protocol controllers, whose rows are joined after loading. Protocols and performance types go
// into caches keyed by ID, and then each protocol's performances are read against the type cache.
// The maze tests cover the blob layout, short and NULL blobs, cache order and a table that could
// not be made. The protocol tests cover ordering, per-row defaults, duplicate and unknown types,
// the writes and missing tables. The Protocols fixture builds its three controllers in SetUp and
// releases them in TearDown, before the base class's own teardown.
class Mazes : public DataFileTest {};
KELVO_DATA_FILE_TESTS(Mazes);

TEST_P(Mazes, ATenByTenMazeRoundTripsThroughAnEightHundredByteBlob)
{
    CQelBMazeDataCtrl ctrl(db());
    CQelMaze maze;
    maze.SetName(QStringLiteral("Big"));
    maze.SetCreator(QStringLiteral("gen"));
    maze.SetInfo(QStringLiteral("i"));
    maze.SetRows(10);
    maze.SetColumns(10);
    maze.SetStartingCorner(2);
    maze.SetCreated(1.0);
    std::vector<Cell> cells;
    // The index i*1000-3 runs from -3 to 98997, and each flag follows i's parity or divisibility
    // by 3, 5 or 7; for example, cell 1 is index 997 with flags 1,0,0,0.
    for (int i = 0; i < 100; ++i)
        cells.push_back(Cell{i * 1000 - 3, std::uint8_t(i & 1), std::uint8_t(i % 3 == 0), std::uint8_t(i % 5 == 0),
                             std::uint8_t(i % 7 == 0)});
    maze.SetData(cells);
    const double before = QelNow();
    ASSERT_TRUE(ctrl.Insert(maze));
    EXPECT_EQ(maze.GetID(), 1);
    EXPECT_GE(maze.GetCreated(), before);  // always now
    // 100 cells at 8 bytes each: a 4-byte index and four 1-byte flags.
    EXPECT_EQ(sibling().value("SELECT length(Data) FROM BalanceMazes"), "800");
    // Cell 0: index -3 little-endian, then west, east, north, south.
    EXPECT_EQ(sibling().value("SELECT hex(substr(Data, 1, 16)) FROM BalanceMazes"), "FDFFFFFF00010101E503000001000000");
    EXPECT_EQ(sibling().value("SELECT StartingCorner || '|' || Rows || '|' || Columns FROM BalanceMazes"), "2|10|10");

    CQelMazeCache cache;
    ASSERT_TRUE(ctrl.SelectAll(cache));
    ASSERT_EQ(cache.size(), 1u);
    // The cache is keyed by the row ID that Insert assigned.
    const CQelMaze& back = cache.at(1);
    EXPECT_EQ(back.GetData(), cells);
    EXPECT_EQ(back.GetName(), "Big");
    EXPECT_EQ(back.GetCreator(), "gen");
    EXPECT_EQ(back.GetInfo(), "i");
    EXPECT_EQ(back.GetStartingCorner(), 2);
    EXPECT_EQ(back.GetRows(), 10);
    EXPECT_EQ(back.GetColumns(), 10);
    // This compares with the inserted object's Created, which Insert overwrote with the current
    // time.
    EXPECT_DOUBLE_EQ(back.GetCreated(), maze.GetCreated());

    // Flags other than 0 and 1 are written as 1.
    EXPECT_EQ(CQelBMazeDataCtrl::EncodeCells({Cell{1, 7, 0, 255, 0}}),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 1, 0}));
    // Update writes nothing; delete removes the row.
    maze.SetName(QStringLiteral("changed"));
    EXPECT_TRUE(ctrl.Update(maze));
    // The name still reads 'Big' even though Update returned true.
    EXPECT_EQ(sibling().value("SELECT Name FROM BalanceMazes"), "Big");
    EXPECT_TRUE(ctrl.Delete(maze));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceMazes"), 0);
}

TEST_P(Mazes, BlobsOfPartRecordsNullsAndTheCacheOrder)
{
    CQelBMazeDataCtrl ctrl(db());
    CQelMazeCache cache;
    // An empty table gives an empty cache and still succeeds.
    ASSERT_TRUE(ctrl.SelectAll(cache));
    EXPECT_TRUE(cache.empty());

    // Row 9's 20 bytes hold two whole 8-byte records plus 4 bytes left over; row 4's 4 bytes hold
    // no whole record; row 2 has a NULL blob and row 5 an empty one.
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceMazes (ID, Name, Data) VALUES"
                             " (9, 'twenty bytes', X'0100000001000000020000000001000003000000'),"
                             " (2, 'null', NULL), (5, 'empty', X''), (4, NULL, X'05000000');"),
              "");
    // A stale entry under ID 2 shows that the select overwrites existing entries rather than
    // skipping them.
    cache[2].SetName(QStringLiteral("stale"));
    ASSERT_TRUE(ctrl.SelectAll(cache));
    std::vector<int> ids;
    for (const auto& [id, m] : cache)
        ids.push_back(id);
    // The rows were inserted as 9, 2, 5, 4, but the cache iterates in ascending ID order.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 5, 9}));
    // Only the two whole records become cells; the trailing 4 bytes are dropped.
    EXPECT_EQ(cache.at(9).GetData(), (std::vector<Cell>{Cell{1, 1, 0, 0, 0}, Cell{2, 0, 1, 0, 0}}));
    EXPECT_EQ(cache.at(2).GetName(), "null");  // replaced
    EXPECT_TRUE(cache.at(2).GetData().empty());
    EXPECT_TRUE(cache.at(5).GetData().empty());
    EXPECT_TRUE(cache.at(4).GetData().empty());  // a part record only
    // A NULL name reads as an empty string.
    EXPECT_EQ(cache.at(4).GetName(), "");
}

TEST_P(Mazes, AMissingTableFailsSilently)
{
    ASSERT_EQ(sibling().exec("CREATE VIEW BalanceMazes AS SELECT 1;"), "");  // the create fails: the name is taken
    CQelBMazeDataCtrl ctrl(db());
    // Dropping the view through the controller's own handle leaves nothing named BalanceMazes.
    ASSERT_EQ(sqlite3_exec(db()->GetHandle(), "DROP VIEW BalanceMazes;", nullptr, nullptr, nullptr), SQLITE_OK);
    CQelMazeCache cache;
    // The select fails but, unlike the group controller, reports no text.
    EXPECT_FALSE(ctrl.SelectAll(cache));
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

class Protocols : public DataFileTest {
protected:
    // The base SetUp runs first because the controllers are built on its db().
    void SetUp() override
    {
        DataFileTest::SetUp();
        m_protocols = std::make_unique<CQelBProtocolDataCtrl>(db());
        m_performances = std::make_unique<CQelBPerformanceDataCtrl>(db());
        m_types = std::make_unique<CQelBPerformanceTypeDataCtrl>(db());
    }
    void TearDown() override
    {
        // The controllers are released before the base TearDown, so none of them outlives it.
        m_protocols.reset();
        m_performances.reset();
        m_types.reset();
        DataFileTest::TearDown();
    }
    // The load as the data manager runs it.
    bool load()
    {
        // && short-circuits, so when the protocol select fails the types are never read.
        bool ok = m_protocols->SelectAll(m_protocolCache) && m_types->SelectAll(m_typeCache);
        for (auto& [id, p] : m_protocolCache)
            ok = m_performances->SelectByProtocol(&p, m_typeCache) && ok;
        return ok;
    }
    QStringList performancesOf(int protocol)
    {
        QStringList out;
        // Each entry reads as execute number, name and type ID joined by colons, for example
        // '1:a1:4'.
        for (const CQelBPerformance& p : m_protocolCache.at(protocol).GetPerformances())
            out << QStringLiteral("%1:%2:%3").arg(p.GetExecuteNumber()).arg(p.GetName()).arg(p.GetType()->GetID());
        return out;
    }

    // Held by pointer because they can only be built once the base SetUp has provided db().
    std::unique_ptr<CQelBProtocolDataCtrl> m_protocols;
    std::unique_ptr<CQelBPerformanceDataCtrl> m_performances;
    std::unique_ptr<CQelBPerformanceTypeDataCtrl> m_types;
    // Filled by load(); each performance keeps a pointer to its protocol's entry in
    // m_protocolCache.
    CQelProtocolCache m_protocolCache;
    CQelPerformanceTypeCache m_typeCache;
};
KELVO_DATA_FILE_TESTS(Protocols);

TEST_P(Protocols, SiblingRowsLoadSortedWithDefaultTypesThatKeepTheirID)
{
    // Protocol columns are ID, Name, Description, SampleFrequency, MeasureTime, AverageFactor,
    // Author, Created and HasBPerfs. Performance columns are ProtocolID, PerformanceTypeID,
    // ExecuteNumber, Name and Instructions. Type 4 appears twice, type 9 has no row and protocol
    // 42 does not exist.
    ASSERT_EQ(sibling().exec(
                  "INSERT INTO BalanceProtocols VALUES (3, 'Three', 'd', 200, 30, 2, 'me', 45000.25, 0),"
                  " (1, 'One', NULL, 300, 10, 1, NULL, 0, 1), (2, 'Two', '', 20, 0, 0, '', 0, 1);"
                  "INSERT INTO BalanceProtocolPerformanceTypes VALUES (4, 'old', 'x'), (4, 'new', 'y'),"
                  " (5, X'E9E8', 'caf' || X'E9');"
                  "INSERT INTO BalanceProtocolPerformances VALUES (3, 4, 3, 'c', ''), (3, 4, 1, 'a1', ''),"
                  " (3, 9, 2, 'b', 'hold'), (3, 5, 1, 'a2', ''), (42, 4, 1, 'orphan', '');"),
              "");
    ASSERT_TRUE(load());
    ASSERT_EQ(m_protocolCache.size(), 3u);

    const CQelBProtocol& three = m_protocolCache.at(3);
    EXPECT_EQ(three.GetName(), "Three");
    EXPECT_EQ(three.GetDescription(), "d");
    EXPECT_EQ(three.GetSampleFrequency(), 200);
    EXPECT_EQ(three.GetMeasureTime(), 30);
    EXPECT_EQ(three.GetAverageFactor(), 2);
    EXPECT_EQ(three.GetAuthor(), "me");
    EXPECT_DOUBLE_EQ(three.GetCreated(), 45000.25);
    EXPECT_FALSE(three.GetHasBPerfs());
    // Loaded although HasBPerfs is 0; equal numbers keep the row order; each performance names its protocol.
    EXPECT_EQ(performancesOf(3), QStringList({"1:a1:4", "1:a2:5", "2:b:9", "3:c:4"}));
    for (const CQelBPerformance& p : three.GetPerformances())
        EXPECT_EQ(p.GetProtocol(), &three);

    // Every row starts from the defaults: a refused frequency does not carry over from the row before
    // (rows come by ID: 1 with 300, 2 with 20, 3 with 200).
    EXPECT_EQ(m_protocolCache.at(1).GetSampleFrequency(), 300);
    EXPECT_EQ(m_protocolCache.at(2).GetSampleFrequency(), CQelBProtocol::kMinSampleFrequency);
    // A NULL description reads as an empty string.
    EXPECT_EQ(m_protocolCache.at(1).GetDescription(), "");
    // Protocol 1 has no performance rows, and the orphan row of protocol 42 is attached to no
    // protocol.
    EXPECT_TRUE(m_protocolCache.at(1).GetPerformances().empty());

    // The last row of a duplicated type wins; 8-bit texts come back byte for byte; an unknown type gets
    // a default entry under its own ID.
    EXPECT_EQ(m_typeCache.at(4).GetName(), "new");
    EXPECT_EQ(m_typeCache.at(5).GetName(), "\xE9\xE8");
    EXPECT_EQ(m_typeCache.at(5).GetInstructions(), "caf\xE9");
    ASSERT_EQ(m_typeCache.count(9), 1u);
    EXPECT_EQ(m_typeCache.at(9).GetID(), 9);
    EXPECT_EQ(m_typeCache.at(9).GetName(), "");
    // 42 is only the orphan row's protocol ID; no type entry is made under it.
    EXPECT_EQ(m_typeCache.count(42), 0u);

    // Writing the default entry back leaves the file as it was (no row moves to ID 0).
    CQelBPerformance& b = *std::next(m_protocolCache.at(3).GetPerformances().begin(), 2);
    ASSERT_EQ(b.GetName(), "b");
    EXPECT_TRUE(m_performances->Update(b));
    EXPECT_EQ(sibling().column("SELECT PerformanceTypeID || '|' || Instructions FROM BalanceProtocolPerformances"
                               " WHERE ProtocolID = 3 AND ExecuteNumber = 2"),
              (std::vector<std::string>{"9|hold"}));
}

TEST_P(Protocols, WritesFollowTheSharedContract)
{
    CQelBProtocol p;
    // The ID set here is not used; the empty table gives ID 1.
    p.SetID(77);
    p.SetName(QStringLiteral("Walk"));
    p.SetSampleFrequency(100);
    p.SetHasBPerfs(true);
    p.SetCreated(1.0);
    const double before = QelNow();
    ASSERT_TRUE(m_protocols->Insert(p));
    EXPECT_EQ(p.GetID(), 1);
    EXPECT_GE(p.GetCreated(), before);
    // AverageFactor was never set and is written as 1; HasBPerfs true is written as 1.
    EXPECT_EQ(sibling().value("SELECT ID || '|' || Name || '|' || SampleFrequency || '|' || AverageFactor || '|' || "
                              "HasBPerfs FROM BalanceProtocols"),
              "1|Walk|100|1|1");
    p.SetName(QStringLiteral("Run"));
    p.SetHasBPerfs(false);
    EXPECT_TRUE(m_protocols->Update(p));
    // HasBPerfs false is written as 0.
    EXPECT_EQ(sibling().value("SELECT Name || '|' || HasBPerfs FROM BalanceProtocols WHERE ID = 1"), "Run|0");

    CQelBPerformanceType t;
    t.SetName("Stand \xE9");
    ASSERT_TRUE(m_types->Insert(t));
    EXPECT_EQ(t.GetID(), 1);
    // The name's last byte 0xE9 is stored as that single byte, unconverted.
    EXPECT_EQ(sibling().value("SELECT hex(Name) FROM BalanceProtocolPerformanceTypes"), "5374616E6420E9");
    t.SetInstructions("still");
    EXPECT_TRUE(m_types->Update(t));
    EXPECT_EQ(sibling().value("SELECT Instructions FROM BalanceProtocolPerformanceTypes WHERE ID = 1"), "still");

    CQelBPerformance perf(&p);
    perf.SetExecuteNumber(2);
    perf.SetName(QStringLiteral("first"));
    // This refusal shows no error text, as the empty list at the end of the test confirms.
    EXPECT_FALSE(m_performances->Insert(perf));  // no type
    perf.SetType(&t);
    ASSERT_TRUE(m_performances->Insert(perf));
    perf.SetName(QStringLiteral("renamed"));
    EXPECT_TRUE(m_performances->Update(perf));
    // The row's ProtocolID and PerformanceTypeID are both 1, taken from the objects the
    // performance points at.
    EXPECT_EQ(sibling().value("SELECT ProtocolID || '|' || PerformanceTypeID || '|' || ExecuteNumber || '|' || Name "
                              "FROM BalanceProtocolPerformances"),
              "1|1|2|renamed");

    // A protocol's delete leaves its performances; the performance delete removes its row.
    EXPECT_TRUE(m_protocols->Delete(p));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceProtocolPerformances"), 1);
    EXPECT_TRUE(m_performances->Delete(perf));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceProtocolPerformances"), 0);
    EXPECT_TRUE(m_types->Delete(t));
    EXPECT_EQ(sibling().count("SELECT COUNT(*) FROM BalanceProtocolPerformanceTypes"), 0);
    EXPECT_TRUE(m_errors.texts().isEmpty());
}

TEST_P(Protocols, SelectsOfMissingTablesFailSilently)
{
    // Only BalanceProtocols keeps a table.
    ASSERT_EQ(sibling().exec("DROP TABLE BalanceProtocolPerformanceTypes; DROP TABLE BalanceProtocolPerformances;"),
              "");
    ASSERT_EQ(sibling().exec("INSERT INTO BalanceProtocols (ID, Name) VALUES (1, 'x');"), "");
    ASSERT_TRUE(m_protocols->SelectAll(m_protocolCache));
    EXPECT_FALSE(m_types->SelectAll(m_typeCache));
    EXPECT_FALSE(m_performances->SelectByProtocol(&m_protocolCache.at(1), m_typeCache));
    // Neither failed select shows a text.
    EXPECT_TRUE(m_errors.texts().isEmpty());
    // The writes report the engine's text.
    CQelBPerformanceType t;
    // The insert is still tried after the failed type select, and its failure adds exactly one
    // text.
    EXPECT_FALSE(m_types->Insert(t));
    EXPECT_EQ(m_errors.texts().size(), 1);
}

} // namespace
