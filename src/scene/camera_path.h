#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorel {

struct DataFile;

inline constexpr int CameraChannels = 7;

// One row: its first seven values (the rest of a longer row is never used), zero beyond the row.
struct PathKey {
    float time;
    std::array<float, CameraChannels> values;
};

// Rows of channel values keyed by row index; seven channels in camera order when recorded
// (position x y z, pitch yaw roll, fov). `channelCount` is the width of every row, which may be
// more than the values kept.
struct CameraPath {
    std::int32_t channelCount = 0;
    std::vector<PathKey> keys;
};

// Most rows a camera path file may hold: about 24 hours at one row per tick (11.6 a second).
inline constexpr std::size_t MaxCameraPathRows = 1000000;

// Reads a camera path file; throws Error("<message><file name>") on a format error and
// "Too many rows in camera path file <file name>" beyond MaxCameraPathRows.
CameraPath loadCameraPath(const DataFile& file);

// Writes the values at time `t` (in rows) into out[0 .. min(channelCount, 7)); the rest stays.
// A path without keys writes nothing.
void sampleCameraPath(const CameraPath& path, float t, float* out);

} // namespace vantorel
