#pragma once

#include "scene/track.h"

#include <map>
#include <string>
#include <vector>

namespace vantorel {

class DataFiles;
struct DataFile;
struct Scene;

// Keys by track name, each track's sorted by row, one per row.
using TrackKeys = std::map<std::string, std::vector<TrackKey>>;

inline constexpr const char* DefaultTrackFile = "tracks.txt";

// The first scene's `tracks` file, or tracks.txt.
std::string trackFileName(const Scene& first);

// Reads the `Key` declarations of a track file: `track` (required), `row` (a whole number from 0
// to 2^31 − 1), `value` (finite) and `interpolation` (step, linear, smooth or ramp; step when
// absent). A second key on one track and row is ignored. Throws "Error in NAME : ..." for a
// syntax error or a key out of those rules; other declarations are ignored.
TrackKeys readTrackFile(const DataFile& file);

// The first scene's track file read through the registry (so that it is exported and watched);
// no keys when it is the default name and nothing stands there.
TrackKeys loadTrackFile(DataFiles& files, const Scene& first);

// The text of a track file: one line per key, sorted by track, then row. Throws Error for a track
// name that no quoting can carry.
std::string trackFileText(const TrackKeys& keys);

} // namespace vantorel
