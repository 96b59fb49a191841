// Times the sync tracks' work per frame on the main thread: every track evaluated at the frame's
// row and every program's Tracks block filled, for 1,000 tracks of 10,000 keys each spread over
// 20 programs, and prints median, 99th percentile and worst CPU time per frame and the heap
// allocations per frame, for
//   - playing: the row moves on by 1/60 s of 32 rows a second each frame, through all the keys;
//   - scrubbing: every frame moves up to 16 rows either way, as dragging an editor's cursor does;
//   - seeking: every frame jumps to a random row (a search across every track).
//
//   tracks_bench [FRAMES]     needs a Vulkan device (headless; lavapipe will do)
#include "allocation_counter.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/track_blocks.h"
#include "scene/track_file.h"
#include "scene/track_set.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

using namespace vantorel;

namespace {

constexpr int TrackCount = 1000;
constexpr int KeysPerTrack = 10000;
constexpr int Programs = 20;
constexpr std::uint32_t RowStep = 2; // keys every other row: 20,000 rows

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

struct Result {
    std::vector<double> milliseconds;
    std::uint64_t allocations = 0;
};

template <typename RowOf>
Result run(int frames, TrackSet& tracks, TrackBlocks& blocks, gpu::Device& device, RowOf rowOf) {
    Result result;
    for (int frame = 0; frame < frames; ++frame) {
        const double row = rowOf(frame);
        countingAllocations = true;
        const auto start = std::chrono::steady_clock::now();
        tracks.evaluate(row);
        blocks.fill(tracks, device);
        const auto end = std::chrono::steady_clock::now();
        countingAllocations = false;
        result.milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        device.present(); // the buffers' copies go with each frame, as in playback
    }
    result.allocations = allocations;
    allocations = 0;
    return result;
}

void print(const char* name, const Result& result, int frames) {
    std::printf("%-9s median %.4f ms  99th percentile %.4f ms  worst %.4f ms  allocations per frame %.2f\n",
                name, percentile(result.milliseconds, 0.5), percentile(result.milliseconds, 0.99),
                *std::max_element(result.milliseconds.begin(), result.milliseconds.end()),
                static_cast<double>(result.allocations) / frames);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 10) : 2000;
    std::ostringstream console;
    DataFiles files(".", console);
    TextureStore textures(files, console);
    const std::unique_ptr<RenderContext> graphics = createRenderContext({64, 64, false}, textures);
    gpu::Device& device = *graphics->device;

    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-1, 1);
    TrackKeys keys;
    std::vector<std::string> names;
    for (int t = 0; t < TrackCount; ++t) {
        names.push_back("bench:track" + std::to_string(t));
        std::vector<TrackKey>& trackKeys = keys[names.back()];
        for (std::uint32_t k = 0; k < KeysPerTrack; ++k) {
            trackKeys.push_back({k * RowStep, value(random), static_cast<Interpolation>(random() % 4)});
        }
    }
    TrackSet tracks;
    tracks.replaceAllKeys(keys);

    // 20 programs of 50 tracks each, as their Tracks blocks would hold them.
    std::vector<ShaderProgram> programs(Programs);
    std::vector<const ShaderProgram*> order;
    for (int p = 0; p < Programs; ++p) {
        TracksBlock& block = programs[p].tracks;
        for (int s = 0; s < TrackCount / Programs; ++s) {
            block.slots.push_back({names[static_cast<std::size_t>(p * (TrackCount / Programs) + s)],
                                   static_cast<std::uint32_t>(s * 4)});
        }
        block.size = (static_cast<std::uint32_t>(block.slots.size()) * 4 + 15) / 16 * 16;
        programs[p].tracksBuffer = device.createBuffer(gpu::BufferKind::Constant, block.size, nullptr);
        order.push_back(&programs[p]);
    }
    TrackBlocks blocks;
    blocks.bind(tracks, order);

    const double lastRow = static_cast<double>(KeysPerTrack * RowStep);
    const double rowsPerFrame = 32.0 / 60.0;
    std::printf("%d tracks x %d keys, %d programs, %d frames\n", TrackCount, KeysPerTrack, Programs, frames);
    print("playing",
          run(frames, tracks, blocks, device,
              [&](int frame) { return std::fmod(frame * rowsPerFrame, lastRow); }),
          frames);
    double scrubbed = lastRow / 2;
    std::uniform_real_distribution<double> nearby(-16, 16);
    print("scrubbing",
          run(frames, tracks, blocks, device,
              [&](int) {
                  scrubbed = std::clamp(scrubbed + nearby(random), 0.0, lastRow);
                  return scrubbed;
              }),
          frames);
    std::uniform_real_distribution<double> anywhere(0, lastRow);
    print("seeking", run(frames, tracks, blocks, device, [&](int) { return anywhere(random); }), frames);
    return 0;
}
