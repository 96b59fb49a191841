// Times the music textures over the bundled demo's sound track, headless: every frame of a
// capture at FPS frames per second (and of playback at 8x speed) analyses the frame's time and
// uploads "#spectrum", "#fft" and "#fftsmoothed" when the hop changed, as the main loop does.
// Prints the CPU time of that per frame (median, 99th percentile, worst; the first frame, whose
// cache is empty, apart), the cost of a jump to a time whose hops are not cached, the bytes
// uploaded per frame and the heap allocations during the frames.
//
//   music_textures_bench [FPS]     run from the repository root (needs Data/soundtrack.mp3)
#include "allocation_counter.h"
#include "app/playback/music_feed.h"
#include "assets/data_files.h"
#include "music/mp3_decoder.h"
#include "music/music_analysis.h"
#include "platform/clock.h"
#include "render/render_context.h"
#include "render/texture_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace vantorel;

namespace {

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

struct Run {
    std::vector<double> milliseconds; // per frame, the first included
    std::uint64_t bytes = 0;
    std::uint64_t uploads = 0;
    std::uint64_t allocations = 0;
};

// Frames at `fps` over `seconds` of timeline, the clock moving `speed` seconds a second, from an
// analysis that has just been given its song (nothing cached).
Run play(MusicAnalysis& analysis, RenderContext& graphics, int fps, double speed, double seconds) {
    Run run;
    const auto frames = static_cast<std::int64_t>(seconds * fps / speed);
    run.milliseconds.reserve(static_cast<std::size_t>(frames));
    const std::uint64_t bytesBefore = graphics.music.bytesUploaded;
    const std::uint64_t uploadsBefore = graphics.music.uploads;
    allocations = 0;
    countingAllocations = true;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const auto time = static_cast<float>(static_cast<double>(frame) * speed / fps);
        const double start = platform::threadCpuSeconds();
        feedMusicTextures(analysis, graphics, time);
        run.milliseconds.push_back((platform::threadCpuSeconds() - start) * 1000);
        graphics.device->present();
    }
    countingAllocations = false;
    run.allocations = allocations;
    run.bytes = graphics.music.bytesUploaded - bytesBefore;
    run.uploads = graphics.music.uploads - uploadsBefore;
    return run;
}

void report(const char* name, const Run& run) {
    const std::vector<double> warm(run.milliseconds.begin() + 1, run.milliseconds.end());
    const double frames = static_cast<double>(run.milliseconds.size());
    std::printf("%s: %zu frames, CPU per frame median %.4f ms, 99th percentile %.4f ms, worst %.4f ms "
                "(first frame, nothing cached: %.4f ms)\n",
                name, run.milliseconds.size(), percentile(warm, 0.5), percentile(warm, 0.99),
                percentile(warm, 1.0), run.milliseconds.front());
    std::printf(
        "%s: uploads on %.1f %% of frames, %.0f bytes uploaded per frame on average (%llu per upload), "
        "heap allocations %llu\n",
        name, 100.0 * static_cast<double>(run.uploads) / frames, static_cast<double>(run.bytes) / frames,
        static_cast<unsigned long long>(run.uploads ? run.bytes / run.uploads : 0),
        static_cast<unsigned long long>(run.allocations));
}

} // namespace

int main(int argc, char** argv) {
    const int fps = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 60;
    std::ostringstream console;
    DataFiles dataFiles("Data", console);
    TextureStore textures(dataFiles, console);
    const std::unique_ptr<RenderContext> graphics = createRenderContext({64, 64, false}, textures);
    const DecodedSong song = decodeMp3(dataFiles.getDataFile("soundtrack.mp3"));
    const std::vector<float> mono = monoSamples(song.pcm);
    MusicAnalysis analysis;

    std::printf("music textures bench: Data/soundtrack.mp3, %.1f s, frames at %d per second\n", song.duration,
                fps);
    analysis.setSong(mono);
    report("normal speed", play(analysis, *graphics, fps, 1, song.duration + 1));
    analysis.setSong(mono);
    report("8x speed", play(analysis, *graphics, fps, 8, song.duration + 1));

    // Jumps: each to a time whose hops are all outside the cache.
    std::vector<double> jumps;
    for (int k = 0; k < 200; ++k) {
        const double time = std::fmod(k * 7.77, song.duration);
        const double start = platform::threadCpuSeconds();
        feedMusicTextures(analysis, *graphics, static_cast<float>(time));
        jumps.push_back((platform::threadCpuSeconds() - start) * 1000);
        graphics->device->present();
    }
    std::printf("jumps to uncached times: median %.4f ms, worst %.4f ms\n", percentile(jumps, 0.5),
                percentile(jumps, 1.0));
    return 0;
}
