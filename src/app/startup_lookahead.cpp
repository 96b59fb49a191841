/*
 * Reads the scene files ahead of start-up so that shader programs compile and the music decodes
 * while start-up does other work. The constructor parses each readable scene and prefetches every
 * program named by a Mesh. It also starts a thread that decodes the first scene's music into
 * song_. decode() joins that thread and hands over the song only if the file matches byte for
 * byte. After that, monoSamplesOf() hands over the samples made with it. Each result is taken once
 * and then reset, so any later call computes it again.
 */
#include "app/startup_lookahead.h"

#include "app/startup.h"
#include "decl/attribute_readers.h"
#include "decl/declarations.h"
#include "error.h"
#include "music/music_analysis.h"
#include "render/mesh.h"
#include "scene/scene.h"
#include "shaders/shader_stage_source.h"

#include <cstring>
#include <map>
#include <system_error>

namespace vantorel {
namespace {

// A scene file is a few kilobytes; one much larger is not read twice.
constexpr std::uintmax_t MaxLookaheadBytes = std::uintmax_t{4} << 20;

bool worthReading(const DataFiles& files, const std::string& name) {
    // With no data directory there is no file to measure.
    if (!files.dataDirectory()) {
        return true; // built into the program
    }
    std::error_code error;
    // An error here, such as a missing file, makes the file not worth reading and ends the
    // lookahead.
    const std::uintmax_t size = std::filesystem::file_size(*files.dataDirectory() / name, error);
    return !error && size <= MaxLookaheadBytes;
}

// Asks for each program the scene's meshes name, in start-up's order; the first request of a
// name decides its stages, as in the program cache.
void prefetchPrograms(const DeclarationTree& tree, ShaderStageSource& stages, const DataFiles& files,
                      std::map<std::string, StageFlags>& requested) {
    for (const Declaration& declaration : tree) {
        // Only Mesh declarations carrying a shader attribute name a program.
        const char* shader = declaration.name == "Mesh" ? findAttribute(declaration, "shader") : nullptr;
        if (!shader || requested.contains(shader)) {
            continue;
        }
        Mesh probe;
        // A throwaway mesh is filled from the declaration so that programStageFlags sees the same
        // attributes start-up will give it.
        readObjectAttributes(declaration, probe);
        requested.emplace(shader, programStageFlags(probe));
        stages.prefetch(shader, programStageFlags(probe), files);
    }
}

} // namespace

StartupLookahead::StartupLookahead(const StartupSettings& settings, const DataFiles& files,
                                   ShaderStageSource& stages)
    : files_(files) {
    // Shared across all files, so a program named in several scenes is prefetched once with the
    // flags of its first mention.
    std::map<std::string, StageFlags> requested;
    std::string music;
    bool first = true;
    for (const std::string& name : sceneFileNames(settings)) {
        DeclarationTree tree;
        try {
            if (!worthReading(files, name)) {
                // Files after an unreadable or oversized one are not read ahead either.
                break;
            }
            const DataFile file = files.readFresh(name);
            parseDeclarations(file, tree);
        } catch (const Error&) {
            break; // start-up fails here, in its turn
        }
        // The music is taken only from the first scene file parsed.
        if (first) {
            music = sceneMusicName(tree);
            first = false;
        }
        prefetchPrograms(tree, stages, files, requested);
    }
    if (!requested.contains("line.hlsl")) {
        // line.hlsl is always prefetched, with no stage flags unless some mesh already asked for
        // it.
        stages.prefetch("line.hlsl", StageFlags::None, files);
    }
    if (!music.empty()) {
        // The thread captures this. song_ is read only after the join in decode() or the
        // destructor, which makes the thread's writes visible.
        decoder_ = std::thread([this, music] {
            Song song;
            try {
                song.file = files_.readFresh(music);
                // cancelled_ lets the destructor stop a decoding that is still running.
                song.decoded = decodeMp3(song.file, &cancelled_);
                song.mono = monoSamples(song.decoded->pcm);
            } catch (...) {
                // Start-up decodes it again in its turn and fails there.
            }
            // A failed read or decode still stores a Song, but without a decoded value, so
            // decode() decodes again.
            song_ = std::move(song);
        });
    }
}

StartupLookahead::~StartupLookahead() {
    // Set before joining so that the join does not wait for a full decoding that nobody will use.
    cancelled_ = true;
    if (decoder_.joinable()) {
        decoder_.join();
    }
}

DecodedSong StartupLookahead::decode(const DataFile& file) {
    // Waits for the ahead decoding. If no thread was started, song_ stays empty.
    if (decoder_.joinable()) {
        decoder_.join();
    }
    std::optional<Song> song = std::move(song_);
    song_.reset();
    if (song && song->decoded && song->file.name == file.name && song->file.size == file.size &&
        (file.size == 0 || std::memcmp(song->file.bytes, file.bytes, file.size) == 0)) {
        // The mono samples are kept only when the decoded song matches, so monoSamplesOf pairs
        // them with the right song.
        mono_ = std::move(song->mono);
        return std::move(*song->decoded);
    }
    return decodeMp3(file);
}

std::vector<float> StartupLookahead::monoSamplesOf(std::span<const std::uint8_t> pcm) {
    std::optional<std::vector<float>> mono = std::move(mono_);
    mono_.reset();
    // Without samples made ahead, they are computed from pcm now.
    return mono ? std::move(*mono) : monoSamples(pcm);
}

} // namespace vantorel
