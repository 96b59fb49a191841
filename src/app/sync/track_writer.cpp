/*
 * Saves the keys held in memory as the first scene's track file under the data folder. It refuses
 * when the data are built in or when the name would lead outside the folder, and reports every
 * outcome as one line.
 */
#include "app/sync/track_writer.h"

#include "assets/data_paths.h"
#include "error.h"
#include "platform/file_replacement.h"
#include "printable_text.h"
#include "scene/track_file.h"

#include <ostream>

namespace vantorel {

bool TrackWriter::save(AppState& app) const {
    const std::string name = trackFileName(app.scenes.front());
    const std::string shown = "Data/" + printable(name);
    if (!dataDirectory) {
        errors << "Cannot save the tracks: this program carries its data built in" << std::endl;
        return false;
    }
    if (!isSafeOutputName(*dataDirectory, name)) {
        errors << "Cannot save the tracks to " << shown << ": the name must stay inside the data folder"
               << std::endl;
        return false;
    }
    // Any Error from building the text or replacing the file becomes one line on `errors`; the
    // keys stay in memory.
    try {
        const TrackKeys keys = app.tracks.allKeys();
        std::string text = trackFileText(keys);
        platform::replaceFile(*dataDirectory / name,
                              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        std::size_t count = 0;
        // Counts keys across all tracks: two tracks holding 3 and 1 keys print "Saved 4 keys".
        for (const auto& [track, trackKeys] : keys) {
            count += trackKeys.size();
        }
        console << "Saved " << count << (count == 1 ? " key" : " keys") << " to " << shown << std::endl;
        // Stored only after the file was replaced, so a failed save keeps the text written last
        // time.
        app.authoring.tracksWritten = std::move(text);
        return true;
    } catch (const Error& error) {
        errors << "Cannot save the tracks to " << shown << ": " << printable(error.text()) << std::endl;
        return false;
    }
}

} // namespace vantorel
