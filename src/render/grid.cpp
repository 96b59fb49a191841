/*
 * Builds the flat patch grid that meshes are drawn from, and gives each grid level's cell count
 * and cell size. Cell counts whose vertex indices would not fit 16 bits are refused.
 */
#include "render/grid.h"

#include "error.h"

#include <cstddef>
#include <string>

namespace vantorel {
namespace {

// At the limit of 255 cells, 256 × 256 = 65536 vertices, so the highest index, 65535, still fits
// 16 bits.
void checkCellCount(int cellsPerSide) {
    if (cellsPerSide < 1 || cellsPerSide > MaxGridCells) {
        throw Error("Grid cells per side out of range: " + std::to_string(cellsPerSide));
    }
}

} // namespace

GridGeometry buildGridGeometry(int cellsPerSide, float cellSize) {
    checkCellCount(cellsPerSide);
    const std::size_t n = static_cast<std::size_t>(cellsPerSide);
    const std::size_t rowVertices = n + 1;

    GridGeometry grid;
    grid.positions.reserve(rowVertices * rowVertices * 3);
    grid.indices.reserve(n * n * 4);
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= n; ++j) {
            grid.positions.push_back(static_cast<float>(j) * cellSize);
            grid.positions.push_back(static_cast<float>(i) * cellSize);
            grid.positions.push_back(cellSize);
            if (i < n && j < n) {
                // With N = 2 (rowVertices 3), the cell at row 1, column 0 has v = 3 and gives the
                // patch 3, 4, 7, 6.
                const std::size_t v = i * rowVertices + j;
                grid.indices.push_back(static_cast<std::uint16_t>(v));
                grid.indices.push_back(static_cast<std::uint16_t>(v + 1));
                grid.indices.push_back(static_cast<std::uint16_t>(v + rowVertices + 1));
                grid.indices.push_back(static_cast<std::uint16_t>(v + rowVertices));
            }
        }
    }
    return grid;
}

int gridCellsForLevel(int level) {
    if (level < 0 || level >= GridLevelCount) {
        throw Error("Grid level out of range: " + std::to_string(level));
    }
    // Integer division: level 2 gives 64 / 3 = 21.
    return 64 / (level + 1);
}

float gridCellSize(int cellsPerSide) {
    checkCellCount(cellsPerSide);
    return 1.0f / static_cast<float>(cellsPerSide);
}

} // namespace vantorel
