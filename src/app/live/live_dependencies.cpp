/*
 * Builds the map from each watched data file to what it feeds, so that a changed file can be
 * traced to the programs, scenes and resources to rebuild. collectDependencies walks the shader
 * program cache, the texture store and the loaded scenes, and records each use through the add
 * methods. An entry is created the first time a file is named, and the program and scene lists
 * hold each value once, in the order first added.
 */
#include "app/live/live_dependencies.h"

#include "render/texture_store.h"
#include "scene/scene.h"
#include "scene/track_file.h"
#include "shaders/shader_programs.h"

#include <algorithm>

namespace vantorel {
namespace {

template <typename T>
void addOnce(std::vector<T>& list, const T& value) {
    // A linear search, so the check costs a pass over the list on each add.
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

} // namespace

void LiveDependencies::addProgram(const std::string& program, const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
        addOnce(files_[source].programs, program);
    }
}

void LiveDependencies::addScene(std::uint32_t scene, const std::string& file) { addOnce(files_[file].scenes, scene); }

const FileUses* LiveDependencies::find(const std::string& file) const {
    const auto found = files_.find(file);
    // The pointer points into files_, so it is valid only while this object lives.
    return found == files_.end() ? nullptr : &found->second;
}

LiveDependencies collectDependencies(const ShaderProgramCache& programs, const TextureStore& textures,
                                     const std::vector<Scene>& scenes, const std::vector<std::string>& sceneFiles) {
    LiveDependencies dependencies;
    for (const auto& [name, program] : programs.programs()) {
        dependencies.addProgram(name, program.sources);
    }
    for (const auto& [name, record] : textures.records()) {
        // Textures whose name begins with '#' are not watched.
        if (!name.starts_with('#')) {
            dependencies.addTexture(name);
        }
    }
    for (std::uint32_t index = 0; index < scenes.size(); ++index) {
        // A scene with no matching entry in sceneFiles gets no scene file, but its camera paths
        // are still watched.
        if (index < sceneFiles.size()) {
            dependencies.addScene(index, sceneFiles[index]);
        }
        for (const Segment& segment : scenes[index].segments) {
            if (!segment.cameraName.empty()) {
                dependencies.addCameraPath(segment.cameraName);
            }
        }
    }
    // Only the first scene's music and track file are watched.
    if (!scenes.empty() && !scenes.front().music.empty()) {
        dependencies.addMusic(scenes.front().music);
    }
    if (!scenes.empty()) {
        // The track file counts as optional when the first scene has no tracks value.
        dependencies.addTrackFile(trackFileName(scenes.front()), !scenes.front().tracks.has_value());
    }
    return dependencies;
}

} // namespace vantorel
