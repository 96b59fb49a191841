#include "scene/track.h"

#include <algorithm>
#include <array>

namespace vantorel {
namespace {

constexpr std::array<const char*, 4> InterpolationNames = {"step", "linear", "smooth", "ramp"};

bool startsAtOrBefore(const TrackKey& key, double row) {
    return static_cast<double>(key.row) <= row;
}

// Index of the last key at or before `row`, the caller having checked that the first key is.
// Searches outwards from the cursor in growing steps, so that playing, scrubbing and small jumps
// touch only the keys near the last row; a jump across the track costs a binary search.
std::size_t keyBefore(Track& track, double row) {
    const std::vector<TrackKey>& keys = track.keys;
    const auto after = [&](std::size_t at) { return static_cast<double>(keys[at].row) > row; };
    std::size_t low = std::min(track.cursor, keys.size() - 1); // a key at or before the row
    std::size_t high = keys.size();                            // a key after it, or the end
    if (after(low)) {
        high = low;
        std::size_t step = 1;
        while (step < high && after(high - step)) {
            high -= step;
            step *= 2;
        }
        low = step < high ? high - step : 0;
    } else {
        std::size_t step = 1;
        while (low + step < keys.size() && !after(low + step)) {
            low += step;
            step *= 2;
        }
        high = std::min(low + step, keys.size());
    }
    // keys[low] is at or before the row (or the first key), keys[high] after it (or the end).
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(low);
    const auto last = keys.begin() + static_cast<std::ptrdiff_t>(high);
    const auto found = std::upper_bound(
        first, last, row, [](double r, const TrackKey& key) { return r < static_cast<double>(key.row); });
    track.cursor = static_cast<std::size_t>(found - keys.begin()) - 1;
    return track.cursor;
}

std::vector<TrackKey>::iterator firstKeyFrom(Track& track, std::uint32_t row) {
    return std::lower_bound(track.keys.begin(), track.keys.end(), row,
                            [](const TrackKey& key, std::uint32_t r) { return key.row < r; });
}

} // namespace

float trackValue(Track& track, double row) {
    const std::vector<TrackKey>& keys = track.keys;
    if (keys.empty()) {
        return 0;
    }
    if (!startsAtOrBefore(keys.front(), row)) {
        return keys.front().value;
    }
    const std::size_t i = keyBefore(track, row);
    const TrackKey& from = keys[i];
    if (i + 1 == keys.size() || from.interpolation == Interpolation::Step) {
        return from.value;
    }
    const TrackKey& to = keys[i + 1];
    double t = (row - from.row) / static_cast<double>(to.row - from.row);
    if (from.interpolation == Interpolation::Smooth) {
        t = t * t * (3 - 2 * t);
    } else if (from.interpolation == Interpolation::Ramp) {
        t = t * t;
    }
    return static_cast<float>(from.value + (static_cast<double>(to.value) - from.value) * t);
}

void setTrackKey(Track& track, const TrackKey& key) {
    const auto at = firstKeyFrom(track, key.row);
    if (at != track.keys.end() && at->row == key.row) {
        *at = key;
    } else {
        track.keys.insert(at, key);
    }
}

bool deleteTrackKey(Track& track, std::uint32_t row) {
    const auto at = firstKeyFrom(track, row);
    if (at == track.keys.end() || at->row != row) {
        return false;
    }
    track.keys.erase(at);
    track.cursor = 0;
    return true;
}

const TrackKey* trackKeyAt(const Track& track, std::uint32_t row) {
    const auto at = std::lower_bound(track.keys.begin(), track.keys.end(), row,
                                     [](const TrackKey& key, std::uint32_t r) { return key.row < r; });
    return at != track.keys.end() && at->row == row ? &*at : nullptr;
}

const char* interpolationName(Interpolation interpolation) {
    return InterpolationNames[static_cast<std::size_t>(interpolation) % InterpolationNames.size()];
}

std::optional<Interpolation> interpolationNamed(std::string_view name) {
    for (std::size_t i = 0; i < InterpolationNames.size(); ++i) {
        if (name == InterpolationNames[i]) {
            return static_cast<Interpolation>(i);
        }
    }
    return std::nullopt;
}

} // namespace vantorel
