#pragma once

#include "app/command_line.h"
#include "assets/data_files.h"
#include "music/mp3_decoder.h"

#include <atomic>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <thread>

namespace vantorel {

class ShaderStageSource;

// What start-up will load, read ahead, so that the slow parts run side by side: the programs the
// scene files name are compiled on the helpers (ShaderStageSource::prefetch), and the first
// scene's sound track is decoded on a thread of its own, while start-up creates the device and
// reads the scenes in its own order. Nothing is registered, printed or drawn ahead: start-up
// still meets every file, line and failure in its order, and takes the work done ahead only
// where it is of the same file and bytes.
class StartupLookahead {
public:
    // Reads and parses the scene files `settings` names, without registering them. A file that
    // cannot be read or parsed, or is larger than a scene file is, ends the lookahead there.
    StartupLookahead(const StartupSettings& settings, const DataFiles& files, ShaderStageSource& stages);
    // Abandons the decoding if it is still under way.
    ~StartupLookahead();
    StartupLookahead(const StartupLookahead&) = delete;
    StartupLookahead& operator=(const StartupLookahead&) = delete;

    // The decoded sound of `file`: the song decoded ahead when it is of the same name and bytes,
    // else decoded now (failing as decodeMp3 does).
    DecodedSong decode(const DataFile& file);
    // The song's samples for the music analysis (monoSamples of `pcm`): made ahead with the
    // song when decode() gave the song decoded ahead.
    std::vector<float> monoSamplesOf(std::span<const std::uint8_t> pcm);

private:
    struct Song {
        DataFile file;
        std::optional<DecodedSong> decoded; // none when the decoding failed
        std::vector<float> mono;
    };

    const DataFiles& files_;
    std::optional<std::vector<float>> mono_; // of the song decode() gave, made ahead
    std::atomic<bool> cancelled_{false};
    std::optional<Song> song_;
    std::thread decoder_;
};

} // namespace vantorel
