#include "app/program.h"

#include "app/app_state.h"
#include "app/camera.h"
#include "app/capture.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "assets/build_export.h"
#include "assets/data_files.h"
#include "error.h"
#include "render/graphics_device.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/shader_programs.h"
#include "render/texture_store.h"
#include "music/load_music.h"
#include "platform/clock.h"
#include "platform/display.h"

#include <iostream>

namespace vantorel {
namespace {

// Back buffer size where no display reports a desktop (headless export and capture).
constexpr platform::DisplaySize HeadlessScreen{1920, 1080};

StartupSettings readSettings(int argc, char** argv) {
    StartupSettings settings;
    const platform::DisplaySize desktop = platform::desktopSize().value_or(HeadlessScreen);
    settings.screenWidth = desktop.width;
    settings.screenHeight = desktop.height;
    parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), settings);
    checkSettings(settings);
    return settings;
}

void run(int argc, char** argv) {
    const StartupSettings settings = readSettings(argc, argv);
    AppState app;
    app.counterFrequency = platform::counterFrequency();
    if (app.counterFrequency <= 0) {
        throw Error("QueryPerformanceFrequency failed!");
    }

    DataFiles dataFiles("Data", std::cout);
    TextureStore textures(dataFiles, std::cout);
    const std::unique_ptr<GraphicsDevice> graphics =
        createGraphicsDevice({settings.screenWidth, settings.screenHeight, false}, textures);
    dataFiles.setFileLoadedCallback([&](std::uint32_t loaded) { showLoadingProgress(*graphics, loaded); });
    ShaderProgramCache programs(dataFiles, *graphics, std::cout, std::cerr);
    MeshContext meshContext{*graphics, programs, textures};

    CameraState camera;
    SceneReadContext sceneContext{dataFiles, camera,
                                  [&](const Declaration& declaration) { return buildMesh(declaration, meshContext); }};
    loadScenes(settings, sceneContext, app);
    layScenesOnTimeline(app);
    // A capture plays nothing: its sound track, if any, only feeds the capture's audio file.
    const MusicRequirement music = settings.captureDirectory ? MusicRequirement::Optional : MusicRequirement::Required;
    app.music = loadMusic(app.scenes, dataFiles, std::cout, systemMusicOutput(std::cout), music);
    app.currentSceneIndex = 0;
    buildGridLevels(*graphics);
    createLineHelper(*graphics, programs);

    app.startCounter = platform::counterNow();
    app.lastFrameCounter = app.startCounter;

    if (settings.buildOutputName) {
        exportDataFiles(*settings.buildOutputName, dataFiles, std::cout);
        return;
    }
    if (settings.captureDirectory) {
        const CaptureSettings capture{*settings.captureDirectory, settings.captureFps,
                                      settings.captureFrames.value_or(-1), settings.captureStart};
        runCapture(capture, app, camera, *graphics, std::cout);
        return;
    }
    std::cerr << "Start-up complete (" << app.scenes.size() << " scenes, " << app.totalTicks
              << " ticks); interactive playback is not part of this build yet: use -capture DIR" << std::endl;
}

} // namespace

int runProgram(int argc, char** argv) {
    try {
        run(argc, argv);
        return 0;
    } catch (const Error& error) {
        std::cerr << error.text() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Unhandled exception" << std::endl;
    }
    return 1;
}

} // namespace vantorel
