#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantorel {

class ShaderProgramCache;
class TextureStore;
struct Scene;

// What one data file feeds, and so what a change to it rebuilds.
struct FileUses {
    std::vector<std::string> programs;  // shader programs built from it: their file or an include at any depth
    std::vector<std::uint32_t> scenes;  // scenes read from it, or that failed to load something it names
    bool texture = false;               // a PNG texture
    bool cameraPath = false;            // a camera path of some segment
    bool music = false;                 // the sound track
    bool trackFile = false;             // the track file of the first scene
    bool trackFileOptional = false;     // ... by its default name: that nothing stands there means no keys
};

// Every watched data file (named relative to Data/) and its uses.
class LiveDependencies {
public:
    void addProgram(const std::string& program, const std::vector<std::string>& sources);
    void addScene(std::uint32_t scene, const std::string& file);
    void addTexture(const std::string& file) { files_[file].texture = true; }
    void addCameraPath(const std::string& file) { files_[file].cameraPath = true; }
    void addMusic(const std::string& file) { files_[file].music = true; }
    void addTrackFile(const std::string& file, bool optional) {
        files_[file].trackFile = true;
        files_[file].trackFileOptional = optional;
    }

    // The uses of `file`, or nullptr when nothing uses it.
    const FileUses* find(const std::string& file) const;
    const std::map<std::string, FileUses>& files() const { return files_; }

private:
    std::map<std::string, FileUses> files_;
};

// The uses of every file the running demo loaded: each program's sources, the PNG textures,
// scene i read from sceneFiles[i], the segments' camera paths, the first scene's music and its
// track file (watched also while it does not exist).
LiveDependencies collectDependencies(const ShaderProgramCache& programs, const TextureStore& textures,
                                     const std::vector<Scene>& scenes, const std::vector<std::string>& sceneFiles);

} // namespace vantorel
