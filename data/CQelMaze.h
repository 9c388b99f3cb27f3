#pragma once
// One maze: one row of the BalanceMazes table. The maze generator and the Maze game build and draw it.
#include <QString>

#include <cstdint>
#include <vector>

// One maze cell; its 8 bytes are also the element of the mazes table's blob. A non-zero flag means the
// wall on that side is open (a passage).
struct Cell {
    std::int32_t index = 0;  // position in row-major order
    std::uint8_t west = 0;
    std::uint8_t east = 0;
    std::uint8_t north = 0;
    std::uint8_t south = 0;

    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8, "a maze cell is 8 bytes in the stored blob");

class CQelMaze {
public:
    CQelMaze() = default;
    CQelMaze(const CQelMaze&) = default;
    CQelMaze& operator=(const CQelMaze&) = default;
    ~CQelMaze() = default;

    int GetID() const { return m_id; }
    QString GetName() const { return m_name; }
    double GetCreated() const { return m_created; }
    QString GetInfo() const { return m_info; }
    QString GetCreator() const { return m_creator; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetStartingCorner() const { return m_startingCorner; }
    const std::vector<Cell>& GetData() const { return m_data; }
    std::vector<Cell>& GetData() { return m_data; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetName(const QString& name) { m_name = name; return true; }
    bool SetCreated(double created) { m_created = created; return true; }
    bool SetInfo(const QString& info) { m_info = info; return true; }
    bool SetCreator(const QString& creator) { m_creator = creator; return true; }
    bool SetRows(int rows) { m_rows = rows; return true; }
    bool SetColumns(int columns) { m_columns = columns; return true; }
    bool SetStartingCorner(int corner) { m_startingCorner = corner; return true; }
    bool SetData(const std::vector<Cell>& cells) { m_data = cells; return true; }

private:
    int m_id = -1;
    QString m_name;
    double m_created = 0.0;
    QString m_info;
    QString m_creator;
    int m_rows = 0;
    int m_columns = 0;
    int m_startingCorner = 0;
    std::vector<Cell> m_data;
};
