#pragma once
// The maze model of the Maze game: an empty square grid of cells, a perfect maze carved into it by a
// randomised depth-first walk (exactly one route between any two cells), the layout of the grid on a
// drawing area and its walls, the solution path from the starting corner to the opposite corner (a
// left-hand wall follower that erases its loops), the checkpoint pictures along that path, and flipping
// or mirroring the grid. Pure code on the caller's picture; the Maze controller embeds one.
//
// Cells are numbered row by row from the top left: cell = row x columns + column. Starting corners:
// 0 top left, 1 top right, 2 bottom left, 3 bottom right; the goal is the opposite corner. Navigation
// (path, checkpoints) goes by a cell's position in the list; a flip or mirror moves the records with their
// own index fields, so those no longer match their positions.
//
// Random numbers come from the process-wide source (port::random) in a fixed order: one draw for the
// start cell, then per carving step random(4) again and again until it names a free neighbour. The same
// source state gives the same maze; the caller seeds it.
#include "data/CQelMaze.h"

#include <QImage>

#include <memory>
#include <vector>

class CQelMazeCtrl {
public:
    // The drawing area of the game window and the pen of the walls.
    static constexpr int kDrawWidth = 887;
    static constexpr int kDrawHeight = 715;
    static constexpr int kWallPen = 3;
    // The border left inside a checkpoint's cell when it is painted over.
    static constexpr int kCheckpointMargin = 4;

    enum Heading { West = 0, East = 1, North = 2, South = 3 };

    CQelMazeCtrl();
    ~CQelMazeCtrl();
    CQelMazeCtrl(const CQelMazeCtrl&) = delete;
    CQelMazeCtrl& operator=(const CQelMazeCtrl&) = delete;

    CQelMaze* GetMaze() const { return m_maze.get(); }

    // A new maze record of n x n closed cells numbered 0..n*n-1 (n below 0 counts as 0); the path is
    // cleared. The model always owns its record: no maze from the database is ever handed to it.
    void CreateGrid(int n);
    // Carves a perfect maze into the current grid. Throws std::out_of_range when the record's cells do
    // not match its rows and columns.
    void Generate();

    // The picture every drawing goes to (not owned; null: nothing is drawn).
    void SetCanvas(QImage* canvas) { m_canvas = canvas; }
    QImage* GetCanvas() const { return m_canvas; }
    // Lays the grid out on width x height pixels at the picture's origin, paints it white and draws the
    // closed sides in black. Nothing happens before the first grid (no rows or columns).
    void Draw(int width, int height);

    // The solution path for the maze's starting corner (empty for a corner outside 0..3).
    void ComputePath();
    const std::vector<int>& GetPath() const { return m_path; }

    // The laid-out size of a column or row (valid after a drawing; throws std::out_of_range otherwise).
    int GetColumnWidth(int column) const { return m_columnWidths.at(std::size_t(column)); }
    int GetRowHeight(int row) const { return m_rowHeights.at(std::size_t(row)); }
    // The laid-out top-left corner of cell (list position) c.
    QPoint CellOrigin(int cell) const;
    // Size fields as the last drawing left them: the last column's width and the last row's height.
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }

    // Path entries 3, 7, 11, ... (every fourth, counting from 0): the cells that carry a checkpoint.
    // Checkpoint k stands at path entry 4k + 3.
    static std::size_t CheckpointEntry(int k) { return 4 * std::size_t(k) + 3; }
    static bool IsCheckpointEntry(std::size_t entry) { return entry % 4 == 3; }
    // Where a checkpoint picture of the given size stands in cell c: centred by the first column's width
    // and the first row's height, whatever the cell's own size.
    QPoint CheckpointPosition(int cell, QSize picture) const;
    // Draws images[index] in every checkpoint cell of the path (an index outside the list draws nothing).
    void DrawCheckpoints(const std::vector<QImage>& images, int index);
    // Paints the checkpoint cells white inside a 4-pixel border (sized by the last column and row).
    void ClearCheckpoints();

    // Flips the grid upside down (true) or mirrors it left to right (false); the path is left as it was.
    void FlipMirror(bool flip);

private:
    int m_cellHeight = 0;
    int m_cellWidth = 0;
    std::vector<Cell> m_stack;
    QImage* m_canvas = nullptr;
    std::vector<int> m_path;
    std::unique_ptr<CQelMaze> m_maze;
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowHeights;
};
