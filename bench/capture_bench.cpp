// Renders the same frames of the bundled demo three ways in one run and prints, for each, frames
// per second (the median of several rounds, the three ways taking turns so that a busy machine
// weighs on each alike), the ratio to rendering alone, the CPU time per frame of all threads
// (ffmpeg's included; on a busy machine its ratios are the steadier figure) and the peak memory:
//   - rendered only (presented, nothing read back),
//   - captured to PNG files (vantorel -capture DIR),
//   - captured to an mp4 video through ffmpeg (vantorel -capture NAME.mp4).
//
//   capture_bench [FRAMES] [START_SECONDS] [WIDTHxHEIGHT] [ROUNDS]   run from the repository root (needs Data/)
//
// Defaults: 120 frames at 30 frames per second from 20 s, 1280x720, 3 rounds.
#include "app/capture/capture.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "app/state/app_state.h"
#include "assets/data_files.h"
#include "error.h"
#include "music/load_music.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "shaders/compile_helper.h"
#include "shaders/shader_programs.h"
#include "shaders/shader_stage_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace vantorel;

namespace {

constexpr std::int32_t Fps = 30;

// The peak resident memory since the last reset, in MiB (VmHWM).
double peakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

// CPU seconds of this process's threads and of its finished children (ffmpeg).
double cpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

// Starts a new peak at the current resident size.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Phase {
    const char* name;
    std::function<void()> work;
    std::vector<double> framesPerSecond;
    std::vector<double> cpuPerFrame;
    double peakMiB = 0;

    void measure(std::int32_t frames) {
        resetPeakMemory();
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        framesPerSecond.push_back(frames / seconds);
        cpuPerFrame.push_back((cpuSeconds() - cpuBefore) / frames);
        peakMiB = std::max(peakMiB, peakMemoryMiB());
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double median() const { return median(framesPerSecond); }
    double cpuMedian() const { return median(cpuPerFrame); }
};

} // namespace

int main(int argc, char** argv) {
    // The capture compiles its shaders as the program does, in a copy of this program.
    if (const std::optional<int> status = vantorel::serveShaderCompileHelper()) {
        return *status;
    }
    const std::int32_t frames = argc > 1 ? std::atoi(argv[1]) : 120;
    const double startSeconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    int width = 1280, height = 720;
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: capture_bench [FRAMES] [START_SECONDS] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    if (frames < 1 || width < 2 || height < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: capture_bench [FRAMES] [START_SECONDS] [WIDTHxHEIGHT] [ROUNDS]\n");
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "capture-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    try {
        std::ostringstream quiet; // loading lines and capture messages are not part of the figures
        DataFiles dataFiles("Data", quiet);
        TextureStore textures(dataFiles, quiet);
        const std::unique_ptr<RenderContext> graphics = createRenderContext({width, height, false}, textures);
        ShaderProgramCache programs(dataFiles, *graphics->device, programShaderStages(quiet, std::cerr, std::nullopt));
        MeshContext meshContext{*graphics, programs, textures};
        AppState app;
        CameraState camera;
        SceneReadContext sceneContext{
            dataFiles, camera, [&](const Declaration& declaration) { return buildMesh(declaration, meshContext); }};
        loadScenes(StartupSettings{}, sceneContext, app);
        app.totalTicks = layScenesOnTimeline(app.scenes);
        app.music = loadMusic(app.scenes.front().music, dataFiles, quiet, systemMusicOutput(quiet), MusicRequirement::Optional);
        buildGridLevels(*graphics);
        createLineHelper(*graphics, programs);
        graphics->device->finishPipelines();

        CaptureSettings settings{"", Fps, frames, startSeconds};
        const FrameRange range = planCapture(settings, app.totalTicks);
        const CaptureConsole console{quiet, quiet, false};
        for (std::int64_t n = range.first; n < range.first + std::min<std::int64_t>(range.count, 3); ++n) {
            // Warm-up: first-use costs stay out.
            renderCaptureFrame(n, Fps, app, camera, *graphics);
            graphics->device->present();
        }
        graphics->device->readBackBuffer();

        CaptureSettings pngSettings = settings;
        pngSettings.target = folder + "/frames";
        CaptureSettings videoSettings = settings;
        videoSettings.target = folder + "/video.mp4";
        std::vector<Phase> phases;
        phases.push_back({"rendered only", [&] {
                              for (std::int64_t n = range.first; n < range.first + range.count; ++n) {
                                  renderCaptureFrame(n, Fps, app, camera, *graphics);
                                  graphics->device->present();
                              }
                              graphics->device->readBackBuffer(); // waits for the last frame
                          }});
        phases.push_back({"captured to PNG", [&] { runCapture(pngSettings, app, camera, *graphics, console); }});
        phases.push_back({"captured to mp4", [&] { runCapture(videoSettings, app, camera, *graphics, console); }});
        for (int round = 0; round < rounds; ++round) {
            for (Phase& phase : phases) {
                phase.measure(frames);
            }
        }

        std::printf("%d frames of the bundled demo at %dx%d from %.1f s (%d frames per second), %u threads, "
                    "median of %d rounds\n",
                    frames, width, height, startSeconds, Fps, std::thread::hardware_concurrency(), rounds);
        const double renderOnly = phases.front().median();
        for (const Phase& phase : phases) {
            std::printf("  %-16s %6.2f frames per second  %4.2f x render-only   CPU %6.1f ms per frame (%4.2f x)  "
                        "peak memory %4.0f MiB\n",
                        phase.name, phase.median(), phase.median() / renderOnly, phase.cpuMedian() * 1e3,
                        phase.cpuMedian() / phases.front().cpuMedian(), phase.peakMiB);
        }
        std::uintmax_t pngBytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/frames")) {
            if (entry.path().extension() == ".png") {
                pngBytes += entry.file_size();
            }
        }
        std::printf("  PNG %.2f MB per frame; mp4 %.2f MB in all\n", pngBytes / 1e6 / frames,
                    std::filesystem::file_size(folder + "/video.mp4") / 1e6);
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
