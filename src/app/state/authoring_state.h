#pragma once

#include "app/state/live_errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A stretch of the timeline that playback repeats: [startTick, endTick).
struct LoopRange {
    std::int32_t startTick = 0;
    std::int32_t endTick = 0;
    bool operator==(const LoopRange&) const = default;
};

inline constexpr double NormalSpeed = 1;
inline constexpr double SlowestSpeed = 1.0 / 8;
inline constexpr double FastestSpeed = 8;

// What the authoring keys and the overlay change; nothing here alters playback until used.
struct AuthoringState {
    double speed = NormalSpeed;      // timeline seconds per real second; the music is resampled
    std::optional<LoopRange> loop;   // L, or a range dragged on the overlay's timeline
    bool overlayVisible = false;     // Tab
    std::vector<std::string> sceneFiles; // the file each scene was read from, in timeline order
    // The errors of live reloads that stand now (shown in red, and in the title); none without -live.
    LiveErrors liveErrors;
    // Sync tracks: an editor is connected (it owns the keys of the tracks it was sent), and the
    // text the track file was last written with (a live reload of that text changes nothing).
    bool editorConnected = false;
    std::string tracksWritten;
};

} // namespace vantorel
