// Times the author's overlay over the bundled demo, headless: builds and draws the panels on
// every frame of a playing timeline and prints
//   - the overlay's CPU time per frame (ImGui frame, panels, draw lists into the gpu layer),
//     median and worst, against the whole frame's main-thread CPU time;
//   - heap allocations and pipelines created on the main thread per frame, with the overlay
//     hidden and shown (after the shown overlay's first frames).
//
//   overlay_bench [FRAMES] [WIDTHxHEIGHT]     run from the repository root (needs Data/)
#include "allocation_counter.h"
#include "app/authoring/authoring_tools.h"
#include "app/authoring/overlay.h"
#include "app/controls/window_procedure.h"
#include "app/main_loop.h"
#include "app/recording_actions.h"
#include "app/startup.h"
#include "app/state/app_state.h"
#include "assets/data_files.h"
#include "platform/clock.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>


using namespace vantorel;

namespace {

struct Counts {
    std::uint64_t allocations = 0;
    std::uint64_t pipelines = 0;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 10) : 300;
    int width = 1280, height = 720;
    if (argc > 2) {
        std::sscanf(argv[2], "%dx%d", &width, &height);
    }
    std::ostringstream console;
    DataFiles dataFiles("Data", console);
    TextureStore textures(dataFiles, console);
    const std::unique_ptr<RenderContext> graphics = createRenderContext({width, height, false}, textures);
    ShaderProgramCache programs(dataFiles, *graphics->device, console, std::cerr);
    MeshContext meshContext{*graphics, programs, textures};
    AppState app;
    CameraState camera;
    SceneReadContext sceneContext{dataFiles, camera,
                                  [&](const Declaration& declaration) { return buildMesh(declaration, meshContext); }};
    loadScenes(StartupSettings{}, sceneContext, app);
    app.totalTicks = layScenesOnTimeline(app.scenes);
    app.authoring.sceneFiles = sceneFileNames(StartupSettings{});
    buildGridLevels(*graphics);
    createLineHelper(*graphics, programs);
    graphics->device->finishPipelines();
    app.counterFrequency = platform::counterFrequency();
    app.startCounter = app.lastFrameCounter = platform::counterNow();
    app.playing = true;
    app.freeFlight = false;
    app.postProcessing = true;

    test::RecordingActions actions;
    std::function<std::int64_t()> counterNow = platform::counterNow;
    WindowContext controls{app, camera, "Data/cam_record.txt", actions, counterNow, std::cerr};
    AuthoringTools tools(controls, *graphics->device, nullptr, nullptr);

    const auto run = [&](int count, bool shown, std::vector<double>* overlayMs, double* frameCpuMs) {
        app.authoring.overlayVisible = shown;
        const std::uint64_t pipelines = graphics->device->stats().pipelinesCreated;
        const double cpuStart = platform::threadCpuSeconds();
        allocations = 0;
        countingAllocations = true;
        for (int k = 0; k < count; ++k) {
            const std::int32_t previousTick = app.currentTick;
            produceFrame(app, camera, *graphics, std::cerr, counterNow, &tools);
            tools.afterFrame(previousTick);
            if (overlayMs) {
                overlayMs->push_back(tools.overlay()->cpuMilliseconds());
            }
        }
        countingAllocations = false;
        if (frameCpuMs) {
            *frameCpuMs = (platform::threadCpuSeconds() - cpuStart) * 1000 / count;
        }
        return Counts{allocations, graphics->device->stats().pipelinesCreated - pipelines};
    };

    run(5, false, nullptr, nullptr); // first use of everything
    double hiddenCpu = 0;
    const Counts hidden = run(frames, false, nullptr, &hiddenCpu);
    run(30, true, nullptr, nullptr); // the overlay's first frames: ImGui sizes its buffers
    std::vector<double> overlayMs;
    overlayMs.reserve(static_cast<std::size_t>(frames) + 1);
    double shownCpu = 0;
    const Counts shown = run(frames, true, &overlayMs, &shownCpu);

    std::printf("overlay bench, %d frames at %dx%d\n", frames, width, height);
    std::printf("overlay hidden: frame CPU %.3f ms, allocations %llu, pipelines %llu\n", hiddenCpu,
                static_cast<unsigned long long>(hidden.allocations), static_cast<unsigned long long>(hidden.pipelines));
    std::printf("overlay shown:  frame CPU %.3f ms, allocations %llu, pipelines %llu\n", shownCpu,
                static_cast<unsigned long long>(shown.allocations), static_cast<unsigned long long>(shown.pipelines));
    std::printf("overlay CPU per frame: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                percentile(overlayMs, 0.5), percentile(overlayMs, 0.99), percentile(overlayMs, 1.0));
    return 0;
}
