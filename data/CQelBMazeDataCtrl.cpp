/*
 * Reads, stores and deletes saved mazes in the BalanceMazes table through prepared statements,
 * turning a maze's cell list into the Data blob and back. SelectAll fills the manager's maze cache
 * by ID, Insert gives a new maze its identifier and creation time, and EncodeCells and DecodeCells
 * fix the blob layout that both directions share.
 */
#include "data/CQelBMazeDataCtrl.h"

#include "data/QelDateTime.h"
#include "port/LittleEndian.h"

#include <sqlite3.h>

namespace {
const char* const kSelectAll = "SELECT * FROM BalanceMazes";
const char* const kInsert =
    "INSERT INTO BalanceMazes (ID, Name, Created, Info, Creator, StartingCorner, Rows, Columns, Data) values (?, ?, "
    "?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM BalanceMazes WHERE ID = ?";
} // namespace

CQelBMazeDataCtrl::CQelBMazeDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelCreateWhenMissing(database, QelTable::BalanceMazes, kCreateText);
}

bool CQelBMazeDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

// Each cell becomes kCellBytes bytes: a cell with index 5 and only west set gives 05 00 00 00 01
// 00 00 00, and three cells give 24 bytes.
std::vector<std::uint8_t> CQelBMazeDataCtrl::EncodeCells(const std::vector<Cell>& cells)
{
    std::vector<std::uint8_t> out;
    out.reserve(cells.size() * kCellBytes);
    for (const Cell& c : cells) {
        port::appendLe32(out, static_cast<std::uint32_t>(c.index));
        out.push_back(c.west ? 1 : 0);
        out.push_back(c.east ? 1 : 0);
        out.push_back(c.north ? 1 : 0);
        out.push_back(c.south ? 1 : 0);
    }
    return out;
}

std::vector<Cell> CQelBMazeDataCtrl::DecodeCells(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Cell> cells;
    cells.reserve(bytes.size() / kCellBytes);
    // The loop stops before a partial record: a 20-byte blob yields two cells and its last 4 bytes
    // are dropped, and an empty blob yields no cells.
    for (size_t i = 0; i + kCellBytes <= bytes.size(); i += kCellBytes) {
        Cell c;
        c.index = static_cast<std::int32_t>(port::le32(bytes.data() + i));
        c.west = bytes[i + 4];
        c.east = bytes[i + 5];
        c.north = bytes[i + 6];
        c.south = bytes[i + 7];
        cells.push_back(c);
    }
    return cells;
}

bool CQelBMazeDataCtrl::SelectAll(CQelMazeCache& mazes)
{
    QelStatement st;
    if (!st.Prepare(QelHandle(GetDatabase()), kSelectAll))
        return false;
    while (st.Step() == SQLITE_ROW) {
        CQelMaze m;  // every row starts from a new record
        m.SetID(st.ColumnInt(0));
        m.SetName(st.ColumnText16(1));
        m.SetCreated(st.ColumnDouble(2));
        m.SetInfo(st.ColumnText16(3));
        m.SetCreator(st.ColumnText16(4));
        m.SetStartingCorner(st.ColumnInt(5));
        m.SetRows(st.ColumnInt(6));
        m.SetColumns(st.ColumnInt(7));
        m.SetData(DecodeCells(st.ColumnBlob(8)));
        // A later row with the same ID overwrites the earlier one in the cache.
        mazes[m.GetID()] = m;
    }
    return true;
}

bool CQelBMazeDataCtrl::Insert(CQelMaze& maze)
{
    double now = 0.0;
    const int id = QelInsertWithNewID(GetDatabase(), QelTable::BalanceMazes, kInsert, [&](QelStatement& st, int newID) {
        // Taken inside the bind callback so the record gets the same Created value that was
        // written to the row.
        now = QelNow();
        const std::vector<std::uint8_t> data = EncodeCells(maze.GetData());
        // The blob length is bound as an int, so a larger image is refused here rather than bound
        // with a cut-down length.
        if (data.size() > static_cast<size_t>(INT32_MAX))
            return false;
        return st.BindInt(1, newID) && st.BindText16(2, maze.GetName()) && st.BindDouble(3, now)
            && st.BindText16(4, maze.GetInfo()) && st.BindText16(5, maze.GetCreator())
            && st.BindInt(6, maze.GetStartingCorner()) && st.BindInt(7, maze.GetRows())
            && st.BindInt(8, maze.GetColumns()) && st.BindBlob(9, data.data(), static_cast<int>(data.size()));
    });
    // An ID of 0 is taken as failure; the record then keeps its old ID and Created.
    if (id == 0)
        return false;
    maze.SetID(id);
    maze.SetCreated(now);
    return true;
}

bool CQelBMazeDataCtrl::Delete(CQelMaze& maze)
{
    return QelDeleteByID(GetDatabase(), kDelete, maze.GetID());
}

bool CQelBMazeDataCtrl::Update(CQelMaze&)
{
    return true;
}
