/*
 * Builds, carves, draws, solves and transforms the square maze record held by CQelMazeCtrl.
 * CreateGrid must come first: it makes the closed grid whose index fields equal the list
 * positions, and Generate relies on them when it backtracks. Draw fills the column and row sizes
 * that CellOrigin and the checkpoint calls read, so those calls draw nothing or throw before a
 * drawing. ComputePath walks the carved cells from the starting corner to the goal.
 * DrawCheckpoints and ClearCheckpoints paint every fourth cell of that path.
 */
#include "training/CQelMazeCtrl.h"

#include "port/Canvas.h"
#include "port/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

bool unvisited(const Cell& c)
{
    // Carving opens a side in both cells it links, so a cell with all four sides closed has never
    // been reached.
    return c.west == 0 && c.east == 0 && c.north == 0 && c.south == 0;
}

// remaining / (parts - i) for each part in turn: the leftover pixels go to the last parts.
std::vector<int> splitEvenly(int total, int parts)
{
    // Example: total 10 over 3 parts gives 10/3=3, 7/2=3, 4/1=4, which is 3,3,4. A negative part
    // count gives an empty list.
    std::vector<int> sizes(std::size_t(std::max(parts, 0)));
    int remaining = total;
    for (int i = 0; i < parts; ++i) {
        sizes[std::size_t(i)] = remaining / (parts - i);
        remaining -= sizes[std::size_t(i)];
    }
    return sizes;
}

int sumBefore(const std::vector<int>& sizes, int count)
{
    // A column's x or a row's y is the sum of the sizes before it; at() throws when count exceeds
    // the list.
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += sizes.at(std::size_t(i));
    return sum;
}

} // namespace

CQelMazeCtrl::CQelMazeCtrl() : m_maze(std::make_unique<CQelMaze>()) {}

CQelMazeCtrl::~CQelMazeCtrl() = default;

void CQelMazeCtrl::CreateGrid(int n)
{
    n = std::max(n, 0);
    auto maze = std::make_unique<CQelMaze>();
    maze->SetRows(n);
    maze->SetColumns(n);
    // Each cell's index is set to its position, which Generate's backtracking reads back.
    std::vector<Cell> cells(std::size_t(n) * std::size_t(n));
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i].index = std::int32_t(i);
    maze->SetData(cells);
    m_maze = std::move(maze);
    m_path.clear();
}

void CQelMazeCtrl::Generate()
{
    // Carving works on a copy that is written back only at the end, so a throw leaves the record
    // unchanged.
    std::vector<Cell> cells = m_maze->GetData();
    const int columns = m_maze->GetColumns();
    const int total = m_maze->GetRows() * columns;
    if (total < 0 || std::size_t(total) != cells.size())
        throw std::out_of_range("maze cells do not match its rows and columns");
    // The randomly drawn start cell counts as the first visited cell.
    int visited = 1;
    m_stack.clear();

    int current = port::random(total);
    while (visited < total) {
        // The four option slots: south, north, east, west; -1 when there is no unvisited neighbour.
        std::array<int, 4> options{-1, -1, -1, -1};
        if (current + columns < total && unvisited(cells.at(std::size_t(current + columns))))
            options[0] = current + columns;
        if (current - columns >= 0 && unvisited(cells.at(std::size_t(current - columns))))
            options[1] = current - columns;
        // The modulo tests stop east and west steps from wrapping onto the next or previous row.
        if ((current + 1) % columns != 0 && unvisited(cells.at(std::size_t(current + 1))))
            options[2] = current + 1;
        if (current % columns != 0 && unvisited(cells.at(std::size_t(current - 1))))
            options[3] = current - 1;

        if (std::any_of(options.begin(), options.end(), [](int o) { return o >= 0; })) {
            // Draws are repeated until they hit a filled slot; at least one exists, as checked
            // above.
            int slot = port::random(4);
            while (options.at(std::size_t(slot)) < 0)
                slot = port::random(4);
            Cell& here = cells.at(std::size_t(current));
            Cell& next = cells.at(std::size_t(options[std::size_t(slot)]));
            switch (slot) {
            case 0: here.south = 1; next.north = 1; break;
            case 1: here.north = 1; next.south = 1; break;
            case 2: here.east = 1; next.west = 1; break;
            default: here.west = 1; next.east = 1; break;
            }
            // The stack keeps a copy of the cell, but backtracking reads only its index.
            m_stack.push_back(here);
            current = options[std::size_t(slot)];
            ++visited;
        } else {
            if (m_stack.empty())
                throw std::out_of_range("maze carving ran out of cells to go back to");
            current = m_stack.back().index;
            m_stack.pop_back();
        }
    }
    m_maze->SetData(cells);
}

void CQelMazeCtrl::Draw(int width, int height)
{
    const int rows = m_maze->GetRows();
    const int columns = m_maze->GetColumns();
    // Before the first grid there is nothing to lay out (and nothing to divide by).
    if (!m_canvas || rows <= 0 || columns <= 0)
        return;
    // These first values are overwritten inside the loop, so after drawing they hold the last
    // column's width and the last row's height.
    m_cellWidth = width / columns;
    m_cellHeight = height / rows;
    port::canvasFill(*m_canvas, 0, 0, width, height, Qt::white);
    m_columnWidths = splitEvenly(width, columns);
    m_rowHeights = splitEvenly(height, rows);

    const std::vector<Cell>& cells = m_maze->GetData();
    // The loop stops at the shorter of the grid and the record, so a record with fewer cells than
    // the grid is not read past its end.
    const std::size_t count = std::min(std::size_t(rows) * std::size_t(columns), cells.size());
    auto line = [&](int x0, int y0, int x1, int y1) { port::canvasLine(*m_canvas, x0, y0, x1, y1, kWallPen, Qt::black); };
    for (std::size_t i = 0; i < count; ++i) {
        const int column = int(i) % columns, row = int(i) / columns;
        const int w = m_columnWidths[std::size_t(column)];
        const int h = m_rowHeights[std::size_t(row)];
        m_cellWidth = w;
        m_cellHeight = h;
        const int x = sumBefore(m_columnWidths, column);
        const int y = sumBefore(m_rowHeights, row);
        const Cell& c = cells[i];
        // Every cell draws all of its closed sides, so a wall shared by two cells is drawn twice
        // on the same pixels.
        if (!c.north)
            line(x, y, x + w, y);
        if (!c.south)
            line(x, y + h, x + w, y + h);
        if (!c.west)
            line(x, y, x, y + h);
        if (!c.east)
            line(x + w, y, x + w, y + h);
    }
}

void CQelMazeCtrl::ComputePath()
{
    m_path.clear();
    const int n = m_maze->GetRows();
    const int columns = m_maze->GetColumns();
    int start = 0, goal = 0;
    Heading heading = East;
    switch (m_maze->GetStartingCorner()) {
    // The corners use n for both rows and columns, so they hold only for a square grid.
    case 0: start = 0; goal = n * n - 1; heading = East; break;
    case 1: start = n - 1; goal = n * n - n; heading = South; break;
    case 2: start = n * n - n; goal = n - 1; heading = North; break;
    case 3: start = n * n - 1; goal = 0; heading = West; break;
    default: return;
    }

    const std::vector<Cell>& cells = m_maze->GetData();
    const auto inside = [&](int c) { return c >= 0 && std::size_t(c) < cells.size(); };
    // A generated maze leads to the goal in fewer steps than this; a closed or broken grid never does.
    const long stepLimit = 4L * n * n;
    long steps = 0;
    int current = start;
    m_path.push_back(start);
    while (current != goal) {
        if (!inside(current) || ++steps > stepLimit)
            return;
        const Cell& c = cells[std::size_t(current)];
        bool stepped = false;
        // Left-hand rule: from the current heading, turn left if that side is open, else go
        // straight, else turn right and try again. For example, heading East with only west open:
        // South, then West, then step west, which turns around in a dead end.
        for (int turns = 0; turns < 4 && !stepped; ++turns) {
            switch (heading) {
            case West:
                if (c.south) { heading = South; stepped = true; }
                else if (c.west) stepped = true;
                else heading = North;
                break;
            case East:
                if (c.north) { heading = North; stepped = true; }
                else if (c.east) stepped = true;
                else heading = South;
                break;
            case North:
                if (c.west) { heading = West; stepped = true; }
                else if (c.north) stepped = true;
                else heading = East;
                break;
            case South:
                if (c.east) { heading = East; stepped = true; }
                else if (c.south) stepped = true;
                else heading = West;
                break;
            }
        }
        if (!stepped)
            return; // a cell without an open side: no way on
        switch (heading) {
        case West: current -= 1; break;
        case East: current += 1; break;
        case North: current -= columns; break;
        case South: current += columns; break;
        }
        if (!inside(current))
            return; // an open border side leads off the grid
        // Returning to a cell already on the path cuts everything after its first occurrence, so
        // loops and dead ends drop out and the path stays a simple route.
        const auto seen = std::find(m_path.begin(), m_path.end(), current);
        m_path.erase(seen, m_path.end());
        m_path.push_back(current);
    }
}

QPoint CQelMazeCtrl::CellOrigin(int cell) const
{
    const int columns = m_maze->GetColumns();
    // A cell beyond the grid also throws, through at() inside sumBefore.
    if (columns <= 0 || cell < 0)
        throw std::out_of_range("maze cell outside the grid");
    return {sumBefore(m_columnWidths, cell % columns), sumBefore(m_rowHeights, cell / columns)};
}

QPoint CQelMazeCtrl::CheckpointPosition(int cell, QSize picture) const
{
    return CellOrigin(cell) + QPoint(GetColumnWidth(0) / 2 - picture.width() / 2,
                                     GetRowHeight(0) / 2 - picture.height() / 2);
}

void CQelMazeCtrl::DrawCheckpoints(const std::vector<QImage>& images, int index)
{
    if (!m_canvas || m_columnWidths.empty() || index < 0 || std::size_t(index) >= images.size())
        return;
    const QImage& image = images[std::size_t(index)];
    // A 10-entry path has entries 3 and 7, so two checkpoints.
    for (int k = 0; CheckpointEntry(k) < m_path.size(); ++k) {
        const QPoint at = CheckpointPosition(m_path[CheckpointEntry(k)], image.size());
        port::canvasDraw(*m_canvas, at.x(), at.y(), image);
    }
}

void CQelMazeCtrl::ClearCheckpoints()
{
    if (!m_canvas || m_columnWidths.empty())
        return;
    for (int k = 0; CheckpointEntry(k) < m_path.size(); ++k) {
        const QPoint p = CellOrigin(m_path[CheckpointEntry(k)]);
        // For a 50 x 40 cell at (0,0) this fills from (4,4) to (46,36).
        port::canvasFill(*m_canvas, p.x() + kCheckpointMargin, p.y() + kCheckpointMargin,
                         p.x() + m_cellWidth - kCheckpointMargin, p.y() + m_cellHeight - kCheckpointMargin, Qt::white);
    }
}

void CQelMazeCtrl::FlipMirror(bool flip)
{
    const std::vector<Cell>& cells = m_maze->GetData();
    // The side length comes from the cell count, not the rows and columns fields.
    const int n = int(std::sqrt(double(cells.size())));
    std::vector<Cell> turned;
    turned.reserve(std::size_t(n) * std::size_t(n));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Example n=3, flip: new position 0 takes old cell 6 (bottom left), with north and
            // south swapped; a mirror takes old cell 2 with west and east swapped.
            Cell cell = flip ? cells.at(std::size_t((n - 1 - r) * n + c)) : cells.at(std::size_t(r * n + n - 1 - c));
            if (flip)
                std::swap(cell.north, cell.south);
            else
                std::swap(cell.west, cell.east);
            turned.push_back(cell);
        }
    }
    m_maze->SetData(turned);
}
