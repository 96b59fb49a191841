// Track files: readTrackFile, then writing the keys and reading them back gives the same keys,
// and evaluating every track anywhere gives finite values.
#include "error.h"
#include "fuzz_support.h"
#include "scene/track_file.h"

#include <cmath>

using namespace vantorel;
using vantorel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TrackKeys keys;
    try {
        keys = readTrackFile(fuzz::makeDataFile("tracks.txt", data, size));
    } catch (const Error&) {
        return 0;
    }
    for (const auto& [name, trackKeys] : keys) {
        check(!name.empty() && !trackKeys.empty(), "a track read has a name and keys");
        for (std::size_t i = 0; i < trackKeys.size(); ++i) {
            check(trackKeys[i].row < RowLimit && std::isfinite(trackKeys[i].value), "key in range");
            check(i == 0 || trackKeys[i - 1].row < trackKeys[i].row, "keys sorted, one per row");
        }
        Track track{name, trackKeys, 0};
        for (const double row : {-1.0, 0.0, 0.5, static_cast<double>(trackKeys.back().row) + 0.25, 3e9}) {
            check(std::isfinite(trackValue(track, row)), "values are finite");
        }
    }
    std::string text;
    try {
        text = trackFileText(keys);
    } catch (const Error&) {
        return 0; // a name no quoting carries
    }
    const TrackKeys again = readTrackFile(
        fuzz::makeDataFile("tracks.txt", reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    check(again == keys, "written keys read back the same");
    return 0;
}
