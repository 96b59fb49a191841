// Decodes one MP3 with Vantorel's decoder and with the mpg123 command-line decoder and prints
// both throughputs (x real time), their ratio and the memory the decoded song takes.
//
//   music_decode_bench [FILE.mp3] [REPEATS]     (default Data/soundtrack.mp3, 5 repeats)
//
// Needs the `mpg123` program on the PATH (Debian package mpg123).
#include "assets/data_files.h"
#include "error.h"
#include "music/mp3_decoder.h"
#include "music/pcm_format.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace vantorel;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the peak resident set of this process, which Linux reports in KiB; it never falls, so the
// difference between two readings shows only how far decoding raised the peak.
long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the whole file into the returned DataFile's storage and points bytes at it, so the storage
// must not be resized afterwards.
DataFile readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw Error("Cannot open " + path.string());
    }
    DataFile file;
    file.storage.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    file.bytes = file.storage.data();
    file.size = static_cast<std::uint32_t>(file.storage.size());
    file.name = path.string();
    return file;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path path = argc > 1 ? argv[1] : "Data/soundtrack.mp3";
    // A missing or non-numeric count gives 0 from atoi, and max raises it to 1, so at least one
    // run of each decoder happens.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        // Checked first so that a missing program gives a clear message rather than a failure in
        // the timed loop.
        if (std::system("mpg123 --version > /dev/null 2>&1") != 0) {
            std::cerr << "the mpg123 program is not installed (Debian package mpg123)" << std::endl;
            return 1;
        }
        const DataFile file = readFile(path);
        // Taken after the MP3 is read, so the growth reported covers decoding alone.
        const long residentBefore = maxResidentKiB();

        // Starts huge so the first run's time always replaces it; the loop keeps the best of the
        // runs.
        double ours = 1e300;
        double songSeconds = 0;
        std::size_t pcmBytes = 0;
        for (int run = 0; run < repeats; ++run) {
            const auto start = Clock::now();
            const DecodedSong song = decodeMp3(file);
            ours = std::min(ours, secondsSince(start));
            songSeconds = song.duration;
            pcmBytes = song.pcm.size();
        }
        const long residentGrowth = maxResidentKiB() - residentBefore;

        // With -s, mpg123 writes the decoded samples to standard output, which is thrown away, so
        // only decoding, process start and the pipe are timed.
        const std::string command = "mpg123 -q -s '" + path.string() + "' > /dev/null";
        double theirs = 1e300;
        for (int run = 0; run < repeats; ++run) {
            const auto start = Clock::now();
            if (std::system(command.c_str()) != 0) {
                std::cerr << "mpg123 failed on " << path << std::endl;
                return 1;
            }
            theirs = std::min(theirs, secondsSince(start));
        }

        std::printf("file %s: %.3f s of music, %u bytes of MP3, best of %d runs\n", path.c_str(), songSeconds,
                    file.size, repeats);
        std::printf("vantorel decodeMp3:  %.4f s  %.0f x real time\n", ours, songSeconds / ours);
        std::printf("mpg123 command line: %.4f s  %.0f x real time (process start and pipe included)\n",
                    theirs, songSeconds / theirs);
        // Seconds for mpg123 divided by seconds for decodeMp3: for example, 1.0 s against 0.5 s
        // prints 2.00, so above 1 means decodeMp3 is faster.
        std::printf("ratio vantorel / mpg123 throughput: %.2f\n", theirs / ours);
        std::printf(
            "memory: %zu bytes of PCM = %.1f bytes per second of music (176400 expected) + %u bytes of MP3;"
            " peak resident set grew by %ld KiB\n",
            pcmBytes, static_cast<double>(pcmBytes) / songSeconds, file.size, residentGrowth);
    } catch (const Error& error) {
        std::cerr << error.text() << std::endl;
        return 1;
    }
    return 0;
}
