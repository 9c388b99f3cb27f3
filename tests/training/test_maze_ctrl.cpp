// The maze model: grids, the depth-first carve (its draw order and, over many seeds, that every maze of
// both sizes is perfect), the layout and the drawn walls, the solution path against a breadth-first
// search, checkpoints, flip and mirror, and the walks that must end on grids no carve produces.
#include "tests/support/ScriptedRandom.h"

#include "port/Canvas.h"
#include "port/Random.h"
#include "training/CQelMazeCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>

using namespace testsupport;

namespace {

// Open passage between the cells at list positions a and b (neighbours), by the flags of both sides.
bool passage(const CQelMaze& maze, int a, int b)
{
    const auto& cells = maze.GetData();
    const int n = maze.GetColumns();
    const Cell& ca = cells.at(std::size_t(a));
    const Cell& cb = cells.at(std::size_t(b));
    if (b == a + 1 && a % n != n - 1)
        return ca.east && cb.west;
    if (b == a - 1 && a % n != 0)
        return ca.west && cb.east;
    if (b == a + n)
        return ca.south && cb.north;
    if (b == a - n)
        return ca.north && cb.south;
    return false;
}

std::vector<int> neighbours(const CQelMaze& maze, int c)
{
    const int n = maze.GetColumns(), total = int(maze.GetData().size());
    std::vector<int> out;
    for (int d : {c - n, c + n, (c % n) ? c - 1 : -1, (c % n != n - 1) ? c + 1 : -1})
        if (d >= 0 && d < total && passage(maze, c, d))
            out.push_back(d);
    return out;
}

// The one route from `from` to `to` by breadth-first search (empty when there is none).
std::vector<int> route(const CQelMaze& maze, int from, int to)
{
    std::vector<int> parent(maze.GetData().size(), -2);
    std::deque<int> queue{from};
    parent[std::size_t(from)] = -1;
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        for (int d : neighbours(maze, c))
            if (parent[std::size_t(d)] == -2) {
                parent[std::size_t(d)] = c;
                queue.push_back(d);
            }
    }
    if (parent[std::size_t(to)] == -2)
        return {};
    std::vector<int> r;
    for (int c = to; c != -1; c = parent[std::size_t(c)])
        r.push_back(c);
    std::reverse(r.begin(), r.end());
    return r;
}

int openedWalls(const CQelMaze& maze)
{
    int flags = 0;
    for (const Cell& c : maze.GetData())
        flags += c.west + c.east + c.north + c.south;
    return flags / 2;
}

QImage whitePicture(int w = 888, int h = 716)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Builds an n x n grid with the given passages (pairs of neighbouring positions).
void carve(CQelMazeCtrl& model, int n, const std::vector<std::pair<int, int>>& passages)
{
    model.CreateGrid(n);
    std::vector<Cell> cells = model.GetMaze()->GetData();
    for (auto [a, b] : passages) {
        if (a > b)
            std::swap(a, b);
        if (b == a + 1) {
            cells[std::size_t(a)].east = 1;
            cells[std::size_t(b)].west = 1;
        } else {
            cells[std::size_t(a)].south = 1;
            cells[std::size_t(b)].north = 1;
        }
    }
    model.GetMaze()->SetData(cells);
}

constexpr int kSeeds = 150;

} // namespace

TEST(MazeGrid, NewGridsAreClosedAndNumbered)
{
    for (int n : {10, 15, 3, 1, 0}) {
        SCOPED_TRACE(n);
        CQelMazeCtrl model;
        model.CreateGrid(n);
        const CQelMaze& maze = *model.GetMaze();
        EXPECT_EQ(maze.GetRows(), n);
        EXPECT_EQ(maze.GetColumns(), n);
        EXPECT_EQ(maze.GetID(), -1);
        ASSERT_EQ(maze.GetData().size(), std::size_t(n * n));
        for (std::size_t i = 0; i < maze.GetData().size(); ++i) {
            EXPECT_EQ(maze.GetData()[i], (Cell{std::int32_t(i), 0, 0, 0, 0}));
        }
        EXPECT_TRUE(model.GetPath().empty());
    }
}

TEST(MazeGenerate, DrawsTheStartCellThenFourWaysUntilAFreeNeighbour)
{
    // 2 x 2: start cell 0; draws 1 (north: none) and 3 (west: none) miss, 0 opens south to 2; from 2 only
    // east is free (2); from 3 only north (1).
    ScriptedRandom random({0, 1, 3, 0, 2, 1});
    ScopedRandomSource use(random);
    CQelMazeCtrl model;
    model.CreateGrid(2);
    model.Generate();
    EXPECT_EQ(random.requests, (std::vector<int>{4, 4, 4, 4, 4, 4}));
    const std::vector<Cell> want = {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {2, 0, 1, 1, 0}, {3, 1, 0, 1, 0}};
    EXPECT_EQ(model.GetMaze()->GetData(), want);
}

TEST(MazeGenerate, OneByOneStaysClosedAfterItsStartDraw)
{
    ScriptedRandom random({0});
    ScopedRandomSource use(random);
    CQelMazeCtrl model;
    model.CreateGrid(1);
    model.Generate();
    EXPECT_EQ(random.requests, (std::vector<int>{1}));
    EXPECT_EQ(model.GetMaze()->GetData(), (std::vector<Cell>{{0, 0, 0, 0, 0}}));
}

TEST(MazeGenerate, CellsThatDoNotMatchTheGridAreRefused)
{
    CQelMazeCtrl model;
    model.CreateGrid(4);
    model.GetMaze()->SetData(std::vector<Cell>(5));
    EXPECT_THROW(model.Generate(), std::out_of_range);
}

TEST(MazeGenerate, TheSameSeedGivesTheSameMaze)
{
    port::EngineRandom engine;
    ScopedRandomSource use(engine);
    for (int n : {10, 15}) {
        CQelMazeCtrl a, b;
        port::randomSeed(1234);
        a.CreateGrid(n);
        a.Generate();
        port::randomSeed(1234);
        b.CreateGrid(n);
        b.Generate();
        EXPECT_EQ(a.GetMaze()->GetData(), b.GetMaze()->GetData());
        port::randomSeed(1235);
        b.CreateGrid(n);
        b.Generate();
        EXPECT_NE(a.GetMaze()->GetData(), b.GetMaze()->GetData());
    }
}

TEST(MazeGenerate, EveryMazeOfBothSizesIsPerfect)
{
    port::EngineRandom engine;
    ScopedRandomSource use(engine);
    for (int n : {10, 15}) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            SCOPED_TRACE(testing::Message() << n << "x" << n << " seed " << seed);
            port::randomSeed(seed);
            CQelMazeCtrl model;
            model.CreateGrid(n);
            model.Generate();
            const CQelMaze& maze = *model.GetMaze();
            const auto& cells = maze.GetData();
            ASSERT_EQ(cells.size(), std::size_t(n * n));
            for (int c = 0; c < n * n; ++c) {
                const Cell& cell = cells[std::size_t(c)];
                ASSERT_EQ(cell.index, c);
                ASSERT_TRUE(cell.west || cell.east || cell.north || cell.south) << "cell " << c;
                // No border side open; the flags of neighbours agree.
                ASSERT_FALSE(c % n == 0 && cell.west);
                ASSERT_FALSE(c % n == n - 1 && cell.east);
                ASSERT_FALSE(c < n && cell.north);
                ASSERT_FALSE(c >= n * n - n && cell.south);
                if (c % n != n - 1) {
                    ASSERT_EQ(cell.east, cells[std::size_t(c + 1)].west);
                }
                if (c < n * n - n) {
                    ASSERT_EQ(cell.south, cells[std::size_t(c + n)].north);
                }
            }
            // Connected with n*n - 1 passages: a tree, so exactly one route between any two cells.
            ASSERT_EQ(openedWalls(maze), n * n - 1);
            std::vector<bool> seen(cells.size(), false);
            std::deque<int> queue{0};
            seen[0] = true;
            int reached = 1;
            while (!queue.empty()) {
                const int c = queue.front();
                queue.pop_front();
                for (int d : neighbours(maze, c))
                    if (!seen[std::size_t(d)]) {
                        seen[std::size_t(d)] = true;
                        ++reached;
                        queue.push_back(d);
                    }
            }
            ASSERT_EQ(reached, n * n);
        }
    }
}

TEST(MazeLayout, ColumnsAndRowsShareTheLeftoverPixelsAtTheEnd)
{
    struct Case {
        int n;
        std::vector<int> widths, heights;
    };
    const std::vector<int> w10{88, 88, 88, 89, 89, 89, 89, 89, 89, 89};
    const std::vector<int> h10{71, 71, 71, 71, 71, 72, 72, 72, 72, 72};
    std::vector<int> w15(13, 59), h15(5, 47);
    w15.insert(w15.end(), {60, 60});
    h15.insert(h15.end(), 10, 48);
    for (const Case& c : {Case{10, w10, h10}, Case{15, w15, h15}}) {
        SCOPED_TRACE(c.n);
        QImage picture = whitePicture();
        CQelMazeCtrl model;
        model.CreateGrid(c.n);
        model.SetCanvas(&picture);
        model.Draw(887, 715);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(model.GetColumnWidth(i), c.widths[std::size_t(i)]) << "column " << i;
            EXPECT_EQ(model.GetRowHeight(i), c.heights[std::size_t(i)]) << "row " << i;
        }
        EXPECT_EQ(std::accumulate(c.widths.begin(), c.widths.end(), 0), 887);
        EXPECT_EQ(model.CellWidth(), c.widths.back());
        EXPECT_EQ(model.CellHeight(), c.heights.back());
    }
    CQelMazeCtrl model;
    QImage picture = whitePicture();
    model.CreateGrid(10);
    model.SetCanvas(&picture);
    model.Draw(887, 715);
    EXPECT_EQ(model.CellOrigin(3), QPoint(264, 0));
    EXPECT_EQ(model.CellOrigin(9), QPoint(798, 0));
    EXPECT_EQ(model.CellOrigin(99), QPoint(798, 715 - 72));
}

TEST(MazeDraw, ClosedSidesAreBlackAndPassagesWhite)
{
    port::EngineRandom engine;
    ScopedRandomSource use(engine);
    for (int n : {10, 15}) {
        for (std::uint32_t seed : {3u, 77u}) {
            SCOPED_TRACE(testing::Message() << n << " seed " << seed);
            port::randomSeed(seed);
            QImage picture = whitePicture();
            picture.fill(Qt::red); // the drawing paints its own background
            CQelMazeCtrl model;
            model.CreateGrid(n);
            model.Generate();
            model.SetCanvas(&picture);
            model.Draw(887, 715);
            for (int c = 0; c < n * n; ++c) {
                const QPoint o = model.CellOrigin(c);
                const int w = model.GetColumnWidth(c % n), h = model.GetRowHeight(c / n);
                const Cell& cell = model.GetMaze()->GetData()[std::size_t(c)];
                // The middle of each side, on the line and one pixel to either side of it (pen width 3).
                for (int d : {-1, 0, 1}) {
                    ASSERT_EQ(port::canvasPixel(picture, o.x() + w / 2, o.y() + d) == port::kCanvasBlack, !cell.north);
                    ASSERT_EQ(port::canvasPixel(picture, o.x() + w / 2, o.y() + h + d) == port::kCanvasBlack, !cell.south);
                    ASSERT_EQ(port::canvasPixel(picture, o.x() + d, o.y() + h / 2) == port::kCanvasBlack, !cell.west);
                    ASSERT_EQ(port::canvasPixel(picture, o.x() + w + d, o.y() + h / 2) == port::kCanvasBlack, !cell.east);
                }
                // Two pixels in from a wall is open floor.
                ASSERT_EQ(port::canvasPixel(picture, o.x() + 2, o.y() + 2), port::kCanvasWhite);
            }
            // The area ends at 887 x 715: the border's outer pixel is the picture's last column and row.
            EXPECT_EQ(port::canvasPixel(picture, 887, 300), port::kCanvasBlack);
            EXPECT_EQ(port::canvasPixel(picture, 300, 715), port::kCanvasBlack);
        }
    }
}

TEST(MazeDraw, NothingIsDrawnBeforeTheFirstGridOrWithoutAPicture)
{
    QImage picture = whitePicture(40, 40);
    picture.fill(Qt::red);
    const QImage before = picture;
    CQelMazeCtrl model; // no grid yet: no rows or columns
    model.SetCanvas(&picture);
    model.Draw(887, 715);
    EXPECT_EQ(picture, before);
    EXPECT_THROW(model.GetColumnWidth(0), std::out_of_range);
    model.DrawCheckpoints({QImage(19, 19, QImage::Format_ARGB32)}, 0);
    model.ClearCheckpoints();
    EXPECT_EQ(picture, before);

    CQelMazeCtrl unpictured;
    unpictured.CreateGrid(10);
    unpictured.Draw(887, 715); // no picture set
    EXPECT_THROW(unpictured.GetColumnWidth(0), std::out_of_range);
}

TEST(MazePath, IsTheOneRouteFromEachCornerToTheOpposite)
{
    port::EngineRandom engine;
    ScopedRandomSource use(engine);
    for (int n : {10, 15}) {
        const int last = n * n - 1;
        const std::pair<int, int> corners[4] = {{0, last}, {n - 1, last - n + 1}, {last - n + 1, n - 1}, {last, 0}};
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            port::randomSeed(seed);
            CQelMazeCtrl model;
            model.CreateGrid(n);
            model.Generate();
            for (int corner = 0; corner < 4; ++corner) {
                SCOPED_TRACE(testing::Message() << n << " seed " << seed << " corner " << corner);
                model.GetMaze()->SetStartingCorner(corner);
                model.ComputePath();
                const auto& path = model.GetPath();
                ASSERT_FALSE(path.empty());
                EXPECT_EQ(path.front(), corners[corner].first);
                EXPECT_EQ(path.back(), corners[corner].second);
                for (std::size_t i = 1; i < path.size(); ++i)
                    ASSERT_TRUE(passage(*model.GetMaze(), path[i - 1], path[i])) << i;
                ASSERT_EQ(path, route(*model.GetMaze(), corners[corner].first, corners[corner].second));
            }
        }
    }
}

TEST(MazePath, ACornerOutsideTheFourGivesNoPath)
{
    CQelMazeCtrl model;
    model.CreateGrid(3);
    model.Generate();
    for (int corner : {-1, 4, 100}) {
        model.GetMaze()->SetStartingCorner(corner);
        model.ComputePath();
        EXPECT_TRUE(model.GetPath().empty()) << corner;
    }
}

TEST(MazePath, WalksThatCannotReachTheGoalEnd)
{
    struct Case {
        const char* what;
        int n;
        std::vector<std::pair<int, int>> passages;
        int corner;
        std::vector<int> path;
    };
    const Case cases[] = {
        // A failed carve leaves the closed grid: the start has no open side.
        {"closed grid", 10, {}, 0, {0}},
        {"closed grid, corner 3", 15, {}, 3, {224}},
        // Two cells open to each other only: the walk goes back and forth (erasing the loop each time)
        // until its step limit of 4 x 9 steps, which leaves it at the start.
        {"island", 3, {{0, 1}}, 0, {0}},
        {"island, corner 1", 3, {{2, 5}}, 1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQelMazeCtrl model;
        carve(model, c.n, c.passages);
        model.GetMaze()->SetStartingCorner(c.corner);
        model.ComputePath();
        EXPECT_EQ(model.GetPath(), c.path);
    }

    // An open border side (a record no carve makes) leads off the grid: the walk stops there.
    CQelMazeCtrl model;
    carve(model, 3, {});
    auto cells = model.GetMaze()->GetData();
    cells[0].north = 1;
    model.GetMaze()->SetData(cells);
    model.ComputePath();
    EXPECT_EQ(model.GetPath(), (std::vector<int>{0}));

    // Fewer cells than the rows say: the start lies beyond the list.
    model.GetMaze()->SetData(std::vector<Cell>(4));
    model.GetMaze()->SetStartingCorner(3);
    model.ComputePath();
    EXPECT_EQ(model.GetPath(), (std::vector<int>{8}));
}

TEST(MazeCheckpoints, StandInEveryFourthPathCellAndArePaintedOver)
{
    EXPECT_FALSE(CQelMazeCtrl::IsCheckpointEntry(0));
    EXPECT_FALSE(CQelMazeCtrl::IsCheckpointEntry(2));
    EXPECT_TRUE(CQelMazeCtrl::IsCheckpointEntry(3)); // a path of 4 cells: its last
    EXPECT_TRUE(CQelMazeCtrl::IsCheckpointEntry(7));

    // A 3 x 3 serpentine: 0 1 2 5 4 3 6 7 8; checkpoints at entries 3 (cell 5) and 7 (cell 7).
    CQelMazeCtrl model;
    carve(model, 3, {{0, 1}, {1, 2}, {2, 5}, {5, 4}, {4, 3}, {3, 6}, {6, 7}, {7, 8}});
    QImage picture = whitePicture();
    model.SetCanvas(&picture);
    model.Draw(887, 715);
    model.ComputePath();
    ASSERT_EQ(model.GetPath(), (std::vector<int>{0, 1, 2, 5, 4, 3, 6, 7, 8}));

    QImage red(19, 19, QImage::Format_ARGB32);
    red.fill(Qt::red);
    model.DrawCheckpoints({QImage(), red}, 1);
    // Columns 295 296 296, rows 238 238 239: each centred by the first column's and row's size.
    const QPoint at5 = model.CheckpointPosition(5, red.size());
    const QPoint at7 = model.CheckpointPosition(7, red.size());
    EXPECT_EQ(at5, QPoint(591 + 147 - 9, 238 + 119 - 9));
    EXPECT_EQ(at7, QPoint(295 + 147 - 9, 476 + 119 - 9));
    int redPixels = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            redPixels += port::canvasPixel(picture, x, y) == 0xFF0000u;
    EXPECT_EQ(redPixels, 2 * 19 * 19);
    EXPECT_EQ(port::canvasPixel(picture, at5.x(), at5.y()), 0xFF0000u);
    EXPECT_EQ(port::canvasPixel(picture, at7.x() + 18, at7.y() + 18), 0xFF0000u);

    // An index outside the list draws nothing.
    QImage copy = picture;
    model.DrawCheckpoints({red}, 3);
    EXPECT_EQ(picture, copy);

    // Painted over inside a 4-pixel border of the last column's and row's size; the walls stay.
    model.ClearCheckpoints();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_NE(port::canvasPixel(picture, x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(port::canvasPixel(picture, 886, 300), port::kCanvasBlack);
}

TEST(MazeFlipMirror, MovesCellsWithTheirIndexesAndTwiceGivesTheFirstMaze)
{
    port::EngineRandom engine;
    ScopedRandomSource use(engine);
    port::randomSeed(42);
    CQelMazeCtrl model;
    model.CreateGrid(10);
    model.Generate();
    const std::vector<Cell> first = model.GetMaze()->GetData();

    model.FlipMirror(true);
    const std::vector<Cell> flipped = model.GetMaze()->GetData();
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const Cell& was = first[std::size_t((9 - r) * 10 + c)];
            const Cell& now = flipped[std::size_t(r * 10 + c)];
            ASSERT_EQ(now, (Cell{was.index, was.west, was.east, was.south, was.north}));
        }
    model.FlipMirror(true);
    EXPECT_EQ(model.GetMaze()->GetData(), first);

    model.FlipMirror(false);
    const std::vector<Cell> mirrored = model.GetMaze()->GetData();
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const Cell& was = first[std::size_t(r * 10 + 9 - c)];
            ASSERT_EQ(mirrored[std::size_t(r * 10 + c)], (Cell{was.index, was.east, was.west, was.north, was.south}));
        }
    // Navigation goes by list position, so the turned maze still has its one route.
    for (int corner = 0; corner < 4; ++corner) {
        model.GetMaze()->SetStartingCorner(corner);
        model.ComputePath();
        const auto& path = model.GetPath();
        ASSERT_GE(path.size(), 19u);
        EXPECT_EQ(path, route(*model.GetMaze(), path.front(), path.back()));
    }
    model.FlipMirror(false);
    EXPECT_EQ(model.GetMaze()->GetData(), first);
}
