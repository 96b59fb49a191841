#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// How a key's value moves on to the next key's.
enum class Interpolation : std::uint8_t { Step = 0, Linear = 1, Smooth = 2, Ramp = 3 };

// Rows are below 2^31.
inline constexpr std::uint32_t RowLimit = 0x80000000u;
// Keys one track may hold: far more than a song has rows, few enough that inserting one stays cheap.
inline constexpr std::size_t MaxTrackKeys = 65536;

struct TrackKey {
    std::uint32_t row = 0;
    float value = 0;
    Interpolation interpolation = Interpolation::Step;
    bool operator==(const TrackKey&) const = default;
};

// A named value keyed on rows of the music: keys sorted by row, one per row.
struct Track {
    std::string name;
    std::vector<TrackKey> keys;
    std::size_t cursor = 0; // the key the last evaluation was at: playing forwards costs no search
};

// The value at `row` (fractional): no keys 0; before the first key the first key's value, after
// the last the last's; between two keys the earlier key's interpolation from its value to the
// next's: step holds, linear, smooth (t²(3 − 2t)) and ramp (t²) move.
float trackValue(Track& track, double row);

// Sets the key at key.row, replacing one there.
void setTrackKey(Track& track, const TrackKey& key);
// Deletes the key at `row`; false when there is none.
bool deleteTrackKey(Track& track, std::uint32_t row);
// The key at `row`, if there is one.
const TrackKey* trackKeyAt(const Track& track, std::uint32_t row);

// "step", "linear", "smooth", "ramp".
const char* interpolationName(Interpolation interpolation);
std::optional<Interpolation> interpolationNamed(std::string_view name);

} // namespace vantorel
