// A Rocket editor on loopback (its own thread) against the player, headless: prints
//   - the heap allocations per frame of the main thread while the editor is connected, idle and
//     while it sets a key every 20 ms;
//   - the time from the editor sending a SET_KEY to the end of the frame that shows it (the
//     frame presented and read back), median and worst, against the median frame time.
//
//   sync_bench [KEYS] [WIDTHxHEIGHT]     needs a Vulkan device (headless; lavapipe will do)
#include "allocation_counter.h"
#include "app/main_loop.h"
#include "app/playback/playback.h"
#include "app/sync/fake_editor.h"
#include "app/sync/sync_client.h"
#include "app/sync/track_frame.h"
#include "platform/clock.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/quad_patch_shader.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/timeline.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdlib.h>
#include <thread>

using namespace vantorel;
using Clock = std::chrono::steady_clock;

namespace {

const char* SceneText = R"(
Scene { bpm = 96 rowsperbeat = 4 }
Mesh { shader = "flash.hlsl" postprocess = 1 doubleface = 1 }
Segment { length = 100000 }
)";

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// A full-screen quad whose red steps with the track `flash`.
std::string flashShader() {
    return test::quadPatchStages("triangle_cw") + R"(
cbuffer Tracks : register(b2) { float flash; }
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    o.pos = float4(corner(patch, uv).xy * 2 - 1, 0.5, 1);
    return o;
}
float4 PS(DO i) : SV_Target { return float4(frac(flash / 8), 0, 0, 1); }
)";
}

// The editor's side: greets, then sets the key `value` (1, 2, ...) on track 0 whenever asked.
struct EditorThread {
    test::FakeEditor editor;
    std::atomic<int> wanted{0}; // keys to have sent
    std::atomic<bool> greeted{false};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<std::int64_t>[]> sentAt; // nanoseconds on Clock, by key
    std::thread thread;

    void start(int keys) {
        sentAt = std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(keys) + 1);
        thread = std::thread([this] {
            int sent = 0;
            while (!stop) {
                editor.pump();
                if (!greeted && editor.received.size() >= 19) {
                    editor.send("hello, demo!");
                    greeted = true;
                }
                if (greeted && sent < wanted) {
                    ++sent;
                    sentAt[static_cast<std::size_t>(sent)] = Clock::now().time_since_epoch().count();
                    editor.send(test::FakeEditor::setKey(0, 0, static_cast<float>(sent), 0));
                }
                editor.received.clear();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    ~EditorThread() {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::max(std::atoi(argv[1]), 5) : 200;
    int width = 1280, height = 720;
    if (argc > 2) {
        std::sscanf(argv[2], "%dx%d", &width, &height);
    }
    std::string folder = (std::filesystem::temp_directory_path() / "vantorel-sync-bench-XXXXXX").string();
    const std::filesystem::path data = mkdtemp(folder.data());
    std::ofstream(data / "flash.hlsl") << flashShader();
    std::ostringstream console;
    DataFiles files(data, console);
    TextureStore textures(files, console);
    const std::unique_ptr<RenderContext> graphics = createRenderContext({width, height, false}, textures);
    ShaderProgramCache programs(files, *graphics->device, console, std::cerr);
    buildGridLevels(*graphics);
    MeshContext meshes{*graphics, programs, textures};
    CameraState camera;
    AppState app;
    {
        DeclarationTree tree;
        DataFile scene;
        scene.storage.assign(SceneText, SceneText + std::strlen(SceneText));
        scene.bytes = scene.storage.data();
        scene.size = static_cast<std::uint32_t>(scene.storage.size());
        scene.name = "scene.txt";
        parseDeclarations(scene, tree);
        SceneReadContext context{files, camera, [&](const Declaration& d) { return buildMesh(d, meshes); }};
        app.scenes.push_back(readScene(tree, context));
    }
    app.totalTicks = layScenesOnTimeline(app.scenes);
    app.counterFrequency = platform::counterFrequency();
    togglePlayback(app);
    bindTrackBlocks(app, programs);

    EditorThread editor;
    editor.start(keys);
    std::ostringstream lines;
    const TrackWriter writer{data, lines, lines};
    SyncClient client(SyncContext{app, parseSyncAddress(editor.editor.address()), writer, lines, lines,
                                  platform::counterNow});
    std::vector<double> frameMs;
    frameMs.reserve(1 << 20);
    bool counting = false; // the player's allocations only: not the read-back copy, not the list above
    const auto frame = [&] {
        const auto start = Clock::now();
        countingAllocations = counting;
        client.poll();
        produceFrame(app, camera, *graphics, std::cerr, platform::counterNow);
        countingAllocations = false;
        graphics->device->readBackBuffer(); // the frame has reached the screen
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    while (!client.connected()) {
        frame();
    }
    for (int i = 0; i < 30; ++i) {
        frame(); // settle: the GET_TRACK and the first rows go out
    }

    // Idle, connected.
    frameMs.clear();
    counting = true;
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    counting = false;
    const double idleAllocations = static_cast<double>(allocations) / 300;
    allocations = 0;
    const double frameMedian = percentile(frameMs, 0.5);

    // A key every 20 ms; the latency of each is measured from its sending to the end of the first
    // frame that shows its value.
    std::vector<double> latencies;
    int framesWithKeys = 0;
    const std::uint32_t flash = app.tracks.shaderTracks().front();
    counting = true;
    for (int key = 1; key <= keys; ++key) {
        editor.wanted = key;
        const auto wait = Clock::now() + std::chrono::milliseconds(20);
        bool shown = false;
        while (!shown || Clock::now() < wait) {
            frame();
            ++framesWithKeys;
            if (!shown && app.tracks.value(flash) == static_cast<float>(key)) {
                const std::int64_t sent = editor.sentAt[static_cast<std::size_t>(key)];
                latencies.push_back(static_cast<double>(Clock::now().time_since_epoch().count() - sent) /
                                    1e6);
                shown = true;
            }
        }
    }
    counting = false;
    const double keyAllocations = static_cast<double>(allocations) / framesWithKeys;

    std::printf("%dx%d, %d keys\n", width, height, keys);
    std::printf("frame (poll, draw, present, read back) median %.3f ms\n", frameMedian);
    std::printf("allocations per frame, editor connected: idle %.3f, setting a key every 20 ms %.3f\n",
                idleAllocations, keyAllocations);
    std::printf("SET_KEY to the end of the frame that shows it: median %.3f ms, 99th percentile %.3f ms, "
                "worst %.3f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));
    std::filesystem::remove_all(data);
    return 0;
}
