// The main thread's side of live reload: putting what a reload built in place, and the errors.
#include "app/live/diagnostics.h"
#include "app/live/live_jobs.h"
#include "app/live/live_reload.h"
#include "app/live/live_timeline.h"
#include "app/sync/track_frame.h"
#include "assets/data_files.h"
#include "error.h"
#include "music/music_player.h"
#include "render/mesh.h"
#include "render/render_object.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/track_file.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace vantorel {
namespace {

// The bytes of a file read by a job, for the registry.
std::vector<std::uint8_t> takeBytes(DataFile& file) {
    if (file.ownsBytes) {
        return std::move(file.storage);
    }
    return {file.bytes, file.bytes + file.size};
}

} // namespace

void LiveReload::finishProgram(const ReloadTicket& ticket, ProgramReload& reload) {
    ++finished_;
    const std::string& name = ticket.target.name;
    if (!isLatest(ticket)) {
        return;
    }
    if (reload.outcome.failed()) {
        failedProgramSources_[name] = reload.staged.code.sources;
        reportFailure(name, reload.outcome);
    } else {
        context_.programs.installProgram(std::move(reload.staged));
        bindTrackBlocks(context_.app, context_.programs);
        failedProgramSources_.erase(name);
        reportLoaded(name);
    }
    planStale_ = true;
}

// Counts a reload finished; true when its result is to be swapped in: it is the newest of its
// target, and it worked (else its failure is reported here).
bool LiveReload::isToSwap(const ReloadTicket& ticket, const std::string& file, const JobOutcome& outcome) {
    ++finished_;
    if (!isLatest(ticket)) {
        return false;
    }
    if (outcome.failed()) {
        reportFailure(file, outcome);
        return false;
    }
    return true;
}

void LiveReload::finishTexture(const ReloadTicket& ticket, TextureReload& reload) {
    const std::string& name = ticket.target.name;
    if (!isToSwap(ticket, name, reload.outcome)) {
        return;
    }
    context_.textures.installTexture(name, std::move(reload.texture));
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

void LiveReload::finishCameraPath(const ReloadTicket& ticket, CameraPathReload& reload) {
    const std::string& name = ticket.target.name;
    if (!isToSwap(ticket, name, reload.outcome)) {
        return;
    }
    std::vector<Scene>& scenes = context_.app.scenes;
    for (const Scene& scene : scenes) {
        checkSceneCameraRows(sceneCameraRowsWith(scene, name, reload.path.keys.size()));
    }
    const auto path = std::make_shared<const CameraPath>(std::move(reload.path));
    for (Scene& scene : scenes) {
        for (Segment& segment : scene.segments) {
            if (segment.cameraName == name) {
                segment.cameraPath = path;
            }
        }
    }
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

void LiveReload::finishMusic(const ReloadTicket& ticket, const std::string& name, MusicReload& reload) {
    if (!isToSwap(ticket, name, reload.outcome)) {
        return;
    }
    // Stopping playback released the song for good: then there is nothing to play, but the
    // shaders still see the new song.
    if (context_.app.music) {
        context_.app.music->replaceSong(std::move(reload.song));
    }
    context_.app.musicAnalysis.setSong(std::move(reload.mono));
    context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    reportLoaded(name);
}

// The editor of a -sync run owns the keys: a track file edited meanwhile changes nothing, and the
// file the player itself wrote is what it holds already.
void LiveReload::finishTrackFile(const ReloadTicket& ticket, const std::string& name, TrackFileReload& reload) {
    if (!isToSwap(ticket, name, reload.outcome)) {
        return;
    }
    AppState& app = context_.app;
    const bool ownWrite = !reload.missing && app.authoring.tracksWritten.size() == reload.file.size &&
                          std::equal(reload.file.bytes, reload.file.bytes + reload.file.size,
                                     app.authoring.tracksWritten.begin());
    if (!reload.missing) {
        context_.dataFiles.replaceDataFile(name, takeBytes(reload.file));
    }
    if (ownWrite) {
        return;
    }
    if (app.authoring.editorConnected) {
        context_.errors << name << " changed while a sync editor is connected: the editor's keys stay"
                        << std::endl;
        return;
    }
    app.tracks.replaceAllKeys(reload.keys);
    reportLoaded(name);
}

void LiveReload::finishScene(const ReloadTicket& ticket, SceneReload& reload) {
    ++finished_;
    const std::uint32_t index = ticket.target.scene;
    if (!isLatest(ticket)) {
        return;
    }
    const std::string& name = context_.sceneFiles[index];
    if (reload.outcome.failed()) {
        reportFailure(name, reload.outcome);
        failedSceneInputs_[index] = reload.inputs;
    } else if (installScene(index, reload)) {
        failedSceneInputs_.erase(index);
        reportLoaded(name);
        forgetUnnamedFiles();
    } else {
        failedSceneInputs_[index] = reload.inputs;
    }
    planStale_ = true;
}

// Registers what the worker made for names still new, then builds the scene from the parsed
// declarations (every name it meets is in the registries now, so nothing is read or compiled
// here) and puts it in place of the old one. Nothing is replaced when building fails.
bool LiveReload::installScene(std::uint32_t index, SceneReload& reload) {
    for (StagedShaderProgram& program : reload.programs) {
        if (!context_.programs.programs().contains(program.name)) {
            context_.programs.installProgram(std::move(program));
        }
    }
    bindTrackBlocks(context_.app, context_.programs);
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
    SceneReadContext sceneContext{
        context_.dataFiles, startingCamera,
        [this](const Declaration& declaration) { return buildMesh(declaration, context_.meshes); },
        context_.sceneFiles[index]};
    Scene scene;
    try {
        scene = readScene(reload.tree, sceneContext);
    } catch (const Error& error) {
        reportFailure(context_.sceneFiles[index], {error.text(), ""});
        return false;
    }
    if (index == 0 && musicRequired_ && scene.music.empty()) {
        reportFailure(context_.sceneFiles[index], {"No music file defined!", ""});
        return false;
    }
    AppState& app = context_.app;
    const std::string previousMusic = app.scenes.front().music;
    const std::string previousTracks = trackFileName(app.scenes.front());
    app.scenes[index] = std::move(scene);
    relayTimeline(app, context_.counterNow());
    context_.dataFiles.replaceDataFile(context_.sceneFiles[index], takeBytes(reload.file));
    const std::string& music = app.scenes.front().music;
    if (index == 0 && music != previousMusic && !music.empty()) {
        postMusic(music);
    }
    if (index == 0 && trackFileName(app.scenes.front()) != previousTracks) {
        postTrackFile(trackFileName(app.scenes.front()), !app.scenes.front().tracks.has_value());
    }
    return true;
}

// A swap that fails (a device or system error) is reported like a file that failed to load.
void LiveReload::finishGuarded(const std::string& file, const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& error) {
        reportFailure(file, {error.text(), ""});
    } catch (const std::exception& error) {
        reportFailure(file, {error.what(), ""});
    }
}

// The data files the scenes name now: the scene files, the programs and textures their objects
// use, their camera paths, the sound track and the track file.
std::set<std::string> LiveReload::namedFiles() const {
    std::set<std::string> named(context_.sceneFiles.begin(), context_.sceneFiles.end());
    std::set<const ShaderProgram*> programs;
    std::set<const TextureRecord*> textures;
    for (const Scene& scene : context_.app.scenes) {
        for (const auto& object : scene.renderObjects) {
            programs.insert(object->program);
            for (const TextureBinding& binding : object->textures) {
                textures.insert(binding.record);
            }
        }
        for (const Segment& segment : scene.segments) {
            named.insert(segment.cameraName);
        }
    }
    for (const auto& [name, program] : context_.programs.programs()) {
        if (programs.contains(&program)) {
            named.insert(name);
        }
    }
    for (const auto& [name, record] : context_.textures.records()) {
        if (textures.contains(&record)) {
            named.insert(name);
        }
    }
    if (!context_.app.scenes.empty()) {
        named.insert(context_.app.scenes.front().music);
        named.insert(trackFileName(context_.app.scenes.front()));
    }
    return named;
}

// After a scene changed: the errors of files no scene names any more go, and a program no scene
// uses is no longer rebuilt when its sources change.
void LiveReload::forgetUnnamedFiles() {
    const std::set<std::string> named = namedFiles();
    std::erase_if(failedProgramSources_, [&](const auto& entry) { return !named.contains(entry.first); });
    const std::size_t before = standing_.size();
    std::erase_if(standing_, [&](const auto& entry) { return !named.contains(entry.first); });
    if (standing_.size() != before) {
        publishErrors();
    }
}

void LiveReload::reportFailure(const std::string& file, const JobOutcome& outcome) {
    context_.errors << outcome.diagnostics << outcome.error << std::endl;
    std::vector<LiveError> errors = parseDiagnostics(outcome.diagnostics);
    if (errors.empty()) {
        errors.push_back({"Data/" + file, 0, outcome.error});
    }
    const auto standing = std::find_if(standing_.begin(), standing_.end(),
                                       [&](const auto& entry) { return entry.first == file; });
    if (standing != standing_.end()) {
        standing->second = std::move(errors);
    } else {
        standing_.emplace_back(file, std::move(errors));
    }
    publishErrors();
}

void LiveReload::reportLoaded(const std::string& file) {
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
    LiveErrors& shown = context_.app.authoring.liveErrors;
    shown.entries.clear();
    for (const auto& [file, errors] : standing_) {
        for (const LiveError& error : errors) {
            const bool repeated = std::any_of(shown.entries.begin(), shown.entries.end(), [&](const LiveError& other) {
                return other.file == error.file && other.line == error.line && other.message == error.message;
            });
            if (!repeated) {
                shown.entries.push_back(error);
            }
        }
    }
    ++shown.version;
}

} // namespace vantorel
