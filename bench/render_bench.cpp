// Loads the bundled demo headless and renders frames spread over its whole timeline, at
// 1280x720 and 1920x1080 (or the sizes given), and prints:
//   - start-up as a user sees it, cold (an empty cache folder, which also empties the graphics
//     driver's own cache) and warm (a filled one): from starting `vantorel -width W -height H
//     -capture DIR -frames 1` to its first frame on disk, median, least and most of 5 runs;
//   - per size, start-up cold and warm, split: device creation, then scene loading on the main
//     thread split into the waits for compiled shaders, texture loading and the rest (reading,
//     parsing, making programs), the wait for the sound track (decoded meanwhile on its own
//     thread), the wait for the pipelines (made meanwhile on the device's threads), and the first
//     frame; and beside it the work done meanwhile: stage compiles (and cache hits) on the
//     helpers, the pipelines' time, the decoding;
//   - frames per second and wall time per frame;
//   - CPU time per frame on the main thread (Vantorel's own code and the Vulkan calls it makes)
//     against the CPU time of the driver's own threads (the software rasterizer on lavapipe);
//   - pipelines created and heap allocations made on the main thread during the frames (both
//     must be 0).
//
//   render_bench [FRAMES] [WIDTHxHEIGHT ...]     run from the repository root (needs Data/ and
//                                                build/vantorel, which the build makes first)
//   render_bench --program PATH [--program PATH ...]
//                                                only the first figures, of each program PATH (an
//                                                earlier build, to compare), the programs taking
//                                                turns run by run
#include "allocation_counter.h"
#include "app/playback/demo_clock.h"
#include "app/startup.h"
#include "app/startup_lookahead.h"
#include "app/state/app_state.h"
#include "assets/data_files.h"
#include "error.h"
#include "music/load_music.h"
#include "platform/clock.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "shaders/compile_helper.h"
#include "shaders/shader_programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <thread>

extern char** environ;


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

// A fresh empty folder under the system's temporary folder.
std::filesystem::path freshFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw Error("Cannot make a temporary folder");
    }
    return pattern;
}

// Seconds from starting the program to its first frame on disk (frames appear whole: each is
// renamed into place), with XDG_CACHE_HOME set to `cache`.
double programStartup(const std::string& program, const std::filesystem::path& cache, int width, int height) {
    const std::filesystem::path output = freshFolder("vantorel-bench-frames");
    const std::filesystem::path frame = output / "frame_00000.png";
    std::vector<std::string> environment{"XDG_CACHE_HOME=" + cache.string()};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (!text.starts_with("XDG_CACHE_HOME=") && !text.starts_with("DISPLAY=") &&
            !text.starts_with("WAYLAND_DISPLAY=") && !text.starts_with("MESA_SHADER_CACHE_DIR=")) {
            environment.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments{program, "-width", std::to_string(width), "-height",
                                       std::to_string(height), "-capture", output.string(), "-frames", "1"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw Error("Cannot start " + program);
    }
    double seconds = -1;
    int status = 0;
    while (seconds < 0) {
        if (std::filesystem::exists(frame)) {
            seconds = secondsSince(start);
        } else if (waitpid(child, &status, WNOHANG) == child) {
            throw Error("The program ended without a frame (status " + std::to_string(WEXITSTATUS(status)) + ")");
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    waitpid(child, &status, 0);
    std::filesystem::remove_all(output);
    return seconds;
}

void printStartupRuns(const char* label, std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    std::printf("  %s: median %.0f ms (least %.0f, most %.0f; runs", label, runs[runs.size() / 2] * 1e3,
                runs.front() * 1e3, runs.back() * 1e3);
    for (const double run : runs) {
        std::printf(" %.0f", run * 1e3);
    }
    std::printf(")\n");
}

// Start-up as a user sees it: each program, from its start to its first frame on disk. Several
// programs take turns run by run, so that all see the same load.
void measureProgramStartup(const std::vector<std::string>& programs, int width, int height) {
    constexpr int Runs = 5;
    std::vector<std::vector<double>> cold(programs.size()), warm(programs.size());
    for (int run = 0; run < Runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const std::filesystem::path cache = freshFolder("vantorel-bench-cache");
            cold[p].push_back(programStartup(programs[p], cache, width, height));
            std::filesystem::remove_all(cache);
        }
    }
    std::vector<std::filesystem::path> caches;
    for (const std::string& program : programs) {
        caches.push_back(freshFolder("vantorel-bench-cache"));
        programStartup(program, caches.back(), width, height);
    }
    for (int run = 0; run < Runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            warm[p].push_back(programStartup(programs[p], caches[p], width, height));
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        std::filesystem::remove_all(caches[p]);
        std::printf("%s -width %d -height %d -capture DIR -frames 1, start to the first frame on disk\n",
                    programs[p].c_str(), width, height);
        printStartupRuns("cold (empty cache folder)", cold[p]);
        printStartupRuns("warm (cache filled)", warm[p]);
    }
}

// The demo loaded as the program loads it, with the time each step took.
struct LoadedDemo {
    std::ostringstream console; // the loading lines are not part of the figures
    std::unique_ptr<DataFiles> dataFiles;
    std::unique_ptr<TextureStore> textures;
    std::unique_ptr<StartupLookahead> lookahead;
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;
    std::unique_ptr<MeshContext> meshes;
    AppState app;
    CameraState camera;
    DecodedSong song;
};

struct StartupSplit {
    double device = 0, scenes = 0, shaders = 0, textures = 0, music = 0, pipelines = 0, firstFrame = 0;
    double total = 0, pipelineWork = 0;
    std::size_t programs = 0;
    std::uint64_t pipelinesMade = 0;
};

StartupSplit loadDemo(LoadedDemo& demo, int width, int height, const std::filesystem::path& cache) {
    StartupSplit split;
    const auto start = Clock::now();
    demo.dataFiles = std::make_unique<DataFiles>("Data", demo.console);
    demo.textures = std::make_unique<TextureStore>(*demo.dataFiles, demo.console);
    std::unique_ptr<ShaderStageSource> stages = programShaderStages(demo.console, std::cerr, cache / "vantorel");
    demo.lookahead = std::make_unique<StartupLookahead>(StartupSettings{}, *demo.dataFiles, *stages);
    auto step = Clock::now();
    demo.graphics = createRenderContext({width, height, false}, *demo.textures);
    split.device = secondsSince(step);
    demo.programs = std::make_unique<ShaderProgramCache>(*demo.dataFiles, *demo.graphics->device, std::move(stages));
    demo.meshes = std::make_unique<MeshContext>(MeshContext{*demo.graphics, *demo.programs, *demo.textures});
    SceneReadContext sceneContext{*demo.dataFiles, demo.camera, [&demo](const Declaration& declaration) {
                                      return buildMesh(declaration, *demo.meshes);
                                  }};
    step = Clock::now();
    loadScenes(StartupSettings{}, sceneContext, demo.app);
    demo.app.totalTicks = layScenesOnTimeline(demo.app.scenes);
    split.scenes = secondsSince(step);
    split.shaders = demo.programs->stageSeconds();
    split.textures = demo.textures->loadSeconds();
    step = Clock::now();
    const DataFile& music = demo.dataFiles->getDataFile(demo.app.scenes.front().music);
    demo.song = demo.lookahead->decode(music);
    split.music = secondsSince(step);
    buildGridLevels(*demo.graphics);
    createLineHelper(*demo.graphics, *demo.programs);
    step = Clock::now();
    demo.graphics->device->finishPipelines();
    demo.programs->dropPrefetched();
    split.pipelines = secondsSince(step);
    split.total = secondsSince(start);
    split.programs = demo.programs->programs().size();
    split.pipelinesMade = demo.graphics->device->stats().pipelinesCreated;
    split.pipelineWork = demo.graphics->device->stats().pipelineSeconds;
    return split;
}

void printSplit(const char* label, const StartupSplit& split) {
    std::printf("  start-up %s to the first frame %.0f ms: device %.0f ms; scenes %.0f ms = waiting for shaders "
                "%.0f ms (%zu programs) + textures %.0f ms + reading, parsing, programs %.0f ms; waiting for the "
                "music %.0f ms; waiting for the pipelines %.0f ms (%llu made in %.0f ms on the device's "
                "threads); first frame %.0f ms\n",
                label, (split.total + split.firstFrame) * 1e3, split.device * 1e3, split.scenes * 1e3,
                split.shaders * 1e3, split.programs, split.textures * 1e3,
                (split.scenes - split.shaders - split.textures) * 1e3, split.music * 1e3, split.pipelines * 1e3,
                static_cast<unsigned long long>(split.pipelinesMade), split.pipelineWork * 1e3,
                split.firstFrame * 1e3);
}

void runSize(int width, int height, int frames) {
    // Cold: an empty cache folder (the driver's cache is in it too); warm: the same folder again.
    const std::filesystem::path cache = freshFolder("vantorel-bench-cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    unsetenv("MESA_SHADER_CACHE_DIR");
    StartupSplit cold;
    {
        LoadedDemo first;
        cold = loadDemo(first, width, height, cache);
        FrameState state;
        state.postProcessing = true;
        const auto start = Clock::now();
        drawPlayingFrame(*first.graphics, first.app.currentScene(), first.camera, state);
        first.graphics->device->present();
        first.graphics->device->readBackBuffer();
        cold.firstFrame = secondsSince(start);
    }
    LoadedDemo demo;
    StartupSplit warm = loadDemo(demo, width, height, cache);
    RenderContext& graphics = *demo.graphics;
    AppState& app = demo.app;
    CameraState& camera = demo.camera;
    FrameState state;
    state.postProcessing = true;
    const auto firstFrameStart = Clock::now();
    drawPlayingFrame(graphics, app.currentScene(), camera, state);
    graphics.device->present();
    graphics.device->readBackBuffer();
    warm.firstFrame = secondsSince(firstFrameStart);

    const double timelineSeconds = app.totalTicks / static_cast<double>(TicksPerSecond);
    const std::uint64_t pipelinesBefore = graphics.device->stats().pipelinesCreated;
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
        drawPlayingFrame(graphics, app.currentScene(), camera, state);
        drawCpu += platform::threadCpuSeconds() - drawStart;
        graphics.device->present();
    }
    countingAllocations = false;
    graphics.device->readBackBuffer(); // waits for the last frame
    const double wall = secondsSince(framesStart);
    const double threadCpu = platform::threadCpuSeconds() - threadCpuBefore;
    const double driverThreadsCpu = processCpuSeconds() - processCpuBefore - threadCpu;

    std::printf("%dx%d, %d frames over the %.1f s timeline (%zu scenes, %.1f s of sound)\n", width, height,
                frames, timelineSeconds, app.scenes.size(), demo.song.duration);
    printSplit("cold", cold);
    printSplit("warm", warm);
    std::filesystem::remove_all(cache);
    std::printf("  %.2f frames per second, %.1f ms per frame\n", frames / wall, wall * 1e3 / frames);
    std::printf("  CPU per frame: main thread %.2f ms (drawing %.2f ms), driver threads %.2f ms\n",
                threadCpu * 1e3 / frames, drawCpu * 1e3 / frames, driverThreadsCpu * 1e3 / frames);
    std::printf("  during the frames: %llu pipelines created, %llu heap allocations\n",
                static_cast<unsigned long long>(graphics.device->stats().pipelinesCreated - pipelinesBefore),
                static_cast<unsigned long long>(allocations));
    allocations = 0;
}

} // namespace

int main(int argc, char** argv) {
    // The program's compiles run in copies of this one.
    if (const std::optional<int> status = serveShaderCompileHelper()) {
        return *status;
    }
    if (argc >= 3 && std::string(argv[1]) == "--program") {
        std::vector<std::string> programs;
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::string(argv[i]) == "--program") {
                programs.push_back(argv[i + 1]);
            }
        }
        try {
            measureProgramStartup(programs, 1280, 720);
        } catch (const Error& error) {
            std::fprintf(stderr, "%s\n", error.text().c_str());
            return 1;
        }
        return 0;
    }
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
        measureProgramStartup({VANTOREL_BINARY}, sizes.front().first, sizes.front().second);
        for (const auto& [width, height] : sizes) {
            runSize(width, height, frames);
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
    }
    return 0;
}
