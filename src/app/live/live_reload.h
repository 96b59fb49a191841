#pragma once

#include "app/live/live_dependencies.h"
#include "app/state/app_state.h"
#include "app/state/live_errors.h"
#include "platform/file_watcher.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
struct TrackFileReload;
namespace gpu {
class Device;
} // namespace gpu

// What one reload replaces. Of two reloads of one target only the newer one is swapped in.
struct ReloadTarget {
    enum class Kind { Program, Texture, CameraPath, Music, TrackFile, Scene };
    Kind kind = Kind::Program;
    std::string name;        // the program, texture or camera path; empty for the music, tracks, scenes
    std::uint32_t scene = 0; // the scene's index, for Kind::Scene
    auto operator<=>(const ReloadTarget&) const = default;
};

// A posted reload: its target and how many reloads of that target were posted up to it.
struct ReloadTicket {
    ReloadTarget target;
    std::uint64_t generation = 0;
};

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
    std::function<std::int64_t()> counterNow;
};

// -live: watches every file the demo loaded from Data/, rebuilds what a changed file feeds on a
// worker thread, and swaps it in between two frames. A file that fails to load leaves its last
// good version in place; its errors stand (errors(), the window title) until it loads again.
//
// Threads: a watch thread reads the file events (so that the quiet time after a save is measured
// from the events, not from the frames) and posts the reloads, from a plan of what each file
// feeds that the main thread renews whenever it changes; the worker runs them; the main thread
// swaps their results in.
class LiveReload {
public:
    // Allows replacement in the registries and watches the files. Shaders compile as the program
    // cache's do (its helpers, budget and stage cache). Throws Error when the data do not come
    // from a folder or the program carries no shader compiler (vantorel-release).
    explicit LiveReload(LiveReloadContext context,
                        std::chrono::milliseconds quietTime = platform::FileWatcher::DefaultQuietTime);
    ~LiveReload();
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;

    // Between two frames: swaps in the reloads that finished. Never waits; allocates nothing
    // while no file changes.
    void betweenFrames();

    // The standing errors, kept in app.authoring.liveErrors for the title and the overlay.
    const LiveErrors& errors() const { return context_.app.authoring.liveErrors; }
    // What each watched file feeds, as the current plan has it.
    LiveDependencies dependencies() const;
    // Reloads posted, and reloads finished (swapped in or failed), so far.
    std::uint64_t reloadsPosted() const { return posted_.load(); }
    std::uint64_t reloadsFinished() const { return finished_; }

private:
    struct Plan;
    struct Batch;

    void publishPlan();
    std::shared_ptr<const Plan> currentPlan();
    void watchFiles();
    void postPrograms(const Plan& plan, const std::vector<std::string>& changed);
    void postChanges(const Plan& plan, const std::string& file, Batch& batch);
    void postProgram(const Plan& plan, const std::string& name);
    void postTexture(const std::string& name);
    void postCameraPath(const std::string& name);
    void postMusic(const std::string& name);
    void postTrackFile(const std::string& name, bool optional);
    void postScene(const Plan& plan, std::uint32_t index);
    ReloadTicket post(ReloadTarget target);
    bool isLatest(const ReloadTicket& ticket);

    bool isToSwap(const ReloadTicket& ticket, const std::string& file, const JobOutcome& outcome);
    void finishProgram(const ReloadTicket& ticket, ProgramReload& reload);
    void finishTexture(const ReloadTicket& ticket, TextureReload& reload);
    void finishCameraPath(const ReloadTicket& ticket, CameraPathReload& reload);
    void finishMusic(const ReloadTicket& ticket, const std::string& name, MusicReload& reload);
    void finishTrackFile(const ReloadTicket& ticket, const std::string& name, TrackFileReload& reload);
    void finishScene(const ReloadTicket& ticket, SceneReload& reload);
    bool installScene(std::uint32_t index, SceneReload& reload);
    void finishGuarded(const std::string& file, const std::function<void()>& step);

    std::set<std::string> namedFiles() const;
    void forgetUnnamedFiles();
    void reportFailure(const std::string& file, const JobOutcome& outcome);
    void reportLoaded(const std::string& file);
    void publishErrors();

    // Fixed at construction.
    LiveReloadContext context_;
    std::filesystem::path dataDirectory_;
    bool musicRequired_; // a playing run: the first scene must name a sound track, as at start-up
    gpu::Device* device_;
    std::unique_ptr<ProgramCompiler> compiler_; // compiles on the worker; compileAhead on the watch thread

    // Main thread.
    std::map<std::string, std::vector<std::string>> failedProgramSources_;
    std::map<std::uint32_t, std::vector<std::string>> failedSceneInputs_;
    std::vector<std::pair<std::string, std::vector<LiveError>>> standing_; // per failed file, oldest first
    std::uint64_t finished_ = 0;
    std::uint64_t planPipelines_ = 0; // pipelines the device had made when the plan was made
    bool planStale_ = false;          // a swap changed what the plan holds

    // Shared.
    mutable std::mutex planMutex_;
    std::shared_ptr<const Plan> plan_;
    std::mutex generationsMutex_;
    std::map<ReloadTarget, std::uint64_t> generations_; // the latest reload posted per target
    std::atomic<std::uint64_t> posted_{0};
    std::atomic<std::uint32_t> shownScene_{0}; // the scene the last frame showed
    std::mutex watchErrorMutex_;
    std::string watchError_;
    std::atomic<bool> watchFailed_{false};

    // The watch thread, and the main thread while it adds files.
    std::mutex watcherMutex_;
    platform::FileWatcher watcher_;
    std::vector<std::vector<std::string>> watchedNames_; // by WatchedFileId

    platform::WorkerThread worker_;
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    bool stopping_ = false;
    std::thread watchThread_; // last: starts once everything it uses exists
};

} // namespace vantorel
