#pragma once

#include "app/state/app_state.h"

#include <filesystem>
#include <iosfwd>
#include <optional>

namespace vantorel {

// Writes the keys in memory as the first scene's track file, inside the data folder.
struct TrackWriter {
    std::optional<std::filesystem::path> dataDirectory; // none: the data are built in, nothing is written
    std::ostream& console;
    std::ostream& errors;

    // Writes the file the safe way (a temporary file renamed over it, never through a link, never
    // outside the data folder) and says so in one line; a failure is one line on `errors`, and the
    // keys stay in memory. Remembers the text written (AuthoringState::tracksWritten).
    bool save(AppState& app) const;
};

} // namespace vantorel
