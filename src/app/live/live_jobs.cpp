/*
 * Builds, off the main thread, what a live reload swaps in: each job reads its data file fresh and
 * then stages a shader program or texture, decodes a song, reads track keys or loads a camera
 * path. runJob runs the work and turns any exception into the result's JobOutcome, so a job always
 * returns whatever it filled in before failing. prepareSceneReload re-parses a scene and walks its
 * Mesh and Segment declarations. It stages textures and checks camera files as it meets them, and
 * it gathers programs it has not seen before. Those programs compile only after the walk, once
 * every mesh has added the pipelines it needs.
 */
#include "app/live/live_jobs.h"

#include "decl/attribute_readers.h"
#include "error.h"
#include "gpu/program_layout.h"
#include "music/music_analysis.h"
#include "render/texture_store.h"

#include <algorithm>
#include <exception>
#include <sstream>

namespace vantorel {
namespace {

// Runs `work`, turning whatever it throws into the outcome's error.
template <typename Work>
void runJob(JobOutcome& outcome, Work&& work) {
    // The handlers run in order, so an Error reports its own text() before the std::exception
    // handler can take it. Any error text set here is non-empty, which is what failed() tests.
    try {
        work();
    } catch (const Error& error) {
        outcome.error = error.text();
    } catch (const std::exception& error) {
        outcome.error = error.what();
    } catch (...) {
        outcome.error = "Unhandled exception";
    }
}

// Keeps the first-seen order and drops duplicates with a linear search, so each name appears once
// in the inputs.
void addName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// A program the scene names for the first time, and the pipelines its objects need.
struct NewProgram {
    StagedShaderProgram staged;
    std::vector<gpu::PipelineDesc> pipelines;
};

// The returned reference points into the vector, so it stays valid only until the next call
// appends another program.
NewProgram& newProgram(std::vector<NewProgram>& programs, const std::string& name, StageFlags flags) {
    for (NewProgram& program : programs) {
        if (program.staged.name == name) {
            return program; // the first request's stage flags decide, as in the cache
        }
    }
    NewProgram& program = programs.emplace_back();
    program.staged.name = name;
    program.staged.flags = flags;
    return program;
}

void noteMesh(const Declaration& declaration, SceneReloadSources& sources, std::vector<NewProgram>& programs,
              SceneReload& reload) {
    // The probe mesh exists only so the flags and pipeline descriptions can be derived from its
    // attributes; it is dropped afterwards.
    Mesh probe;
    readObjectAttributes(declaration, probe);
    if (const char* shader = findAttribute(declaration, "shader"); shader && !sources.known.programs.contains(shader)) {
        NewProgram& program = newProgram(programs, shader, programStageFlags(probe));
        // Pipelines are merged across meshes: two meshes on one new shader that need the same
        // description add it once.
        for (const gpu::PipelineDesc& desc : objectPipelines(sources.targets, probe)) {
            if (std::find(program.pipelines.begin(), program.pipelines.end(), desc) == program.pipelines.end()) {
                program.pipelines.push_back(desc);
            }
        }
    }
    // Each slot is read from the attributes texture0, texture1 and so on, up to gpu::TextureSlots.
    for (int slot = 0; slot < gpu::TextureSlots; ++slot) {
        const std::string attribute = "texture" + std::to_string(slot);
        const char* texture = findAttribute(declaration, attribute.c_str());
        if (!texture || sources.known.textures.contains(texture)) {
            continue;
        }
        const bool staged = std::any_of(reload.textures.begin(), reload.textures.end(),
                                        [&](const TextureReload& other) { return other.file.name == texture; });
        if (!staged) {
            // The name goes into the inputs before the read, so it is still listed when readFresh
            // or staging throws. In that case the exception ends the whole scene job.
            addName(reload.inputs, texture);
            std::ostringstream progress;
            TextureReload& loaded = reload.textures.emplace_back();
            loaded.file = sources.files.readFresh(texture);
            loaded.texture = stageTextureFile(sources.device, loaded.file, progress);
        }
    }
}

void noteCameraPath(const Declaration& declaration, SceneReloadSources& sources, SceneReload& reload) {
    const char* camera = findAttribute(declaration, "camera");
    if (!camera || sources.known.files.contains(camera)) {
        return;
    }
    const bool read = std::any_of(reload.cameraFiles.begin(), reload.cameraFiles.end(),
                                  [&](const DataFile& other) { return other.name == camera; });
    if (!read) {
        // As with textures, the name is recorded before the read so that a failing file still
        // counts as one of the scene's inputs.
        addName(reload.inputs, camera);
        DataFile& file = reload.cameraFiles.emplace_back(sources.files.readFresh(camera));
        loadCameraPath(file); // its errors now, not when the scene is built on the main thread
    }
}

} // namespace

ProgramReload stageProgramReload(ProgramCompiler& compiler, gpu::Device& device,
                                 const std::filesystem::path& dataDirectory, const std::string& name, StageFlags flags,
                                 const std::vector<gpu::PipelineDesc>& pipelines) {
    // The name and flags are set outside the job, so even a failed reload still says which program
    // it was for.
    ProgramReload reload;
    reload.staged.name = name;
    reload.staged.flags = flags;
    std::ostringstream diagnostics;
    runJob(reload.outcome,
           [&] { stageShaderProgram(compiler, device, dataDirectory, pipelines, diagnostics, reload.staged); });
    // The diagnostics are read after runJob, so the compiler's messages survive a failure.
    reload.outcome.diagnostics = diagnostics.str();
    return reload;
}

TextureReload stageTextureReload(const DataFiles& files, gpu::Device& device, const std::string& name) {
    TextureReload reload;
    runJob(reload.outcome, [&] {
        std::ostringstream progress;
        reload.file = files.readFresh(name);
        reload.texture = stageTextureFile(device, reload.file, progress);
    });
    return reload;
}

CameraPathReload loadCameraPathReload(const DataFiles& files, const std::string& name) {
    CameraPathReload reload;
    runJob(reload.outcome, [&] {
        reload.file = files.readFresh(name);
        reload.path = loadCameraPath(reload.file);
    });
    return reload;
}

TrackFileReload readTrackFileReload(const DataFiles& files, const std::filesystem::path& dataDirectory,
                                    const std::string& name, bool optional) {
    TrackFileReload reload;
    runJob(reload.outcome, [&] {
        // Any lookup error leaves a status that exists() rejects, so such a file is treated as
        // missing. A dangling symlink still counts as present and goes on to readFresh.
        std::error_code ignored;
        if (optional &&
            !std::filesystem::exists(std::filesystem::symlink_status(dataDirectory / name, ignored))) {
            reload.missing = true;
            return;
        }
        reload.file = files.readFresh(name);
        reload.keys = readTrackFile(reload.file);
    });
    return reload;
}

MusicReload decodeMusicReload(const DataFiles& files, const std::string& name) {
    MusicReload reload;
    runJob(reload.outcome, [&] {
        reload.file = files.readFresh(name);
        reload.song = decodeMp3(reload.file);
        // The mono samples are derived from the decoded PCM, so they are built only if decoding
        // succeeded.
        reload.mono = monoSamples(reload.song.pcm);
    });
    return reload;
}

SceneReload prepareSceneReload(SceneReloadSources& sources, const std::string& name) {
    SceneReload reload;
    std::ostringstream diagnostics;
    // This list lives outside the job because the walk fills it first and compilation reads it
    // second.
    std::vector<NewProgram> programs;
    runJob(reload.outcome, [&] {
        reload.file = sources.files.readFresh(name);
        parseDeclarations(reload.file, reload.tree);
        for (const Declaration& declaration : reload.tree) {
            if (declaration.name == "Mesh") {
                noteMesh(declaration, sources, programs, reload);
            } else if (declaration.name == "Segment") {
                noteCameraPath(declaration, sources, reload);
            }
        }
        // Programs that were staged before a later one throws stay in reload.programs, and the
        // error goes to the outcome.
        for (NewProgram& program : programs) {
            addName(reload.inputs, program.staged.name);
            try {
                stageShaderProgram(sources.compiler, sources.device, sources.dataDirectory, program.pipelines,
                                   diagnostics, program.staged);
            } catch (...) {
                for (const std::string& source : program.staged.code.sources) {
                    addName(reload.inputs, source);
                }
                throw;
            }
            for (const std::string& source : program.staged.code.sources) {
                addName(reload.inputs, source);
            }
            reload.programs.push_back(std::move(program.staged));
        }
    });
    // This holds the messages of every program compiled for this scene, one after another.
    reload.outcome.diagnostics = diagnostics.str();
    return reload;
}

} // namespace vantorel
