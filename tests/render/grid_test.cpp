/*
 * Checks the grid of quad patches that buildGridGeometry builds. Vertices are packed as x, y, z
 * floats, row by row, over (n+1)×(n+1) points, and each cell gets four 16-bit indices in row-major
 * cell order. Worked cases for one and two cells pin the exact arrays. A sweep over every level
 * checks each patch's corners, its winding and its z value, and the largest grid shows the indices
 * reach 65535 without wrapping. Sizes and levels out of range must throw Error.
 */
#include "error.h"
#include "render/grid.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using vantorel::test::errorText;

using namespace vantorel;

namespace {

struct Point {
    float x, y, z;
};

// A vertex index maps to three consecutive floats, so index 2 reads positions[6], [7] and [8].
Point vertexAt(const GridGeometry& grid, std::size_t index) {
    return {grid.positions[3 * index], grid.positions[3 * index + 1], grid.positions[3 * index + 2]};
}

} // namespace

TEST(GridTest, OneCellIsASingleCounterClockwisePatch) {
    const GridGeometry grid = buildGridGeometry(1, 1.0f);
    EXPECT_EQ(grid.positions, (std::vector<float>{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    // One cell has corners (0,0), (1,0), (1,1) and (0,1). With two vertices per row, the last two
    // are vertices 3 and 2, giving 0, 1, 3, 2. Every z equals the cell size, here 1.
    EXPECT_EQ(grid.indices, (std::vector<std::uint16_t>{0, 1, 3, 2}));
}

TEST(GridTest, TwoCellsWalkRowsThenColumns) {
    const GridGeometry grid = buildGridGeometry(2, 0.5f);
    EXPECT_EQ(grid.positions, (std::vector<float>{0, 0,    0.5f, 0.5f, 0,    0.5f, 1, 0,    0.5f, //
                                                  0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, //
                                                  0, 1,    0.5f, 0.5f, 1,    0.5f, 1, 1,    0.5f}));
    // With three vertices per row, the cell in row 1, column 0 is 3, 4, 7, 6. These are corners
    // (0,1), (1,1), (1,2) and (0,2), each numbered row·3 + column.
    EXPECT_EQ(grid.indices, (std::vector<std::uint16_t>{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7}));
}

// Every level covers the same unit square, so an object keeps its size whatever its level; each
// level is coarser than the one before.
TEST(GridTest, LevelsGetCoarserOverTheSameSquare) {
    // Starts above any possible count, so level 0 passes the strictly decreasing check.
    int previousCells = MaxGridCells + 1;
    for (int level = 0; level < GridLevelCount; ++level) {
        const int cells = gridCellsForLevel(level);
        EXPECT_LT(cells, previousCells) << "level " << level;
        previousCells = cells;
        const GridGeometry grid = buildGridGeometry(cells, gridCellSize(cells));
        // The last vertex sits at cells × gridCellSize(cells) on both axes, and that product must
        // come to 1 within 1e-6.
        const Point last = vertexAt(grid, grid.positions.size() / 3 - 1);
        EXPECT_NEAR(last.x, 1.0f, 1e-6f) << "level " << level;
        EXPECT_NEAR(last.y, 1.0f, 1e-6f) << "level " << level;
    }
}

TEST(GridTest, EveryPatchCoversItsCellCounterClockwiseInRowMajorOrder) {
    for (int level = 0; level < GridLevelCount; ++level) {
        const int cells = gridCellsForLevel(level);
        const float s = gridCellSize(cells);
        const GridGeometry grid = buildGridGeometry(cells, s);
        const auto n = static_cast<std::size_t>(cells);
        ASSERT_EQ(grid.indices.size(), n * n * 4);
        // Every third float from index 2 is a z value, and each must equal the cell size exactly.
        for (std::size_t z = 2; z < grid.positions.size(); z += 3) {
            ASSERT_EQ(grid.positions[z], s) << "level " << level;
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t patch = 4 * (i * n + j);
                const std::array<std::array<std::size_t, 2>, 4> corners{
                    {{j, i}, {j + 1, i}, {j + 1, i + 1}, {j, i + 1}}};
                std::array<Point, 4> p{};
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t index = grid.indices[patch + k];
                    // Corner (column, row) is vertex row·(n+1) + column; for n = 2, corner (2,1)
                    // is vertex 5.
                    ASSERT_EQ(index, corners[k][1] * (n + 1) + corners[k][0])
                        << "level " << level << " cell " << i << "," << j << " corner " << k;
                    p[k] = vertexAt(grid, index);
                    ASSERT_EQ(p[k].x, static_cast<float>(corners[k][0]) * s);
                    ASSERT_EQ(p[k].y, static_cast<float>(corners[k][1]) * s);
                }
                // Shoelace sum over the four corners in index order; a positive result means
                // counterclockwise in the x-y plane. For the unit cell the terms are 0, 1, 1, 0,
                // giving 2.
                float twiceArea = 0.0f;
                for (std::size_t k = 0; k < 4; ++k) {
                    const Point& a = p[k];
                    const Point& b = p[(k + 1) % 4];
                    twiceArea += a.x * b.y - b.x * a.y;
                }
                ASSERT_GT(twiceArea, 0.0f) << "level " << level << " cell " << i << "," << j;
            }
        }
    }
}

TEST(GridTest, LargestGridUsesEvery16BitIndexWithoutWrapping) {
    const GridGeometry grid = buildGridGeometry(MaxGridCells, gridCellSize(MaxGridCells));
    // 255 cells per side gives 256 × 256 = 65536 vertices, which is exactly the range a 16-bit
    // index can address.
    ASSERT_EQ(grid.positions.size(), 65536u * 3);
    ASSERT_EQ(grid.indices.size(), 255u * 255u * 4);
    const std::vector<std::uint16_t> lastPatch(grid.indices.end() - 4, grid.indices.end());
    // The last cell is row 254, column 254. Its indices are 254·256 + 254 = 65278, then 65279,
    // then 65535 for vertex (255,255), then 65534.
    EXPECT_EQ(lastPatch, (std::vector<std::uint16_t>{65278, 65279, 65535, 65534}));
}

TEST(GridTest, OutOfRangeSizesAndLevelsAreRefused) {
    EXPECT_THROW(buildGridGeometry(0, 1.0f), Error);
    EXPECT_THROW(buildGridGeometry(-3, 1.0f), Error);
    EXPECT_THROW(buildGridGeometry(MaxGridCells + 1, 1.0f), Error);
    EXPECT_THROW(gridCellSize(0), Error);
    EXPECT_THROW(gridCellsForLevel(-1), Error);
    EXPECT_THROW(gridCellsForLevel(GridLevelCount), Error);
    // The message carries the refused value.
    EXPECT_EQ(errorText([&] { buildGridGeometry(256, 1.0f); }), "Grid cells per side out of range: 256");
}
