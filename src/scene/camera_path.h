#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

struct DataFile;

struct PathKey {
    float time;
    std::vector<float> values;
};

// Rows of channel values keyed by row index; seven channels in camera order when recorded
// (position x y z, pitch yaw roll, fov).
struct CameraPath {
    std::int32_t channelCount = 0;
    std::vector<PathKey> keys;
};

inline constexpr int CameraChannels = 7;

// Reads a camera path file; throws Error("<message><file name>") on a format error.
CameraPath loadCameraPath(const DataFile& file);

// Writes the values at time `t` (in rows) into out[0 .. min(channelCount, 7)); the rest stays.
// A path without keys writes nothing.
void sampleCameraPath(const CameraPath& path, float t, float* out);

} // namespace vantorel
