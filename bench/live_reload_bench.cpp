// Live reload of the bundled demo, headless: a copy of Data/ in a scratch folder is edited while
// frames are drawn as the main loop draws them (the clock paused in the first scene), and for each
// save it prints
//   - the time from the save to the swap, to the first frame that shows the edit presented, and
//     to that frame's pixels being read back (checked to differ from the frame before the save);
//   - the longest frame from the save to that frame, against the median frame without reloads;
//   - heap allocations on the main thread and pipelines created by frames while nothing reloads
//     (both must be 0).
// The edits take turns: the post-processing shader every scene uses (shaders/post.hlsl) given a
// new text at each save (compiled), the same shader put back as it was (undoing the edit: its
// stages come from the cache), and the first scene's file (scene01.txt, the post object's gamma,
// two versions). The player compiles as the program does: on helpers, with a cache folder of its
// own (in the scratch folder), and the files are saved as most editors save them (a temporary file
// renamed over the original), which is acted on at once.
//
//   live_reload_bench [EDITS] [WIDTHxHEIGHT]     run from the repository root (needs Data/)
#include "allocation_counter.h"
#include "app/live/live_reload.h"
#include "app/main_loop.h"
#include "app/playback/demo_clock.h"
#include "app/startup.h"
#include "app/state/app_state.h"
#include "assets/data_files.h"
#include "error.h"
#include "platform/clock.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/timeline.h"
#include "shaders/compile_helper.h"
#include "shaders/shader_programs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>


using namespace vantorel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Saves as most editors do: a temporary file renamed over the original.
void save(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".swp";
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, path);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        throw Error("The bundled file no longer holds \"" + from + "\"");
    }
    return text.replace(at, from.size(), to);
}

struct Edit {
    const char* what;
    fs::path file;
    std::string versions[2];
};

struct EditFigures {
    double swapMs = 0;
    double presentedMs = 0;
    double readBackMs = 0;
    double longestFrameMs = 0;
    int frames = 0;
    bool changed = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Player {
    std::ostringstream console;
    std::ostringstream errors;
    DataFiles dataFiles{"Data", console};
    TextureStore textures{dataFiles, console};
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;
    std::unique_ptr<MeshContext> meshes;
    CameraState camera;
    AppState app;
    std::unique_ptr<LiveReload> live;

    Player(int width, int height) {
        graphics = createRenderContext({width, height, false}, textures);
        programs = std::make_unique<ShaderProgramCache>(
            dataFiles, *graphics->device, programShaderStages(console, errors, fs::current_path() / "cache"));
        meshes = std::make_unique<MeshContext>(MeshContext{*graphics, *programs, textures});
        SceneReadContext context{dataFiles, camera,
                                 [this](const Declaration& declaration) { return buildMesh(declaration, *meshes); }};
        loadScenes(StartupSettings{}, context, app);
        app.totalTicks = layScenesOnTimeline(app.scenes);
        buildGridLevels(*graphics);
        createLineHelper(*graphics, *programs);
        graphics->device->finishPipelines();
        app.counterFrequency = platform::counterFrequency();
        app.startCounter = app.lastFrameCounter = platform::counterNow();
        // Playing, paused in the first scene's second segment: every frame draws the same picture.
        app.playing = true;
        app.postProcessing = true;
        app.freeFlight = false;
        app.paused = true;
        app.timeSeconds = 8.0f;
        app.currentTick = tickAt(app.timeSeconds, app.totalTicks);
        live = std::make_unique<LiveReload>(LiveReloadContext{app, dataFiles, textures, *programs, *graphics, *meshes,
                                                              sceneFileNames(StartupSettings{}), console, errors,
                                                              platform::counterNow});
    }

    // One pass of the main loop without window messages; true when a reload was swapped in.
    bool frame() {
        chooseCurrentScene(app);
        const std::uint64_t finished = live->reloadsFinished();
        live->betweenFrames();
        produceFrame(app, camera, *graphics, errors, platform::counterNow);
        return live->reloadsFinished() != finished;
    }

    // Frame durations go to `milliseconds`, which has room for them.
    void frames(int count, std::vector<double>* milliseconds = nullptr) {
        for (int i = 0; i < count; ++i) {
            frame();
            if (milliseconds) {
                milliseconds->push_back(app.frameMilliseconds);
            }
        }
    }

    // Draws frames until every reload posted so far has been swapped in (or failed), so that none
    // is taken for the next save's.
    void settle() {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (live->reloadsFinished() != live->reloadsPosted()) {
            if (Clock::now() > deadline) {
                throw Error(std::string("A reload did not end within 60 s: ") + errors.str());
            }
            frame();
        }
    }

    // One save of `edit`; the frames just before it go to `quiet`.
    EditFigures measure(const Edit& edit, int version, std::vector<double>& quiet) {
        settle();
        frames(3);
        const std::vector<std::uint8_t> before = graphics->device->readBackBuffer();
        frames(3); // the read-back stall is out of the way
        frames(10, &quiet);
        EditFigures figures;
        const Clock::time_point saved = Clock::now();
        save(edit.file, edit.versions[version]);
        const Clock::time_point deadline = saved + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            const bool swapped = frame();
            const Clock::time_point end = Clock::now();
            ++figures.frames;
            figures.longestFrameMs = std::max(figures.longestFrameMs, static_cast<double>(app.frameMilliseconds));
            if (swapped) {
                figures.presentedMs = millisecondsBetween(saved, end);
                figures.swapMs = figures.presentedMs - app.frameMilliseconds;
                figures.changed = graphics->device->readBackBuffer() != before;
                figures.readBackMs = millisecondsBetween(saved, Clock::now());
                return figures;
            }
        }
        throw Error(std::string("No reload within 20 s of the save: ") + errors.str());
    }

    struct AllFigures {
        double firstSwapMs = 0;
        double shownSwapMs = 0; // every program the shown scene draws with swapped in
        double lastSwapMs = 0;
        std::uint64_t reloads = 0;
    };

    // The programs the shown scene draws with.
    std::vector<std::string> shownPrograms() {
        std::vector<std::string> names;
        for (const auto& [name, program] : programs->programs()) {
            for (const std::unique_ptr<RenderObject>& object : app.currentScene().renderObjects) {
                if (object->program == &program) {
                    names.push_back(name);
                    break;
                }
            }
        }
        return names;
    }

    // One save of a file many programs include: the time to the first swap and to the last.
    AllFigures measureAll(const fs::path& file, const std::string& text) {
        settle();
        frames(3);
        const std::vector<std::string> shown = shownPrograms();
        console.str("");
        const std::uint64_t posted = live->reloadsPosted();
        const Clock::time_point saved = Clock::now();
        save(file, text);
        AllFigures figures;
        const Clock::time_point deadline = saved + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            const bool swapped = frame();
            const double ms = millisecondsBetween(saved, Clock::now()) - app.frameMilliseconds;
            if (swapped && figures.firstSwapMs == 0) {
                figures.firstSwapMs = ms;
            }
            const std::string reloaded = console.str();
            if (swapped && figures.shownSwapMs == 0 &&
                std::all_of(shown.begin(), shown.end(), [&](const std::string& name) {
                    return reloaded.find("Reloaded " + name + "\n") != std::string::npos;
                })) {
                figures.shownSwapMs = ms;
            }
            if (live->reloadsPosted() > posted && live->reloadsFinished() == live->reloadsPosted()) {
                figures.lastSwapMs = ms;
                figures.reloads = live->reloadsPosted() - posted;
                return figures;
            }
        }
        throw Error(std::string("The reloads did not end within 60 s of the save: ") + errors.str());
    }
};

void run(int edits, int width, int height) {
    Player player(width, height);
    const std::string post = readText("Data/shaders/post.hlsl");
    // A new text at each save: the stages compile.
    const auto edited = [&post](int k) {
        return replaced(post, "return float4(colour, 1);",
                        "return float4(colour * " + std::to_string(0.8 - 0.001 * k) + ", 1);");
    };
    Edit shader{"shader shaders/post.hlsl edited", "Data/shaders/post.hlsl", {edited(0), edited(0)}};
    const Edit undo{"shader shaders/post.hlsl put back (cached)", "Data/shaders/post.hlsl", {post, post}};
    const Edit scene{"scene scene01.txt",
                     "Data/scene01.txt",
                     {readText("Data/scene01.txt"), replaced(readText("Data/scene01.txt"), "gamma = 1.05", "gamma = 1.6")}};

    player.frames(20); // warm up
    std::vector<double> quiet;
    quiet.reserve(1000);
    countingAllocations = true;
    const std::uint64_t pipelinesBefore = player.graphics->device->stats().pipelinesCreated;
    player.frames(60, &quiet);
    const std::uint64_t quietPipelines = player.graphics->device->stats().pipelinesCreated - pipelinesBefore;
    countingAllocations = false;
    std::printf("%dx%d, bundled demo paused at %.1f s (scene %u); %llu heap allocations and %llu pipelines on the "
                "main thread in %zu frames without reloads\n",
                width, height, static_cast<double>(player.app.timeSeconds), player.app.currentSceneIndex + 1,
                static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(quietPipelines),
                quiet.size());

    struct Run {
        const Edit* edit;
        std::vector<EditFigures> figures;
    };
    Run runs[] = {{&shader, {}}, {&undo, {}}, {&scene, {}}};
    for (int k = 0; k < edits; ++k) { // the kinds take turns, so that all see the same load
        shader.versions[0] = shader.versions[1] = edited(k + 1);
        for (Run& run : runs) {
            run.figures.push_back(player.measure(*run.edit, (k + 1) % 2, quiet));
        }
    }
    const double medianMs = median(quiet);
    std::printf("  median frame without reloads %.1f ms (%zu frames, taken before each save)\n", medianMs,
                quiet.size());
    for (const Run& run : runs) {
        std::vector<double> presented;
        double longest = 0;
        std::printf("  %s, %d saves (rename over):\n", run.edit->what, edits);
        for (const EditFigures& figures : run.figures) {
            presented.push_back(figures.presentedMs);
            longest = std::max(longest, figures.longestFrameMs);
            std::printf("    save -> swap %5.0f ms, -> frame presented %5.0f ms, -> its pixels read %5.0f ms "
                        "(%s); %d frames, longest %5.1f ms = %.2f x median\n",
                        figures.swapMs, figures.presentedMs, figures.readBackMs,
                        figures.changed ? "changed" : "UNCHANGED", figures.frames, figures.longestFrameMs,
                        figures.longestFrameMs / medianMs);
        }
        std::printf("    median save -> presented %.0f ms (goal: at most 120 ms); longest frame %.1f ms = %.2f x "
                    "median (goal: at most 2)\n",
                    median(presented), longest, longest / medianMs);
    }
    // An include every program reads: all of them compile again, side by side on the helpers.
    const fs::path include = "Data/include/vantorel.hlsl";
    const std::string included = readText(include);
    std::vector<double> firstSwaps, shownSwaps, lastSwaps;
    std::uint64_t reloads = 0;
    for (int k = 0; k < edits; ++k) {
        const Player::AllFigures figures =
            player.measureAll(include, included + "// edit " + std::to_string(k) + "\n");
        firstSwaps.push_back(figures.firstSwapMs);
        shownSwaps.push_back(figures.shownSwapMs);
        lastSwaps.push_back(figures.lastSwapMs);
        reloads = figures.reloads;
    }
    std::printf("  include/vantorel.hlsl edited (%llu programs compile again, %zu of them drawn in the shown "
                "scene), %d saves: median save -> first swap %.0f ms, -> the shown scene's all swapped %.0f ms, "
                "-> last swap %.0f ms\n",
                static_cast<unsigned long long>(reloads), player.shownPrograms().size(), edits, median(firstSwaps),
                median(shownSwaps), median(lastSwaps));
    if (!player.errors.str().empty()) {
        std::printf("errors:\n%s", player.errors.str().c_str());
    }
    save(include, included);
    save(undo.file, post);
    save(scene.file, scene.versions[0]);
}

} // namespace

int main(int argc, char** argv) {
    // Reloads compile within the budget, in a copy of this program, as the player's do.
    if (const std::optional<int> status = vantorel::serveShaderCompileHelper()) {
        return *status;
    }
    int edits = argc > 1 ? std::atoi(argv[1]) : 5;
    int width = 1280, height = 720;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
        edits = 0;
    }
    if (edits < 1) {
        std::fprintf(stderr, "usage: live_reload_bench [EDITS] [WIDTHxHEIGHT]\n");
        return 2;
    }
    // The edits go to a copy of the demo's data.
    char pattern[] = "/tmp/vantorel-live-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    int status = 0;
    try {
        fs::copy("Data", scratch / "Data", fs::copy_options::recursive);
        fs::current_path(scratch);
        run(edits, width, height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
