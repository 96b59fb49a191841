#include "app/program.h"

#include "app/authoring/authoring_tools.h"
#include "app/capture/capture.h"
#include "app/capture/capture_grid.h"
#include "app/capture_settings.h"
#include "app/command_line.h"
#include "app/controls/recording.h"
#include "app/controls/window_procedure.h"
#include "app/frame_timings.h"
#include "app/live/live_reload.h"
#include "app/main_loop.h"
#include "app/playback/playback.h"
#include "app/startup.h"
#include "app/startup_lookahead.h"
#include "app/state/app_state.h"
#include "app/sync/sync_client.h"
#include "app/sync/track_frame.h"
#include "app/sync/track_writer.h"
#include "assets/build_export.h"
#include "assets/data_files.h"
#include "error.h"
#include "music/load_music.h"
#include "music/music_analysis.h"
#include "platform/cache_folder.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/event_script.h"
#include "platform/file_replacement.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "printable_text.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "scene/timeline.h"
#include "scene/track_file.h"
#include "shaders/shader_programs.h"

#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <string_view>

namespace vantorel {
namespace {

// Back buffer size where no display reports a desktop (headless export and capture).
constexpr platform::DisplaySize HeadlessScreen{1920, 1080};
// Frame durations kept for -timings: over four hours at 60 frames per second.
constexpr std::size_t TimedFramesCapacity = 1u << 20;

struct Settings {
    StartupSettings startup;
    bool hasDisplay = false;
};

// Where compiled shaders are kept between runs: the user's cache folder, unless -nocache or
// VANTOREL_NOCACHE (any value but empty or 0) says not to.
std::optional<std::filesystem::path> shaderCacheFolder(const StartupSettings& settings) {
    const char* off = std::getenv("VANTOREL_NOCACHE");
    if (settings.noCache || (off && *off && std::string_view(off) != "0")) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> folder = platform::userCacheFolder();
    return folder ? std::optional(*folder / "vantorel") : std::nullopt;
}

// The tick of the first frame the run draws: 0 for playback, the capture's first frame for a
// capture (none for a later part of one, or an export, which draws no frame).
std::optional<std::int32_t> firstFrameTick(const StartupSettings& settings,
                                           const std::optional<CaptureSettings>& capture) {
    if (settings.buildOutputName || (capture && capture->shardIndex != 0)) {
        return std::nullopt;
    }
    const double seconds = capture ? frameSeconds(firstFrameAt(capture->start, capture->fps), capture->fps) : 0.0;
    return tickAt(static_cast<float>(seconds), 0);
}

Settings readSettings(int argc, char** argv) {
    Settings settings;
    const std::optional<platform::DisplaySize> desktop = platform::desktopSize();
    settings.hasDisplay = desktop.has_value();
    settings.startup.screenWidth = desktop.value_or(HeadlessScreen).width;
    settings.startup.screenHeight = desktop.value_or(HeadlessScreen).height;
    parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), settings.startup, std::cerr);
    checkSettings(settings.startup);
    return settings;
}

// The window, unless this run renders offscreen: a capture never opens one, and an export
// without a display works headless.
std::unique_ptr<platform::Window> openWindow(const Settings& settings) {
    const StartupSettings& startup = settings.startup;
    if (startup.captureDirectory || (startup.buildOutputName && !settings.hasDisplay)) {
        return nullptr;
    }
    if (!settings.hasDisplay) {
        throw Error("Cannot create window: there is no display (DISPLAY is not set). "
                    "Use -capture DIR to render the demo to image files instead.");
    }
    return std::make_unique<platform::Window>(
        platform::WindowSettings{startup.screenWidth, startup.screenHeight, !startup.windowed});
}

const char* presentModeName(std::optional<gpu::PresentMode> mode) {
    if (!mode) {
        return "none";
    }
    switch (*mode) {
    case gpu::PresentMode::Immediate: return "immediate";
    case gpu::PresentMode::Mailbox: return "mailbox";
    case gpu::PresentMode::Fifo: return "fifo";
    }
    return "none";
}

class SystemWindowActions : public WindowActions {
public:
    explicit SystemWindowActions(platform::Window& window) : window_(window) {}
    void copyTextToClipboard(const std::string& text) override { platform::copyTextToClipboard(text); }
    void leaveFullScreen() override { window_.leaveFullScreen(); }
    void toggleFullScreen() override { window_.toggleFullScreen(); }
    void hideWindow() override { window_.hide(); }

private:
    platform::Window& window_;
};

struct Playback {
    std::string recordPath; // where key R records; empty: nowhere
    AppState& app;
    CameraState& camera;
    RenderContext& graphics;
    DataFiles& dataFiles;
    platform::Window& window;
    const TrackWriter& trackWriter;
    LiveReload* live = nullptr;
};

// What a playing run reads and writes besides the data, checked before anything loads: the event
// script read whole, every file it and -timings write, and the record file.
std::optional<platform::EventScript> checkPlaybackFiles(const StartupSettings& settings,
                                                        const std::string& recordPath) {
    checkRecordFile(recordPath);
    if (settings.timingsFile) {
        platform::checkReplaceable(*settings.timingsFile);
    }
    if (!settings.eventScript) {
        return std::nullopt;
    }
    platform::EventScript script = platform::EventScript::load(*settings.eventScript);
    for (const platform::ScriptedEvent& event : script.events()) {
        if (event.kind == platform::ScriptedEvent::Kind::Snapshot) {
            platform::checkReplaceable(event.path);
        }
    }
    return script;
}

// Every file of Data/ the demo loaded: data files, and shader sources with their includes.
std::vector<std::filesystem::path> loadedDataPaths(const DataFiles& dataFiles,
                                                   const ShaderProgramCache& programs) {
    std::vector<std::filesystem::path> paths;
    if (!dataFiles.dataDirectory()) {
        return paths;
    }
    const std::filesystem::path& folder = *dataFiles.dataDirectory();
    for (const auto& entry : dataFiles.entries()) {
        paths.push_back(folder / entry.first);
    }
    for (const auto& [name, program] : programs.programs()) {
        for (const std::string& source : program.sources) {
            paths.push_back(folder / source);
        }
    }
    return paths;
}

// A record file the demo loaded is refused before playback when -record named it; the default
// file, which an author may be playing back as a camera path, is refused only by key R.
void refuseRecordingOverLoadedFiles(const StartupSettings& settings, const std::string& recordPath,
                                    const std::vector<std::filesystem::path>& loaded, AppState& app) {
    std::string refusal = loadedFileRefusal(recordPath, loaded, settings.recordNamed);
    if (!refusal.empty() && settings.recordNamed) {
        throw Error(refusal);
    }
    app.recording.refusal = std::move(refusal);
}

void play(const StartupSettings& settings, std::optional<platform::EventScript> script, Playback playback) {
    SystemWindowActions actions(playback.window);
    WindowContext controls{playback.app, playback.camera,      playback.recordPath,
                           actions,      platform::counterNow, std::cerr};
    std::optional<FrameTimings> timings;
    if (settings.timingsFile) {
        timings.emplace(TimedFramesCapacity);
    }
    AuthoringTools tools(controls, *playback.graphics.device, &playback.window, script ? &*script : nullptr,
                         &playback.trackWriter);
    std::unique_ptr<SyncClient> sync;
    if (settings.syncAddress) {
        sync = std::make_unique<SyncClient>(SyncContext{playback.app, parseSyncAddress(*settings.syncAddress),
                                                        playback.trackWriter, std::cout, std::cerr,
                                                        platform::counterNow});
    }
    const std::uint64_t pipelinesBefore = playback.graphics.device->stats().pipelinesCreated;
    const std::uint32_t bytesBefore = playback.dataFiles.loadedBytes();

    playback.window.show();
    playback.window.hideCursor();
    togglePlayback(playback.app);
    const double cpuBefore = platform::threadCpuSeconds();
    MainLoop loop{controls,
                  playback.graphics,
                  playback.window,
                  script ? &*script : nullptr,
                  timings ? &*timings : nullptr,
                  &tools,
                  playback.live,
                  sync.get()};
    runMainLoop(loop);

    if (timings) {
        const FrameTimingSummary summary = timings->summarize(platform::threadCpuSeconds() - cpuBefore);
        std::ostringstream report;
        writeTimingReport(report, summary,
                          playback.graphics.device->stats().pipelinesCreated - pipelinesBefore,
                          playback.dataFiles.loadedBytes() - bytesBefore);
        report << "present_mode " << presentModeName(playback.graphics.device->presentMode()) << '\n';
        platform::replaceFile(*settings.timingsFile, platform::bytesOf(report.str()));
    }
}

// -help and -version answer before anything else is looked at; true when one did.
bool answerQuestion(int argc, char** argv) {
    StartupSettings settings;
    std::ostringstream warnings; // said by readSettings when the program goes on
    parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), settings, warnings);
    if (settings.showHelp) {
        writeUsage(std::cout, argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "vantorel");
    } else if (settings.showVersion) {
        writeVersion(std::cout);
    }
    return settings.showHelp || settings.showVersion;
}

void run(int argc, char** argv) {
    if (answerQuestion(argc, argv)) {
        return;
    }
    const Settings allSettings = readSettings(argc, argv);
    const StartupSettings& settings = allSettings.startup;
    std::optional<CaptureSettings> capture;
    std::string recordPath;
    if (settings.captureDirectory && !settings.buildOutputName) {
        capture = captureSettings(settings, std::cerr);
    } else if (settings.captureDirectory) {
        std::cerr << "-capture is ignored with -build: an export renders no frames" << std::endl;
    } else if (!settings.buildOutputName) {
        recordPath = programRecordPath(settings);
    }
    std::optional<platform::EventScript> script;
    if (settings.buildOutputName) {
        requireExportFolder(*settings.buildOutputName);
    } else if (!capture) {
        script = checkPlaybackFiles(settings, recordPath);
    }
    AppState app;
    app.counterFrequency = platform::counterFrequency();
    if (app.counterFrequency <= 0) {
        throw Error("QueryPerformanceFrequency failed!");
    }

    DataFiles dataFiles = openProgramData(std::cout);
    if (settings.syncAddress && !dataFiles.dataDirectory()) {
        throw Error(
            "-sync needs the data files in the Data folder: vantorel-release carries its data built in and "
            "plays the keys it was built with");
    }
    TextureStore textures(dataFiles, std::cout);
    std::unique_ptr<ShaderStageSource> stages = programShaderStages(std::cout, std::cerr, shaderCacheFolder(settings));
    // Compiling the scenes' shaders and decoding the music start now, beside what follows.
    StartupLookahead lookahead(settings, dataFiles, *stages);
    const std::unique_ptr<platform::Window> window = openWindow(allSettings);
    gpu::PresentationSurface surface;
    if (window) {
        surface.instanceExtensions = window->vulkanInstanceExtensions();
        surface.verticalSync = settings.verticalSync;
        surface.createSurface = [&window](void* instance) { return window->createVulkanSurface(instance); };
    }
    // An export without a window draws nothing anyone sees: its targets take the smallest size.
    const bool drawsFrames = window || capture;
    const std::unique_ptr<RenderContext> graphics =
        createRenderContext({drawsFrames ? settings.screenWidth : 1, drawsFrames ? settings.screenHeight : 1,
                             false, window ? &surface : nullptr},
                            textures);
    dataFiles.setFileLoadedCallback([&](std::uint32_t loaded) { showLoadingProgress(*graphics, loaded); });
    ShaderProgramCache programs(dataFiles, *graphics->device, std::move(stages));
    MeshContext meshContext{*graphics, programs, textures};

    CameraState camera;
    SceneReadContext sceneContext{dataFiles, camera,
                                  [&](const Declaration& declaration) { return buildMesh(declaration, meshContext); }};
    // The first frame's objects are drawn once as soon as the first scene is loaded, so that the
    // driver builds their code while the other scenes load.
    const std::optional<std::int32_t> firstTick = firstFrameTick(settings, capture);
    loadScenes(settings, sceneContext, app, [&](Scene& scene, std::size_t index) {
        if (index == 0 && firstTick && drawsFrames) {
            warmUpDraws(*graphics, scene, *firstTick);
        }
    });
    app.totalTicks = layScenesOnTimeline(app.scenes);
    app.authoring.sceneFiles = sceneFileNames(settings);
    // A capture plays nothing: its sound track, if any, only feeds the capture's audio file.
    const MusicRequirement music = capture ? MusicRequirement::Optional : MusicRequirement::Required;
    app.music = loadMusic(app.scenes.front().music, dataFiles, std::cout, systemMusicOutput(std::cout), music,
                          [&lookahead](const DataFile& file) { return lookahead.decode(file); });
    if (app.music && !settings.buildOutputName) {
        app.musicAnalysis.setSong(lookahead.monoSamplesOf(app.music->pcm()));
    }
    app.currentSceneIndex = 0;
    app.atEnd = settings.atEnd;
    if (const std::optional<AspectRatio> aspect = demoAspect(settings, app); aspect && drawsFrames) {
        framePicture(*graphics, *aspect);
    }
    buildGridLevels(*graphics);
    createLineHelper(*graphics, programs);
    app.tracks.replaceAllKeys(loadTrackFile(dataFiles, app.scenes.front()));
    bindTrackBlocks(app, programs);
    graphics->device->finishPipelines();
    programs.dropPrefetched();

    app.startCounter = platform::counterNow();
    app.lastFrameCounter = app.startCounter;

    if (settings.buildOutputName) {
        exportDataFiles(*settings.buildOutputName, dataFiles, std::cout);
        return;
    }
    if (capture) {
        runCapture(*capture, app, camera, *graphics, {std::cout, std::cerr, platform::standardErrorIsTerminal()});
        return;
    }
    refuseRecordingOverLoadedFiles(settings, recordPath, loadedDataPaths(dataFiles, programs), app);
    std::unique_ptr<LiveReload> live;
    if (settings.live) {
        live = std::make_unique<LiveReload>(LiveReloadContext{app, dataFiles, textures, programs, *graphics, meshContext,
                                                              sceneFileNames(settings), std::cout, std::cerr,
                                                              platform::counterNow});
    }
    const TrackWriter trackWriter{dataFiles.dataDirectory(), std::cout, std::cerr};
    play(settings, std::move(script),
         {recordPath, app, camera, *graphics, dataFiles, *window, trackWriter, live.get()});
}

// Names inside the text are the user's bytes: the message stays one line without control codes.
void reportError(const std::string& text) {
    const std::string line = printable(text);
    std::cerr << line << std::endl;
    platform::showErrorBox(line);
}

} // namespace

int runProgram(int argc, char** argv) {
    try {
        run(argc, argv);
        return 0;
    } catch (const CaptureInterrupted& stop) {
        return 128 + stop.signal;
    } catch (const Error& error) {
        reportError(error.text());
    } catch (const std::bad_alloc&) {
        reportError("Not enough memory");
    } catch (const std::exception& error) {
        reportError(error.what());
    } catch (...) {
        reportError("Unhandled exception");
    }
    return 1;
}

} // namespace vantorel
