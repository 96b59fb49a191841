#pragma once

#include "app/app_state.h"
#include "app/live_dependencies.h"
#include "app/live_errors.h"
#include "platform/file_watcher.h"
#include "platform/worker_thread.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class DataFiles;
class TextureStore;
class ShaderProgramCache;
class ProgramCompiler;
struct RenderContext;
struct MeshContext;
struct JobOutcome;
struct ProgramReload;
struct TextureReload;
struct CameraPathReload;
struct MusicReload;
struct SceneReload;

// What a live run watches and replaces.
struct LiveReloadContext {
    AppState& app;
    DataFiles& dataFiles;
    TextureStore& textures;
    ShaderProgramCache& programs;
    RenderContext& graphics;
    MeshContext& meshes;
    std::vector<std::string> sceneFiles; // app.scenes[i] was read from sceneFiles[i]
    std::ostream& console;               // "Reloaded NAME"
    std::ostream& errors;                // failures as at start-up, "Loaded again: NAME"
    std::function<void(const std::string&)> setTitle; // the window's title; may be empty
    std::function<std::int64_t()> counterNow;
};

// -live: watches every file the demo loaded from Data/, rebuilds what a changed file feeds on a
// worker thread, and swaps it in between two frames. A file that fails to load leaves its last
// good version in place; its errors stand (errors(), the window title) until it loads again.
class LiveReload {
public:
    // Allows replacement in the registries and watches the files. Throws Error when the data do
    // not come from a folder or the program carries no shader compiler (vantorel-release).
    explicit LiveReload(LiveReloadContext context,
                        std::chrono::milliseconds quietTime = platform::FileWatcher::DefaultQuietTime);
    ~LiveReload();
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;

    // Between two frames: posts a reload for each watched file that changed and has been quiet
    // for the quiet time, and swaps in the reloads that finished. Never waits; allocates nothing
    // while no file changes.
    void betweenFrames(platform::WatchClock::time_point now = platform::WatchClock::now());

    const LiveErrors& errors() const { return errors_; }
    const LiveDependencies& dependencies() const { return dependencies_; }
    // Reloads posted, and reloads finished (swapped in or failed), so far.
    std::uint64_t reloadsPosted() const { return posted_; }
    std::uint64_t reloadsFinished() const { return finished_; }

private:
    struct Batch;

    void watchDependencies();
    void postChanges(const std::string& file, Batch& batch);
    void postProgram(const std::string& name);
    void postTexture(const std::string& name);
    void postCameraPath(const std::string& name);
    void postMusic(const std::string& name);
    void postScene(std::uint32_t index);
    std::uint64_t nextGeneration(const std::string& key);
    bool isLatest(const std::string& key, std::uint64_t generation) const;

    void finishProgram(ProgramReload& reload, std::uint64_t generation);
    void finishTexture(const std::string& name, TextureReload& reload, std::uint64_t generation);
    void finishCameraPath(const std::string& name, CameraPathReload& reload, std::uint64_t generation);
    void finishMusic(const std::string& name, MusicReload& reload, std::uint64_t generation);
    void finishScene(std::uint32_t index, SceneReload& reload, std::uint64_t generation);
    bool installScene(std::uint32_t index, SceneReload& reload);
    void finishGuarded(const std::string& file, const std::function<void()>& step);

    void reportFailure(const std::string& file, const JobOutcome& outcome);
    void reportLoaded(const std::string& file);
    void publishErrors();

    LiveReloadContext context_;
    std::filesystem::path dataDirectory_;
    std::unique_ptr<ProgramCompiler> compiler_; // used on the worker only
    LiveDependencies dependencies_;
    std::map<std::string, std::vector<std::string>> failedProgramSources_;
    std::map<std::uint32_t, std::vector<std::string>> failedSceneInputs_;
    std::vector<std::vector<std::string>> watchedNames_; // by WatchedFileId
    std::map<std::string, std::uint64_t> generations_;   // the latest reload posted per target
    std::vector<std::pair<std::string, std::vector<LiveError>>> standing_; // per failed file, oldest first
    LiveErrors errors_;
    std::string title_;
    std::uint64_t posted_ = 0;
    std::uint64_t finished_ = 0;
    platform::FileWatcher watcher_;
    platform::WorkerThread worker_; // last: it stops first, while all its jobs use still exists
};

} // namespace vantorel
