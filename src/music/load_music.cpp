/*
 * Turns a scene's sound track name into a MusicPlayer. An empty name gives no player or throws, as
 * the requirement says; any other name has its registered bytes decoded and handed to a new
 * player.
 */
#include "music/load_music.h"

#include "assets/data_files.h"
#include "error.h"
#include "printable_text.h"

#include <ostream>

namespace vantorel {

std::unique_ptr<MusicPlayer> loadMusic(const std::string& name, DataFiles& dataFiles, std::ostream& console,
                                       MusicOutput output, MusicRequirement requirement, const SongDecoder& decode) {
    if (name.empty()) {
        if (requirement == MusicRequirement::Optional) {
            return nullptr;
        }
        throw Error("No music file defined!");
    }
    console << "Loading music file: " << printable(name) << std::endl;
    const DataFile& file = dataFiles.getDataFile(name);
    // An empty decoder function falls back to decodeMp3 on the same bytes.
    return std::make_unique<MusicPlayer>(decode ? decode(file) : decodeMp3(file), std::move(output));
}

} // namespace vantorel
