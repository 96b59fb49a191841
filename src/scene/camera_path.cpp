/*
 * Parses a camera path file of numbers separated by single spaces or newlines into rows, and
 * samples it by linear blending between neighbouring rows. A newline ends a row, and so does the
 * end of the data. Each row's time is its index, so sampling time is measured in rows. Every row
 * must match the first row's width.
 */
#include "scene/camera_path.h"

#include "assets/data_files.h"
#include "decl/value_readers.h"
#include "error.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vantorel {
namespace {

// Longest byte run accepted as one value; a longer run throws before conversion.
constexpr std::size_t MaxValueLength = 33;

// Row times and the sampler's clamp to the last row are floats: they must count rows exactly.
static_assert(MaxCameraPathRows <= std::size_t{1} << 24);

bool isSeparator(std::uint8_t byte) { return byte == ' ' || byte == '\n'; }

} // namespace

CameraPath loadCameraPath(const DataFile& file) {
    CameraPath path;
    const std::size_t size = file.size;
    // An empty file gives no keys and channelCount 0, which the sampler and applyCameraPath skip.
    if (size == 0) {
        return path;
    }
    const auto* data = file.bytes;
    PathKey row{0, {}};
    std::int64_t rowWidth = 0;
    std::size_t pos = 0;
    std::size_t start = 0;
    float rowIndex = 0;
    while (true) {
        while (pos < size && !isSeparator(data[pos])) {
            ++pos;
        }
        const std::size_t length = pos - start;
        if (length > MaxValueLength) {
            throw Error("Invalid value in " + file.name);
        }
        // Zero length comes from a leading separator or two in a row, for example "1  2".
        if (length < 1) {
            throw Error("Unexpected end in " + file.name);
        }
        // Values past the seventh still count toward the row width but are not converted.
        if (rowWidth < CameraChannels) {
            row.values[static_cast<std::size_t>(rowWidth)] =
                convertFloat(std::string_view(reinterpret_cast<const char*>(data + start), length));
        }
        ++rowWidth;

        // The last byte also ends a row. Both "1 2" (the scan reaches size) and "1 2\n" end their
        // row there, so a trailing separator adds no empty value.
        const bool rowEnds = pos + 1 >= size || data[pos] == '\n';
        if (rowEnds) {
            // A file holds far fewer values than 2^31: every value takes two bytes.
            const auto count = static_cast<std::int32_t>(rowWidth);
            // The first row fixes the width that every later row must match.
            if (path.keys.empty()) {
                path.channelCount = count;
            } else if (count != path.channelCount) {
                throw Error("Inconsistent number of channels in " + file.name);
            }
            // Checked before the push, so at most MaxCameraPathRows keys are stored.
            if (path.keys.size() == MaxCameraPathRows) {
                throw Error("Too many rows in camera path file " + file.name);
            }
            row.time = rowIndex;
            path.keys.push_back(row);
            // Reset so slots past a row's width stay zero.
            row = PathKey{0, {}};
            rowWidth = 0;
            rowIndex += 1;
        }
        ++pos;
        start = pos;
        if (pos >= size) {
            return path;
        }
    }
}

// Takes the key at floor(t), clamped to the valid rows, and its successor, then blends them
// linearly. For example, t = 2.25 mixes keys 2 and 3 with f = 0.25. At or past the last row, i
// equals j and the last key is copied.
void sampleCameraPath(const CameraPath& path, float t, float* out) {
    const auto keyCount = static_cast<std::int64_t>(path.keys.size());
    if (keyCount == 0) {
        return;
    }
    const float last = static_cast<float>(keyCount - 1);
    // NaN compares false everywhere and clamps to the first key.
    const float base = std::clamp(std::floor(t), 0.0f, last);
    const auto i = static_cast<std::size_t>(std::isnan(base) ? 0.0f : base);
    const auto j = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(i) + 1, keyCount - 1));
    const PathKey& a = path.keys[i];
    const PathKey& b = path.keys[j];
    // Writes channelCount values, but never more than the seven stored.
    const auto written = static_cast<std::size_t>(std::min(path.channelCount, CameraChannels));
    if (i == j) {
        std::copy_n(a.values.begin(), written, out);
        return;
    }
    // The denominator is 1 for neighbouring rows, since each key's time is its index.
    const float f = (t - a.time) / (b.time - a.time);
    for (std::size_t c = 0; c < written; ++c) {
        out[c] = a.values[c] * (1.0f - f) + b.values[c] * f;
    }
}

} // namespace vantorel
