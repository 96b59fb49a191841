#include "error.h"
#include "render/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vantorel;

namespace {

struct Point {
    float x, y, z;
};

Point vertexAt(const GridGeometry& grid, std::size_t index) {
    return {grid.positions[3 * index], grid.positions[3 * index + 1], grid.positions[3 * index + 2]};
}

} // namespace

TEST(GridTest, OneCellIsASingleCounterClockwisePatch) {
    const GridGeometry grid = buildGridGeometry(1, 1.0f);
    EXPECT_EQ(grid.positions, (std::vector<float>{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(grid.indices, (std::vector<std::uint16_t>{0, 1, 3, 2}));
}

TEST(GridTest, TwoCellsWalkRowsThenColumns) {
    const GridGeometry grid = buildGridGeometry(2, 0.5f);
    EXPECT_EQ(grid.positions, (std::vector<float>{0, 0,    0.5f, 0.5f, 0,    0.5f, 1, 0,    0.5f, //
                                                  0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, //
                                                  0, 1,    0.5f, 0.5f, 1,    0.5f, 1, 1,    0.5f}));
    EXPECT_EQ(grid.indices, (std::vector<std::uint16_t>{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7}));
}

TEST(GridTest, LevelsHaveTheStartupSizes) {
    struct Level {
        int cells;
        std::size_t vertices, indices, vertexBytes, indexBytes;
    };
    const std::array<Level, GridLevelCount> levels{{{64, 4225, 16384, 50700, 32768},
                                                     {32, 1089, 4096, 13068, 8192},
                                                     {21, 484, 1764, 5808, 3528},
                                                     {16, 289, 1024, 3468, 2048},
                                                     {12, 169, 576, 2028, 1152},
                                                     {10, 121, 400, 1452, 800},
                                                     {9, 100, 324, 1200, 648}}};
    for (int level = 0; level < GridLevelCount; ++level) {
        const Level& expected = levels[static_cast<std::size_t>(level)];
        const int cells = gridCellsForLevel(level);
        ASSERT_EQ(cells, expected.cells) << "level " << level;
        const float cellSize = gridCellSize(cells);
        EXPECT_EQ(cellSize, 1.0f / static_cast<float>(expected.cells));

        const GridGeometry grid = buildGridGeometry(cells, cellSize);
        EXPECT_EQ(grid.positions.size() / 3, expected.vertices) << "level " << level;
        EXPECT_EQ(grid.positions.size() * sizeof(float), expected.vertexBytes) << "level " << level;
        EXPECT_EQ(grid.indices.size(), expected.indices) << "level " << level;
        EXPECT_EQ(grid.indices.size() * sizeof(std::uint16_t), expected.indexBytes) << "level " << level;
        EXPECT_EQ(*std::max_element(grid.indices.begin(), grid.indices.end()), expected.vertices - 1)
            << "level " << level;

        const Point last = vertexAt(grid, expected.vertices - 1);
        const float far = static_cast<float>(cells) * cellSize;
        EXPECT_EQ(last.x, far);
        EXPECT_EQ(last.y, far);
        EXPECT_EQ(last.z, cellSize);
    }
    const Point corner = vertexAt(buildGridGeometry(64, gridCellSize(64)), 4224);
    EXPECT_EQ(corner.x, 1.0f);
    EXPECT_EQ(corner.y, 1.0f);
    EXPECT_EQ(corner.z, 1.0f / 64.0f);
}

TEST(GridTest, EveryPatchCoversItsCellCounterClockwiseInRowMajorOrder) {
    for (int level = 0; level < GridLevelCount; ++level) {
        const int cells = gridCellsForLevel(level);
        const float s = gridCellSize(cells);
        const GridGeometry grid = buildGridGeometry(cells, s);
        const auto n = static_cast<std::size_t>(cells);
        ASSERT_EQ(grid.indices.size(), n * n * 4);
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
                    ASSERT_EQ(index, corners[k][1] * (n + 1) + corners[k][0])
                        << "level " << level << " cell " << i << "," << j << " corner " << k;
                    p[k] = vertexAt(grid, index);
                    ASSERT_EQ(p[k].x, static_cast<float>(corners[k][0]) * s);
                    ASSERT_EQ(p[k].y, static_cast<float>(corners[k][1]) * s);
                }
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
    ASSERT_EQ(grid.positions.size(), 65536u * 3);
    ASSERT_EQ(grid.indices.size(), 255u * 255u * 4);
    const std::vector<std::uint16_t> lastPatch(grid.indices.end() - 4, grid.indices.end());
    EXPECT_EQ(lastPatch, (std::vector<std::uint16_t>{65278, 65279, 65535, 65534}));
}

TEST(GridTest, OutOfRangeSizesAndLevelsAreRefused) {
    EXPECT_THROW(buildGridGeometry(0, 1.0f), Error);
    EXPECT_THROW(buildGridGeometry(-3, 1.0f), Error);
    EXPECT_THROW(buildGridGeometry(MaxGridCells + 1, 1.0f), Error);
    EXPECT_THROW(gridCellSize(0), Error);
    EXPECT_THROW(gridCellsForLevel(-1), Error);
    EXPECT_THROW(gridCellsForLevel(GridLevelCount), Error);
    try {
        buildGridGeometry(256, 1.0f);
        FAIL() << "256 cells per side accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(), "Grid cells per side out of range: 256");
    }
}
