// Camera path files: loadCameraPath, then sampleCameraPath at times around and beyond the keys.

#include "error.h"
#include "fuzz_support.h"
#include "scene/camera_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace vantorel;
using vantorel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CameraPath path;
    try {
        // A load that throws ends the run; only paths that load are checked.
        path = loadCameraPath(fuzz::makeDataFile("cam.txt", data, size));
    } catch (const Error&) {
        return 0;
    }
    check(path.keys.empty() == (path.channelCount == 0), "channel count of an empty path");
    for (std::size_t i = 0; i < path.keys.size(); ++i) {
        // Row 3 must have time 3.0f.
        check(path.keys[i].time == static_cast<float>(i), "key time is the row index");
        // A negative channelCount is clamped to zero here, so all values beyond the row's channels
        // must be zero.
        for (std::size_t c = static_cast<std::size_t>(std::max(path.channelCount, 0));
             c < path.keys[i].values.size(); ++c) {
            check(path.keys[i].values[c] == 0, "values beyond the row are zero");
        }
    }

    // The first bytes, read as a float, give one more sample time.
    float fromInput = 0;
    // An input shorter than a float copies only the bytes it has, and the remaining bytes of the
    // float stay zero.
    std::memcpy(&fromInput, data, std::min(size, sizeof fromInput));
    // For an empty path `last` is -1; the held-row check is then skipped because there are no
    // keys.
    const float last = static_cast<float>(path.keys.size()) - 1;
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    // `out` has one slot more than CameraChannels, so even a full-width path leaves a sentinel
    // that reveals a write past the end.
    const std::size_t written = static_cast<std::size_t>(std::min(path.channelCount, CameraChannels));
    for (const float t : {-2.5f, -0.0f, 0.5f, last - 0.5f, last, last + 1, 1e30f, -1e30f, Infinity, -Infinity,
                          std::numeric_limits<float>::quiet_NaN(), fromInput}) {
        constexpr float Untouched = 12345.0f;
        float out[CameraChannels + 1];
        std::fill(std::begin(out), std::end(out), Untouched);
        sampleCameraPath(path, t, out);
        for (std::size_t c = written; c < std::size(out); ++c) {
            check(out[c] == Untouched, "sample writes past the channel count");
        }
        // A NaN time fails this comparison, so only real times at or after the last key require
        // the last row to be held.
        if (t >= last && !path.keys.empty()) {
            for (std::size_t c = 0; c < written; ++c) {
                const float held = path.keys.back().values[c];
                // Exact equality, with NaN matching NaN, because held values must be copied
                // unchanged and not interpolated.
                check(out[c] == held || (std::isnan(out[c]) && std::isnan(held)), "last row held");
            }
        }
    }
    return 0;
}
