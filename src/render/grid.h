#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

// Number of grid levels start-up builds; level 0 is the finest.
inline constexpr int GridLevelCount = 7;
// The coarsest level: the highest an object's lod, and its sum with the grid bias, may reach.
inline constexpr int CoarsestGridLevel = GridLevelCount - 1;

// Cells per side for which every vertex index of a grid fits 16 bits.
inline constexpr int MaxGridCells = 255;

// The flat unit-square grid every mesh is drawn from, as four-point patches.
struct GridGeometry {
    // (N + 1)² vertices of x, y, z; vertex (row i, column j) is at index i·(N + 1) + j and
    // holds (j·s, i·s, s): z carries the cell size to the shaders.
    std::vector<float> positions;
    // N·N patches in row-major cell order, each v, v + 1, v + N + 2, v + N + 1 for the cell
    // whose first corner is v: counter-clockwise with x right and y up.
    std::vector<std::uint16_t> indices;
};

// Builds the grid of `cellsPerSide` (1 to MaxGridCells) cells of size `cellSize`.
// Throws Error for a cell count outside that range.
GridGeometry buildGridGeometry(int cellsPerSide, float cellSize);

// Cells per side of grid level `level` (0 to GridLevelCount - 1): 64 / (level + 1), that is
// 64, 32, 21, 16, 12, 10, 9. Throws Error for any other level.
int gridCellsForLevel(int level);

// The cell size start-up gives a grid of `cellsPerSide` cells: 1 / N as a 32-bit float.
// Throws Error for the cell counts buildGridGeometry refuses.
float gridCellSize(int cellsPerSide);

} // namespace vantorel
