/*
 * Watches the data files on a background thread, looks each changed file up in a published Plan to
 * find the programs, textures, camera paths, music and scenes that use it, and posts one worker
 * job per target. Each job stages its result away from the main thread and returns a closure that
 * swaps it in; betweenFrames calls worker_.runFinished on the main thread. A per-target generation
 * counter drops results that a newer post has overtaken. Failures become standing errors per file,
 * shown through LiveErrors and the window title. Files that failed stay in the plan, so the next
 * edit reloads them. The plan is rebuilt on the main thread after each program or scene swap and
 * whenever frames create new pipelines.
 */
#include "app/live_reload.h"

#include "app/live_jobs.h"
#include "app/live_timeline.h"
#include "assets/data_files.h"
#include "assets/data_paths.h"
#include "error.h"
#include "music/music_player.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "shaders/program_compiler.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <exception>
#include <set>
#include <ostream>

namespace vantorel {

// What the watch thread needs to post reloads, as the main thread last saw it.
struct LiveReload::Plan {
    // Gives a program reload job what it needs without reading the registry from the worker: the
    // program's extra stages, and the pipelines already made, which get rebuilt with the new code.
    struct Program {
        StageFlags flags = StageFlags::None;
        std::vector<gpu::PipelineDesc> pipelines; // the ones made so far, made again with new code
    };
    // Maps each watched file name to its uses; postChanges looks changed files up here.
    LiveDependencies dependencies;
    std::map<std::string, Program> programs;
    // Names registered when the plan was published, copied into each scene job.
    KnownNames known;
    PipelineTargets targets;
};

// What one batch of changes has posted already: a program that several changed files feed, or a
// scene that names several of them, is rebuilt once.
struct LiveReload::Batch {
    // Programs and scene indexes already posted in the current poll pass; addOnce makes the check.
    std::vector<std::string> programs;
    std::vector<std::uint32_t> scenes;
};

namespace {

// How often the watch thread reads the file events.
constexpr std::chrono::milliseconds WatchInterval{5};

// Throws when the data files have no directory on disk, since nothing could be watched; the
// constructor lets the throw propagate.
std::filesystem::path dataDirectoryOf(const DataFiles& files) {
    if (!files.dataDirectory()) {
        throw Error("-live needs the data files in the Data folder: vantorel-release carries its data built in");
    }
    return *files.dataDirectory();
}

// Appends only when the value is absent and returns true only then, so callers can act once per
// value; the search is linear.
template <typename T>
bool addOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) != list.end()) {
        return false;
    }
    list.push_back(value);
    return true;
}

// The bytes of a file read by a job, for the registry.
std::vector<std::uint8_t> takeBytes(DataFile& file) {
    // Owned storage is moved out, leaving the job's file empty; otherwise the bytes live elsewhere
    // and are copied.
    if (file.ownsBytes) {
        return std::move(file.storage);
    }
    return {file.bytes, file.bytes + file.size};
}

StageFlags stageFlagsOf(const ShaderProgram& program) {
    StageFlags flags = StageFlags::None;
    if (program.hasTessellation) {
        flags = flags | StageFlags::Tessellation;
    }
    if (program.hasGeometry) {
        flags = flags | StageFlags::Geometry;
    }
    return flags;
}

// Collects the keys of a map into a sorted set, e.g. the names of every registered program.
template <typename Map>
std::set<std::string> namesOf(const Map& map) {
    std::set<std::string> names;
    for (const auto& entry : map) {
        names.insert(entry.first);
    }
    return names;
}

} // namespace

// The steps run in a fixed order: replacement is enabled before any job can install, and the plan
// is published before the watch thread starts, so the thread's first currentPlan call already
// returns a plan.
LiveReload::LiveReload(LiveReloadContext context, std::chrono::milliseconds quietTime)
    : context_(std::move(context)), dataDirectory_(dataDirectoryOf(context_.dataFiles)),
      device_(context_.graphics.device.get()), compiler_(makeProgramCompiler()), watcher_(quietTime) {
    if (!compiler_) {
        throw Error("-live needs the shader compiler: vantorel-release carries none");
    }
    context_.dataFiles.enableReplacement();
    context_.textures.enableReplacement();
    context_.programs.enableReplacement();
    // Reloads register what they read themselves; the loading indicator is over.
    context_.dataFiles.setFileLoadedCallback({});
    publishPlan();
    watchThread_ = std::thread([this] { watchFiles(); });
}

// stopping_ is set under stopMutex_ so the watch thread's wait predicate sees it. The watch thread
// holds stopMutex_ while it polls and posts, so this lock waits for a running pass to end. After
// join, no further posts happen.
LiveReload::~LiveReload() {
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopChanged_.notify_one();
    watchThread_.join();
}

// Renews the plan from the registries, the scenes and the files that failed, and watches every
// file in it.
void LiveReload::publishPlan() {
    auto plan = std::make_shared<Plan>();
    plan->dependencies =
        collectDependencies(context_.programs, context_.textures, context_.app.scenes, context_.sceneFiles);
    // Sources of a program, and inputs of a scene, whose last reload failed are not in the
    // registries or scenes, so they are added back here to stay watched.
    for (const auto& [program, sources] : failedProgramSources_) {
        plan->dependencies.addProgram(program, sources);
    }
    for (const auto& [scene, inputs] : failedSceneInputs_) {
        for (const std::string& input : inputs) {
            plan->dependencies.addScene(scene, input);
        }
    }
    for (const auto& [name, program] : context_.programs.programs()) {
        plan->programs[name] = {stageFlagsOf(program), device_->pipelinesOf(program.program)};
    }
    plan->known = {namesOf(context_.programs.programs()), namesOf(context_.textures.records()),
                   namesOf(context_.dataFiles.entries())};
    plan->targets = pipelineTargets(context_.graphics);
    // Remembers the device's pipeline count at publish time; betweenFrames republishes when the
    // count moves.
    planPipelines_ = device_->stats().pipelinesCreated;
    {
        const std::lock_guard lock(watcherMutex_);
        // Names rejected by isSafeDataName are not watched. One watch id can carry several names;
        // addOnce keeps each id's list free of repeats.
        for (const auto& [name, uses] : plan->dependencies.files()) {
            if (!isSafeDataName(dataDirectory_, name)) {
                continue;
            }
            const platform::WatchedFileId id = watcher_.watch(dataDirectory_ / name);
            if (id >= watchedNames_.size()) {
                watchedNames_.resize(id + 1);
            }
            addOnce(watchedNames_[id], name);
        }
    }
    // The plan is built fully before the swap under planMutex_, so the watch thread gets either
    // the old plan or the new one whole; holders of the old shared_ptr keep it alive.
    const std::lock_guard lock(planMutex_);
    plan_ = std::move(plan);
}

// The reference belongs to the plan current at the call and lasts only while that plan is current
// or otherwise held.
const LiveDependencies& LiveReload::dependencies() const { return plan_->dependencies; }

std::shared_ptr<const LiveReload::Plan> LiveReload::currentPlan() {
    const std::lock_guard lock(planMutex_);
    return plan_;
}

void LiveReload::betweenFrames() {
    // exchange clears the flag, so each stored poll error is printed once.
    if (watchFailed_.exchange(false)) {
        const std::lock_guard lock(watchErrorMutex_);
        context_.errors << watchError_ << std::endl;
    }
    // A frame made a pipeline (wireframe, bound boxes): a reload of its program makes it again.
    if (device_->stats().pipelinesCreated != planPipelines_) {
        try {
            publishPlan();
        } catch (const Error& error) {
            context_.errors << error.text() << std::endl;
        }
    }
    worker_.runFinished();
}

// The watch thread.
void LiveReload::watchFiles() {
    std::vector<std::string> changed;
    std::unique_lock stop(stopMutex_);
    // With the predicate, wait_for returns true only once stopping_ is set; a timeout returns
    // false and starts a poll pass about every WatchInterval.
    while (!stopChanged_.wait_for(stop, WatchInterval, [this] { return stopping_; })) {
        changed.clear();
        try {
            // watcherMutex_ guards watcher_ and watchedNames_ against publishPlan, which runs on
            // the main thread.
            const std::lock_guard lock(watcherMutex_);
            for (const platform::WatchedFileId id : watcher_.poll(platform::WatchClock::now())) {
                changed.insert(changed.end(), watchedNames_[id].begin(), watchedNames_[id].end());
            }
        } catch (const Error& error) {
            // A poll error is stored for betweenFrames to print on the main thread, and the loop
            // keeps polling.
            const std::lock_guard lock(watchErrorMutex_);
            watchError_ = error.text();
            watchFailed_ = true;
        }
        if (changed.empty()) {
            continue;
        }
        // Uses one plan snapshot for the whole batch; the shared_ptr keeps it alive even if the
        // main thread publishes a newer plan meanwhile.
        const std::shared_ptr<const Plan> plan = currentPlan();
        // A fresh batch per pass, so posts are deduplicated only within one poll.
        Batch batch;
        for (const std::string& file : changed) {
            postChanges(*plan, file, batch);
        }
    }
}

void LiveReload::postChanges(const Plan& plan, const std::string& file, Batch& batch) {
    // A file no longer in the plan's dependencies posts nothing.
    const FileUses* uses = plan.dependencies.find(file);
    if (!uses) {
        return;
    }
    // Example: two changed include files that both feed one program post a single rebuild of that
    // program.
    for (const std::string& program : uses->programs) {
        if (addOnce(batch.programs, program)) {
            postProgram(plan, program);
        }
    }
    // Texture, camera path and music posts are not deduplicated by the batch.
    if (uses->texture) {
        postTexture(file);
    }
    if (uses->cameraPath) {
        postCameraPath(file);
    }
    if (uses->music) {
        postMusic(file);
    }
    for (const std::uint32_t scene : uses->scenes) {
        if (addOnce(batch.scenes, scene)) {
            postScene(plan, scene);
        }
    }
}

std::uint64_t LiveReload::nextGeneration(const std::string& key) {
    // posted_ counts every post; each finish step raises finished_, stale or not, so the two can
    // be compared.
    posted_.fetch_add(1);
    const std::lock_guard lock(generationsMutex_);
    // Example: two saves of a shader post generations 1 and 2 under its program key; when job 1
    // finishes, the stored value is 2, so isLatest fails and that result is dropped.
    return ++generations_[key];
}

bool LiveReload::isLatest(const std::string& key, std::uint64_t generation) {
    const std::lock_guard lock(generationsMutex_);
    const auto found = generations_.find(key);
    // A key that was never posted is never latest.
    return found != generations_.end() && found->second == generation;
}

void LiveReload::postProgram(const Plan& plan, const std::string& name) {
    // A program missing from the plan is not registered yet and is skipped here.
    const auto found = plan.programs.find(name);
    if (found == plan.programs.end()) {
        return;
    }
    const std::uint64_t generation = nextGeneration("program:" + name);
    worker_.post([this, name, flags = found->second.flags, pipelines = found->second.pipelines, generation] {
        // Staging and compiling against the device run on the worker. The closure it returns holds
        // the result through a shared_ptr until the main thread swaps it in.
        auto reload = std::make_shared<ProgramReload>(
            stageProgramReload(*compiler_, *device_, dataDirectory_, name, flags, pipelines));
        return [this, name, reload, generation] {
            finishGuarded(name, [&] { finishProgram(*reload, generation); });
        };
    });
}

void LiveReload::postTexture(const std::string& name) {
    const std::uint64_t generation = nextGeneration("texture:" + name);
    worker_.post([this, name, generation] {
        auto reload = std::make_shared<TextureReload>(stageTextureReload(context_.dataFiles, *device_, name));
        return [this, name, reload, generation] {
            finishGuarded(name, [&] { finishTexture(name, *reload, generation); });
        };
    });
}

void LiveReload::postCameraPath(const std::string& name) {
    const std::uint64_t generation = nextGeneration("camera:" + name);
    worker_.post([this, name, generation] {
        auto reload = std::make_shared<CameraPathReload>(loadCameraPathReload(context_.dataFiles, name));
        return [this, name, reload, generation] {
            finishGuarded(name, [&] { finishCameraPath(name, *reload, generation); });
        };
    });
}

void LiveReload::postMusic(const std::string& name) {
    // Every music file shares one key, so a newer music post makes an older one stale even when it
    // names another file.
    const std::uint64_t generation = nextGeneration("music");
    worker_.post([this, name, generation] {
        auto reload = std::make_shared<MusicReload>(decodeMusicReload(context_.dataFiles, name));
        return [this, name, reload, generation] {
            finishGuarded(name, [&] { finishMusic(name, *reload, generation); });
        };
    });
}

void LiveReload::postScene(const Plan& plan, std::uint32_t index) {
    // Indexes beyond the scene file list are ignored.
    if (index >= context_.sceneFiles.size()) {
        return;
    }
    const std::string& name = context_.sceneFiles[index];
    const std::uint64_t generation = nextGeneration("scene:" + std::to_string(index));
    // mutable lets known be moved into the sources instead of being copied a second time.
    worker_.post([this, known = plan.known, targets = plan.targets, name, index, generation]() mutable {
        SceneReloadSources sources{*compiler_, *device_, context_.dataFiles, dataDirectory_, targets, std::move(known)};
        auto reload = std::make_shared<SceneReload>(prepareSceneReload(sources, name));
        return [this, name, index, reload, generation] {
            finishGuarded(name, [&] { finishScene(index, *reload, generation); });
        };
    });
}

void LiveReload::finishProgram(ProgramReload& reload, std::uint64_t generation) {
    // Counted before the staleness check, so dropped results count as finished too.
    ++finished_;
    const std::string name = reload.staged.name;
    if (!isLatest("program:" + name, generation)) {
        return;
    }
    if (reload.outcome.failed()) {
        // Publishing these sources keeps them in the plan, so the next edit to any of them
        // rebuilds the program.
        failedProgramSources_[name] = reload.staged.code.sources;
        reportFailure(name, reload.outcome);
    } else {
        context_.programs.installProgram(std::move(reload.staged));
        failedProgramSources_.erase(name);
        reportLoaded(name);
    }
    // Republished after success and after failure, since the program's sources or pipelines may
    // have changed.
    publishPlan();
}

void LiveReload::finishTexture(const std::string& name, TextureReload& reload, std::uint64_t generation) {
    ++finished_;
    if (!isLatest("texture:" + name, generation)) {
        return;
    }
    if (reload.outcome.failed()) {
        reportFailure(name, reload.outcome);
        return;
    }
    context_.textures.installTexture(name, std::move(reload.texture));
    // The texture's bytes are registered too.
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

void LiveReload::finishCameraPath(const std::string& name, CameraPathReload& reload, std::uint64_t generation) {
    ++finished_;
    if (!isLatest("camera:" + name, generation)) {
        return;
    }
    if (reload.outcome.failed()) {
        reportFailure(name, reload.outcome);
        return;
    }
    std::vector<Scene>& scenes = context_.app.scenes;
    // Every scene is checked before any segment changes, so a path that is too long leaves
    // everything as it was. Example: a segment using this file counts the new path's 40 keys;
    // another segment holding a 30-key path adds 30; the scene's 70 rows are checked against
    // MaxSceneCameraRows.
    for (const Scene& scene : scenes) {
        std::size_t rows = 0;
        for (const Segment& segment : scene.segments) {
            const bool user = segment.cameraName == name;
            rows += user ? reload.path.keys.size() : segment.cameraPath ? segment.cameraPath->keys.size() : 0;
        }
        if (rows > MaxSceneCameraRows) {
            reportFailure(name, {"Too many camera path rows in scene: at most " + std::to_string(MaxSceneCameraRows) +
                                     " over all segments are allowed",
                                 ""});
            return;
        }
    }
    for (Scene& scene : scenes) {
        // Every segment that names this file gets the new path, in every scene.
        for (Segment& segment : scene.segments) {
            if (segment.cameraName == name) {
                segment.cameraPath = reload.path;
            }
        }
    }
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

void LiveReload::finishMusic(const std::string& name, MusicReload& reload, std::uint64_t generation) {
    ++finished_;
    if (!isLatest("music", generation)) {
        return;
    }
    if (reload.outcome.failed()) {
        reportFailure(name, reload.outcome);
        return;
    }
    // Stopping playback released the song for good: then there is nothing to play.
    if (context_.app.music) {
        context_.app.music->replaceSong(std::move(reload.song));
    }
    // The bytes are registered even when no player is left to play the song.
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

void LiveReload::finishScene(std::uint32_t index, SceneReload& reload, std::uint64_t generation) {
    ++finished_;
    if (!isLatest("scene:" + std::to_string(index), generation)) {
        return;
    }
    const std::string& name = context_.sceneFiles[index];
    if (reload.outcome.failed()) {
        reportFailure(name, reload.outcome);
        // Keeping the inputs watched means the next edit to any of them retries the scene.
        failedSceneInputs_[index] = reload.inputs;
    } else if (installScene(index, reload)) {
        failedSceneInputs_.erase(index);
        reportLoaded(name);
    } else {
        failedSceneInputs_[index] = reload.inputs;
    }
    publishPlan();
}

// Registers what the worker made for names still new, then builds the scene from the parsed
// declarations (every name it meets is in the registries now, so nothing is read or compiled
// here) and puts it in place of the old one. Nothing is replaced when building fails.
bool LiveReload::installScene(std::uint32_t index, SceneReload& reload) {
    // Only names not yet registered are taken from the job; names already registered keep their
    // current version, which their own reloads update.
    for (StagedShaderProgram& program : reload.programs) {
        if (!context_.programs.programs().contains(program.name)) {
            context_.programs.installProgram(std::move(program));
        }
    }
    for (TextureReload& texture : reload.textures) {
        if (!context_.textures.records().contains(texture.file.name)) {
            context_.textures.installTexture(texture.file.name, std::move(texture.texture));
            context_.dataFiles.replaceDataFile(texture.file.name, takeBytes(texture.file));
        }
    }
    for (DataFile& file : reload.cameraFiles) {
        if (!context_.dataFiles.entries().contains(file.name)) {
            context_.dataFiles.replaceDataFile(file.name, takeBytes(file));
        }
    }
    CameraState startingCamera; // a Camera block sets the starting camera, not the one being flown
    SceneReadContext sceneContext{context_.dataFiles, startingCamera, [this](const Declaration& declaration) {
                                      return buildMesh(declaration, context_.meshes);
                                  }};
    Scene scene;
    // On a read error the scene list stays unchanged, though the programs, textures and files
    // registered above stay registered.
    try {
        scene = readScene(reload.tree, sceneContext);
    } catch (const Error& error) {
        reportFailure(context_.sceneFiles[index], {error.text(), ""});
        return false;
    }
    AppState& app = context_.app;
    // Only scene 0 decides the music, so its name is compared before and after the swap.
    const std::string previousMusic = app.scenes.front().music;
    app.scenes[index] = std::move(scene);
    // Lays the timeline out again for the new scene's length while keeping the playing position.
    relayTimeline(app, context_.counterNow());
    context_.dataFiles.replaceDataFile(context_.sceneFiles[index], takeBytes(reload.file));
    const std::string& music = app.scenes.front().music;
    // A changed, non-empty music name posts a music job; an emptied name leaves the current song
    // playing.
    if (index == 0 && music != previousMusic && !music.empty()) {
        postMusic(music);
    }
    return true;
}

// A swap that fails (a device or system error) is reported like a file that failed to load.
void LiveReload::finishGuarded(const std::string& file, const std::function<void()>& step) {
    // Error is caught first so its own text is reported; any other standard exception reports
    // what().
    try {
        step();
    } catch (const Error& error) {
        reportFailure(file, {error.text(), ""});
    } catch (const std::exception& error) {
        reportFailure(file, {error.what(), ""});
    }
}

void LiveReload::reportFailure(const std::string& file, const JobOutcome& outcome) {
    // The full compiler output goes to the errors stream; the parsed entries are what gets shown.
    context_.errors << outcome.diagnostics << outcome.error << std::endl;
    std::vector<LiveError> errors = parseDiagnostics(outcome.diagnostics);
    if (errors.empty()) {
        errors.push_back({"Data/" + file, 0, outcome.error});
    }
    const auto standing = std::find_if(standing_.begin(), standing_.end(),
                                       [&](const auto& entry) { return entry.first == file; });
    // A file that fails again keeps its place, so entries stay in order of first failure.
    if (standing != standing_.end()) {
        standing->second = std::move(errors);
    } else {
        standing_.emplace_back(file, std::move(errors));
    }
    publishErrors();
}

void LiveReload::reportLoaded(const std::string& file) {
    // Always logged; a standing error is cleared and announced only when the file had one.
    context_.console << "Reloaded " << file << std::endl;
    const auto standing = std::find_if(standing_.begin(), standing_.end(),
                                       [&](const auto& entry) { return entry.first == file; });
    if (standing == standing_.end()) {
        return;
    }
    standing_.erase(standing);
    context_.errors << "Loaded again: " << file << std::endl;
    publishErrors();
}

void LiveReload::publishErrors() {
    // Rebuilt from scratch in standing_ order on every call.
    errors_.entries.clear();
    for (const auto& [file, errors] : standing_) {
        for (const LiveError& error : errors) {
            // Drops exact repeats; e.g. a broken include shared by two programs reports the same
            // FILE:LINE message twice and shows once. The check is quadratic in the number of
            // entries.
            const bool repeated = std::any_of(errors_.entries.begin(), errors_.entries.end(), [&](const LiveError& shown) {
                return shown.file == error.file && shown.line == error.line && shown.message == error.message;
            });
            if (!repeated) {
                errors_.entries.push_back(error);
            }
        }
    }
    // version rises on every publish, even when the entries come out the same.
    ++errors_.version;
    const std::string title = liveTitle(errors_);
    // The title is pushed only when it changed and a setter was supplied; title_ tracks it either
    // way.
    if (title != title_ && context_.setTitle) {
        context_.setTitle(title);
    }
    title_ = title;
}

} // namespace vantorel
