// Watching, the plan of what each file feeds, and posting reloads.
#include "app/live/live_reload.h"

#include "app/live/live_jobs.h"
#include "assets/data_files.h"
#include "assets/data_paths.h"
#include "error.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "shaders/program_compiler.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace vantorel {

// What the watch thread needs to post reloads, as the main thread last saw it.
struct LiveReload::Plan {
    struct Program {
        StageFlags flags = StageFlags::None;
        std::vector<gpu::PipelineDesc> pipelines; // the ones made so far, made again with new code
        std::vector<std::uint32_t> scenes;        // the scenes whose objects draw with it
    };
    LiveDependencies dependencies;
    std::map<std::string, Program> programs;
    KnownNames known;
    PipelineTargets targets;
};

// What one batch of changes has posted already: a scene that names several changed files is
// rebuilt once.
struct LiveReload::Batch {
    std::vector<std::uint32_t> scenes;
};

namespace {

// How often the watch thread reads the file events.
constexpr std::chrono::milliseconds WatchInterval{5};

std::filesystem::path dataDirectoryOf(const DataFiles& files) {
    if (!files.dataDirectory()) {
        throw Error("-live needs the data files in the Data folder: vantorel-release carries its data built in");
    }
    return *files.dataDirectory();
}

template <typename T>
bool addOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) != list.end()) {
        return false;
    }
    list.push_back(value);
    return true;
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

template <typename Map>
std::set<std::string> namesOf(const Map& map) {
    std::set<std::string> names;
    for (const auto& entry : map) {
        names.insert(entry.first);
    }
    return names;
}

} // namespace

LiveReload::LiveReload(LiveReloadContext context, std::chrono::milliseconds quietTime)
    : context_(std::move(context)), dataDirectory_(dataDirectoryOf(context_.dataFiles)),
      musicRequired_(context_.app.music != nullptr), device_(context_.graphics.device.get()),
      compiler_(context_.programs.makeProgramCompiler()), watcher_(quietTime) {
    if (!compiler_) {
        throw Error("-live needs the shader compiler: vantorel-release carries none");
    }
    // The data folder itself, or any folder in it, may be replaced (a copy put in its place): the
    // watches follow the paths.
    watcher_.followFrom(std::filesystem::absolute(dataDirectory_).lexically_normal().parent_path());
    context_.dataFiles.enableReplacement();
    context_.textures.enableReplacement();
    context_.programs.enableReplacement();
    // Reloads register what they read themselves; the loading indicator is over.
    context_.dataFiles.setFileLoadedCallback({});
    publishPlan();
    watchThread_ = std::thread([this] { watchFiles(); });
}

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
    for (const auto& [program, sources] : failedProgramSources_) {
        plan->dependencies.addProgram(program, sources);
    }
    for (const auto& [scene, inputs] : failedSceneInputs_) {
        for (const std::string& input : inputs) {
            plan->dependencies.addScene(scene, input);
        }
    }
    std::map<const ShaderProgram*, Plan::Program*> byProgram;
    for (const auto& [name, program] : context_.programs.programs()) {
        Plan::Program& planned = plan->programs[name];
        planned = {stageFlagsOf(program), device_->pipelinesOf(program.program), {}};
        byProgram[&program] = &planned;
    }
    for (std::uint32_t index = 0; index < context_.app.scenes.size(); ++index) {
        for (const std::unique_ptr<RenderObject>& object : context_.app.scenes[index].renderObjects) {
            if (const auto found = byProgram.find(object->program); found != byProgram.end()) {
                addOnce(found->second->scenes, index);
            }
        }
    }
    plan->known = {namesOf(context_.programs.programs()), namesOf(context_.textures.records()),
                   namesOf(context_.dataFiles.entries())};
    plan->targets = pipelineTargets(context_.graphics);
    planPipelines_ = device_->stats().pipelinesCreated;
    {
        const std::lock_guard lock(watcherMutex_);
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
    const std::lock_guard lock(planMutex_);
    plan_ = std::move(plan);
}

LiveDependencies LiveReload::dependencies() const {
    const std::lock_guard lock(planMutex_);
    return plan_->dependencies;
}

std::shared_ptr<const LiveReload::Plan> LiveReload::currentPlan() {
    const std::lock_guard lock(planMutex_);
    return plan_;
}

void LiveReload::betweenFrames() {
    if (watchFailed_.exchange(false)) {
        const std::lock_guard lock(watchErrorMutex_);
        context_.errors << watchError_ << std::endl;
    }
    shownScene_.store(context_.app.currentSceneIndex);
    worker_.runFinished();
    // After swaps, and when a frame made a pipeline (wireframe, bound boxes) that a reload of its
    // program must make again: once, however many swaps there were.
    if (planStale_ || device_->stats().pipelinesCreated != planPipelines_) {
        planStale_ = false;
        try {
            publishPlan();
        } catch (const Error& error) {
            context_.errors << error.text() << std::endl;
        }
    }
}

// The watch thread.
void LiveReload::watchFiles() {
    std::vector<std::string> changed;
    std::unique_lock stop(stopMutex_);
    while (!stopChanged_.wait_for(stop, WatchInterval, [this] { return stopping_; })) {
        changed.clear();
        try {
            const std::lock_guard lock(watcherMutex_);
            for (const platform::WatchedFileId id : watcher_.poll(platform::WatchClock::now())) {
                changed.insert(changed.end(), watchedNames_[id].begin(), watchedNames_[id].end());
            }
        } catch (const Error& error) {
            const std::lock_guard lock(watchErrorMutex_);
            watchError_ = error.text();
            watchFailed_ = true;
        }
        if (changed.empty()) {
            continue;
        }
        const std::shared_ptr<const Plan> plan = currentPlan();
        postPrograms(*plan, changed);
        Batch batch;
        for (const std::string& file : changed) {
            postChanges(*plan, file, batch);
        }
    }
}

// Every program the changed files feed is rebuilt once, those the shown scene draws with first:
// their stages all start compiling at once, side by side on the helpers; the others' stages
// compile as the worker comes to them, so as not to slow the ones on screen.
void LiveReload::postPrograms(const Plan& plan, const std::vector<std::string>& changed) {
    using PlannedProgram = decltype(plan.programs)::value_type; // its name and what the plan holds
    std::vector<const PlannedProgram*> programs;
    for (const std::string& file : changed) {
        if (const FileUses* uses = plan.dependencies.find(file)) {
            for (const std::string& name : uses->programs) {
                if (const auto found = plan.programs.find(name); found != plan.programs.end()) {
                    addOnce(programs, &*found);
                }
            }
        }
    }
    const std::uint32_t shown = shownScene_.load();
    const auto offScreen = std::stable_partition(programs.begin(), programs.end(), [&](const PlannedProgram* program) {
        const std::vector<std::uint32_t>& scenes = program->second.scenes;
        return std::find(scenes.begin(), scenes.end(), shown) != scenes.end();
    });
    for (auto program = programs.begin(); program != offScreen; ++program) {
        compiler_->compileAhead((*program)->first, (*program)->second.flags, dataDirectory_);
    }
    for (const PlannedProgram* program : programs) {
        postProgram(plan, program->first);
    }
}

void LiveReload::postChanges(const Plan& plan, const std::string& file, Batch& batch) {
    const FileUses* uses = plan.dependencies.find(file);
    if (!uses) {
        return;
    }
    if (uses->texture) {
        postTexture(file);
    }
    if (uses->cameraPath) {
        postCameraPath(file);
    }
    if (uses->music) {
        postMusic(file);
    }
    if (uses->trackFile) {
        postTrackFile(file, uses->trackFileOptional);
    }
    for (const std::uint32_t scene : uses->scenes) {
        if (addOnce(batch.scenes, scene)) {
            postScene(plan, scene);
        }
    }
}

ReloadTicket LiveReload::post(ReloadTarget target) {
    posted_.fetch_add(1);
    const std::lock_guard lock(generationsMutex_);
    const std::uint64_t generation = ++generations_[target];
    return {std::move(target), generation};
}

bool LiveReload::isLatest(const ReloadTicket& ticket) {
    const std::lock_guard lock(generationsMutex_);
    const auto found = generations_.find(ticket.target);
    return found != generations_.end() && found->second == ticket.generation;
}

void LiveReload::postProgram(const Plan& plan, const std::string& name) {
    const Plan::Program& planned = plan.programs.at(name);
    const ReloadTicket ticket = post({ReloadTarget::Kind::Program, name});
    worker_.post([this, ticket, flags = planned.flags, pipelines = planned.pipelines] {
        auto reload = std::make_shared<ProgramReload>();
        reload->staged.name = ticket.target.name;
        // A newer save of it is queued already when a burst of saves ends each at once: that one
        // does the work.
        if (isLatest(ticket)) {
            *reload = stageProgramReload(*compiler_, *device_, dataDirectory_, ticket.target.name, flags, pipelines);
        }
        return [this, ticket, reload] {
            finishGuarded(ticket.target.name, [&] { finishProgram(ticket, *reload); });
        };
    });
}

void LiveReload::postTexture(const std::string& name) {
    const ReloadTicket ticket = post({ReloadTarget::Kind::Texture, name});
    worker_.post([this, ticket] {
        auto reload = std::make_shared<TextureReload>();
        if (isLatest(ticket)) {
            *reload = stageTextureReload(context_.dataFiles, *device_, ticket.target.name);
        }
        return [this, ticket, reload] {
            finishGuarded(ticket.target.name, [&] { finishTexture(ticket, *reload); });
        };
    });
}

void LiveReload::postCameraPath(const std::string& name) {
    const ReloadTicket ticket = post({ReloadTarget::Kind::CameraPath, name});
    worker_.post([this, ticket] {
        auto reload = std::make_shared<CameraPathReload>();
        if (isLatest(ticket)) {
            *reload = loadCameraPathReload(context_.dataFiles, ticket.target.name);
        }
        return [this, ticket, reload] {
            finishGuarded(ticket.target.name, [&] { finishCameraPath(ticket, *reload); });
        };
    });
}

// The sound track is one target whatever its file: a newer scene may name another.
void LiveReload::postMusic(const std::string& name) {
    const ReloadTicket ticket = post({ReloadTarget::Kind::Music, ""});
    worker_.post([this, ticket, name] {
        auto reload = std::make_shared<MusicReload>();
        if (isLatest(ticket)) {
            *reload = decodeMusicReload(context_.dataFiles, name);
        }
        return [this, ticket, name, reload] {
            finishGuarded(name, [&] { finishMusic(ticket, name, *reload); });
        };
    });
}

// The track file is one target whatever its name: a newer first scene may name another.
void LiveReload::postTrackFile(const std::string& name, bool optional) {
    const ReloadTicket ticket = post({ReloadTarget::Kind::TrackFile, ""});
    worker_.post([this, ticket, name, optional] {
        auto reload = std::make_shared<TrackFileReload>(
            readTrackFileReload(context_.dataFiles, dataDirectory_, name, optional));
        return [this, ticket, name, reload] {
            finishGuarded(name, [&] { finishTrackFile(ticket, name, *reload); });
        };
    });
}

void LiveReload::postScene(const Plan& plan, std::uint32_t index) {
    if (index >= context_.sceneFiles.size()) {
        return;
    }
    const std::string& name = context_.sceneFiles[index];
    const ReloadTicket ticket = post({ReloadTarget::Kind::Scene, "", index});
    worker_.post([this, known = plan.known, targets = plan.targets, name, ticket]() mutable {
        auto reload = std::make_shared<SceneReload>();
        if (isLatest(ticket)) {
            SceneReloadSources sources{*compiler_, *device_, context_.dataFiles, dataDirectory_, targets,
                                       std::move(known)};
            *reload = prepareSceneReload(sources, name);
        }
        return [this, name, ticket, reload] { finishGuarded(name, [&] { finishScene(ticket, *reload); }); };
    });
}

} // namespace vantorel
