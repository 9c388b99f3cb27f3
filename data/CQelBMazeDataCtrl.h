#pragma once
// The BalanceMazes table: saved mazes, one row per maze with its cells in one blob. Not watched.
#include "data/CaQelDataCtrl.h"
#include "data/CQelMaze.h"

#include <cstdint>
#include <map>
#include <vector>

// The data manager's maze cache, ordered by maze ID.
using CQelMazeCache = std::map<int, CQelMaze>;

class CQelBMazeDataCtrl : public CaQelDataCtrl<CQelMaze> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceMazes ( ID integer primary key not null, Name varchar(75), Created double, Info text, "
        "Creator varchar(75), StartingCorner integer, Rows integer, Columns integer, Data blob);";
    // One cell in the Data blob: index (4 bytes, little-endian), then the west, east, north, south bytes.
    static constexpr int kCellBytes = 8;

    // Creates the table when missing; nothing else.
    explicit CQelBMazeDataCtrl(CaQelDatabase* database);
    ~CQelBMazeDataCtrl() = default;

    bool CreateTable();
    // Reads every maze into the cache under its ID (an existing entry is replaced). False, silently, when
    // the select cannot be prepared; an engine error among the rows keeps what was read and answers true.
    bool SelectAll(CQelMazeCache& mazes);

    // Stores the maze under the next identifier with the current date-time as Created; the record
    // receives both when the row is stored.
    bool Insert(CQelMaze& maze) override;
    bool Delete(CQelMaze& maze) override;
    // Stored mazes are not changed: answers true and does nothing.
    bool Update(CQelMaze& maze) override;

    // The blob image of the cells (8 bytes each, no header) and back (whole records only).
    static std::vector<std::uint8_t> EncodeCells(const std::vector<Cell>& cells);
    static std::vector<Cell> DecodeCells(const std::vector<std::uint8_t>& bytes);
};
