#pragma once

#include "music/mp3_decoder.h"
#include "music/music_player.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace vantorel {

class DataFiles;

enum class MusicRequirement {
    Required, // playback: a demo without its sound track does not start
    Optional, // offline capture plays nothing; a sound track only feeds the capture's audio file
};

// Turns the registered sound track into sound: decodeMp3, or a song decoded ahead from the same bytes.
using SongDecoder = std::function<DecodedSong(const DataFile& file)>;

// Decodes the sound track `name` (the first scene's `music`), read through the data registry so
// that an export carries it. Prints "Loading music file: NAME". Throws "No music file defined!"
// when the name is empty and it is Required; returns none when it is Optional.
std::unique_ptr<MusicPlayer> loadMusic(const std::string& name, DataFiles& dataFiles,
                                       std::ostream& console, MusicOutput output,
                                       MusicRequirement requirement = MusicRequirement::Required,
                                       const SongDecoder& decode = {});

} // namespace vantorel
