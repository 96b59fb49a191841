// Loads the bundled demo headless and renders frames spread over its whole timeline, at
// 1280x720 and 1920x1080 (or the sizes given), and prints per size:
//   - start-up to the first finished frame: device creation, scene loading split into shader
//     compilation, pipeline creation, texture loading and the rest (file reading, parsing), the
//     sound track's decoding, and the first frame;
//   - frames per second and wall time per frame;
//   - CPU time per frame on the main thread (Vantorel's own code and the Vulkan calls it makes)
//     against the CPU time of the driver's own threads (the software rasterizer on lavapipe);
//   - pipelines created and heap allocations made on the main thread during the frames (both
//     must be 0).
//
//   render_bench [FRAMES] [WIDTHxHEIGHT ...]     run from the repository root (needs Data/)
#include "allocation_counter.h"
#include "app/playback/demo_clock.h"
#include "app/startup.h"
#include "app/state/app_state.h"
#include "assets/data_files.h"
#include "error.h"
#include "music/mp3_decoder.h"
#include "platform/clock.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "shaders/shader_programs.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>


using namespace vantorel;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A playing frame as the main loop draws it: camera, segment and its path, then the scene.
void drawPlayingFrame(RenderContext& graphics, Scene& scene, CameraState& camera, const FrameState& state) {
    updateCamera(camera, graphics.width, graphics.height);
    if (const Segment* segment = chooseSegment(scene, state.currentTick)) {
        applyCameraPath(scene, *segment, state.timeSeconds, camera);
    }
    drawFrame(graphics, scene, camera, state);
}

void runSize(int width, int height, int frames) {
    std::ostringstream console; // the loading lines are not part of the figures
    DataFiles dataFiles("Data", console);
    TextureStore textures(dataFiles, console);
    const auto deviceStart = Clock::now();
    const std::unique_ptr<RenderContext> graphics = createRenderContext({width, height, false}, textures);
    const double deviceSeconds = secondsSince(deviceStart);
    ShaderProgramCache programs(dataFiles, *graphics->device, console, std::cerr);
    MeshContext meshContext{*graphics, programs, textures};
    AppState app;
    CameraState camera;
    SceneReadContext sceneContext{dataFiles, camera,
                                  [&](const Declaration& declaration) { return buildMesh(declaration, meshContext); }};
    const auto loadStart = Clock::now();
    loadScenes(StartupSettings{}, sceneContext, app);
    app.totalTicks = layScenesOnTimeline(app.scenes);
    buildGridLevels(*graphics);
    createLineHelper(*graphics, programs);
    const double loadSeconds = secondsSince(loadStart);
    const double pipelineSeconds = graphics->device->stats().pipelineSeconds;
    const double textureSeconds = textures.loadSeconds();
    const double shaderSeconds = programs.stageSeconds();
    const auto musicStart = Clock::now();
    const DecodedSong song = decodeMp3(dataFiles.getDataFile(app.scenes.front().music));
    const double musicSeconds = secondsSince(musicStart);

    FrameState state;
    state.postProcessing = true;
    const auto firstFrameStart = Clock::now();
    drawPlayingFrame(*graphics, app.currentScene(), camera, state);
    graphics->device->present();
    graphics->device->readBackBuffer();
    const double firstFrameSeconds = secondsSince(firstFrameStart);
    const double startupSeconds = secondsSince(deviceStart);

    const double timelineSeconds = app.totalTicks / static_cast<double>(TicksPerSecond);
    const std::uint64_t pipelinesBefore = graphics->device->stats().pipelinesCreated;
    double drawCpu = 0;
    const double processCpuBefore = processCpuSeconds();
    const double threadCpuBefore = platform::threadCpuSeconds();
    const auto framesStart = Clock::now();
    countingAllocations = true;
    for (int k = 0; k < frames; ++k) {
        state.timeSeconds = static_cast<float>(timelineSeconds * k / frames);
        state.currentTick = tickAt(state.timeSeconds, app.totalTicks);
        app.currentTick = state.currentTick;
        chooseCurrentScene(app);
        const double drawStart = platform::threadCpuSeconds();
        drawPlayingFrame(*graphics, app.currentScene(), camera, state);
        drawCpu += platform::threadCpuSeconds() - drawStart;
        graphics->device->present();
    }
    countingAllocations = false;
    graphics->device->readBackBuffer(); // waits for the last frame
    const double wall = secondsSince(framesStart);
    const double threadCpu = platform::threadCpuSeconds() - threadCpuBefore;
    const double driverThreadsCpu = processCpuSeconds() - processCpuBefore - threadCpu;

    std::printf("%dx%d, %d frames over the %.1f s timeline (%zu scenes)\n", width, height, frames, timelineSeconds,
                app.scenes.size());
    std::printf("  start-up to the first frame %.0f ms: device %.0f ms; scenes %.0f ms = shader compilation "
                "%.0f ms (%zu programs) + pipelines %.0f ms (%llu) + textures %.0f ms + reading and parsing "
                "%.0f ms; music decoding %.0f ms (%.1f s of sound); first frame %.0f ms\n",
                startupSeconds * 1e3, deviceSeconds * 1e3, loadSeconds * 1e3, shaderSeconds * 1e3,
                programs.programs().size(), pipelineSeconds * 1e3, static_cast<unsigned long long>(pipelinesBefore),
                textureSeconds * 1e3, (loadSeconds - shaderSeconds - textureSeconds - pipelineSeconds) * 1e3,
                musicSeconds * 1e3, song.duration, firstFrameSeconds * 1e3);
    std::printf("  %.2f frames per second, %.1f ms per frame\n", frames / wall, wall * 1e3 / frames);
    std::printf("  CPU per frame: main thread %.2f ms (drawing %.2f ms), driver threads %.2f ms\n",
                threadCpu * 1e3 / frames, drawCpu * 1e3 / frames, driverThreadsCpu * 1e3 / frames);
    std::printf("  during the frames: %llu pipelines created, %llu heap allocations\n",
                static_cast<unsigned long long>(graphics->device->stats().pipelinesCreated - pipelinesBefore),
                static_cast<unsigned long long>(allocations));
    allocations = 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 2; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            sizes.emplace_back(width, height);
        }
    }
    if (sizes.empty()) {
        sizes = {{1280, 720}, {1920, 1080}};
    }
    if (frames < 1) {
        std::fprintf(stderr, "usage: render_bench [FRAMES] [WIDTHxHEIGHT ...]\n");
        return 2;
    }
    try {
        for (const auto& [width, height] : sizes) {
            runSize(width, height, frames);
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
    }
    return 0;
}
