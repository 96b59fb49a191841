#pragma once

// The worker's side of live reload: each function reads files and builds what a reload needs
// without touching the registries, the device's tables or the app's state, so it runs off the
// main thread while frames are drawn. Failures are caught into the result.

#include "assets/data_files.h"
#include "decl/declarations.h"
#include "gpu/device.h"
#include "music/mp3_decoder.h"
#include "render/mesh.h"
#include "scene/camera_path.h"
#include "scene/track_file.h"
#include "shaders/program_staging.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vantorel {

// How one job went.
struct JobOutcome {
    std::string error;       // the text start-up gives for this failure; empty when it worked
    std::string diagnostics; // the compiler's messages, one `FILE:LINE: message` per line
    bool failed() const { return !error.empty(); }
};

struct ProgramReload {
    StagedShaderProgram staged; // staged.code.sources: the files read, also after a failure
    JobOutcome outcome;
};

// Compiles program `name` and makes it with the pipelines it has now.
ProgramReload stageProgramReload(ProgramCompiler& compiler, gpu::Device& device,
                                 const std::filesystem::path& dataDirectory, const std::string& name, StageFlags flags,
                                 const std::vector<gpu::PipelineDesc>& pipelines);

struct TextureReload {
    DataFile file;
    gpu::StagedTexture texture;
    JobOutcome outcome;
};

// Reads and decodes the PNG `name` and stages it.
TextureReload stageTextureReload(const DataFiles& files, gpu::Device& device, const std::string& name);

struct CameraPathReload {
    DataFile file;
    CameraPath path;
    JobOutcome outcome;
};

CameraPathReload loadCameraPathReload(const DataFiles& files, const std::string& name);

struct MusicReload {
    DataFile file;
    DecodedSong song;
    std::vector<float> mono; // the song as the music analysis reads it
    JobOutcome outcome;
};

MusicReload decodeMusicReload(const DataFiles& files, const std::string& name);

struct TrackFileReload {
    DataFile file;
    TrackKeys keys;
    bool missing = false; // an optional track file that nothing stands at: no keys
    JobOutcome outcome;
};

// Reads the track file `name`; with `optional` (the default name) a file that is not there
// means no keys.
TrackFileReload readTrackFileReload(const DataFiles& files, const std::filesystem::path& dataDirectory,
                                    const std::string& name, bool optional);

// The names the registries held when a scene reload was posted.
struct KnownNames {
    std::set<std::string> programs;
    std::set<std::string> textures;
    std::set<std::string> files;
};

// A scene file read and parsed again, with everything it names for the first time made ready:
// programs compiled and made with the pipelines its objects need, textures decoded and staged,
// camera path files read and checked.
struct SceneReload {
    DataFile file;
    DeclarationTree tree;
    std::vector<StagedShaderProgram> programs;
    std::vector<TextureReload> textures;
    std::vector<DataFile> cameraFiles;
    std::vector<std::string> inputs; // data names it named for the first time, and their sources
    JobOutcome outcome;
};

struct SceneReloadSources {
    ProgramCompiler& compiler;
    gpu::Device& device;
    const DataFiles& files;
    std::filesystem::path dataDirectory;
    PipelineTargets targets;
    KnownNames known;
};

SceneReload prepareSceneReload(SceneReloadSources& sources, const std::string& name);

} // namespace vantorel
