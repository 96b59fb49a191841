#include "app/program.h"

#include "app/app_state.h"
#include "app/camera.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "assets/build_export.h"
#include "assets/data_files.h"
#include "error.h"
#include "platform/clock.h"
#include "platform/display.h"

#include <iostream>

namespace vantorel {
namespace {

// Back buffer size where no display reports a desktop (headless export and capture).
constexpr platform::DisplaySize HeadlessScreen{1920, 1080};

std::unique_ptr<RenderObject> meshesNotAvailable(const Declaration&) {
    throw Error("Mesh declarations cannot be loaded: this build has no renderer yet");
}

void run(int argc, char** argv) {
    StartupSettings settings;
    const platform::DisplaySize desktop = platform::desktopSize().value_or(HeadlessScreen);
    settings.screenWidth = desktop.width;
    settings.screenHeight = desktop.height;
    parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), settings);
    checkScreenSize(settings);

    AppState app;
    app.counterFrequency = platform::counterFrequency();
    if (app.counterFrequency <= 0) {
        throw Error("QueryPerformanceFrequency failed!");
    }

    DataFiles dataFiles("Data", std::cout);
    CameraState camera;
    SceneReadContext sceneContext{dataFiles, camera, meshesNotAvailable};
    loadScenes(settings, sceneContext, app);
    layScenesOnTimeline(app);

    app.startCounter = platform::counterNow();
    app.lastFrameCounter = app.startCounter;

    if (settings.buildOutputName) {
        exportDataFiles(*settings.buildOutputName, dataFiles, std::cout);
        return;
    }
    std::cerr << "Start-up complete (" << app.scenes.size() << " scenes, " << app.totalTicks
              << " ticks); playback is not part of this build yet" << std::endl;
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
