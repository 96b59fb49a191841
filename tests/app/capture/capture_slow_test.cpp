// Long captures: stopped by SIGINT or SIGTERM half way, and the time left they announce.
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vantorel::test::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* LineShader = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                   "float4 PS() : SV_Target { return 1; }\n";
const std::string SongPath = std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A capture running in a process group of its own, as a job started from a shell is.
struct CaptureProcess {
    pid_t pid = -1;
    int errors = -1; // the read end of its standard error

    CaptureProcess(const std::filesystem::path& directory, const std::string& arguments) {
        const std::string command = "cd '" + directory.string() +
                                    "' && exec env -u DISPLAY -u WAYLAND_DISPLAY "
                                    "VANTOREL_NO_MESSAGE_BOX=1 '" VANTOREL_BINARY "' -scene s.txt " +
                                    arguments + " > out.log";
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(ends[1], 2);
            close(ends[0]);
            close(ends[1]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid, pid);
        close(ends[1]);
        errors = ends[0];
    }
    ~CaptureProcess() {
        if (errors >= 0) {
            close(errors);
        }
    }

    // The next line of standard error, and when it came; false at its end.
    bool readLine(std::string& line) {
        line.clear();
        char c;
        while (::read(errors, &c, 1) == 1) {
            if (c == '\n') {
                return true;
            }
            line += c;
        }
        return !line.empty();
    }

    // Its exit status, or -1 when a signal ended it.
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

struct LongCaptureTest : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        dir.write("Data/line.hlsl", LineShader);
        std::filesystem::copy_file(SongPath, dir.path() / "Data/song.mp3");
        // 116 s of timeline.
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" clearcolor = \"0.2 0.4 0.6 1\" }\n"
                                "Segment { length = 1345 }\n");
    }

    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string probe(const std::string& file, const std::string& stream, const std::string& entries) {
        const std::string log = (dir.path() / "probe.log").string();
        const std::string command = "ffprobe -v error -count_frames -select_streams " + stream +
                                    " -show_entries stream=" + entries + " -of csv=p=0 '" +
                                    (dir.path() / file).string() + "' > '" + log + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string text = dir.read("probe.log");
        return text.substr(0, text.find_last_not_of("\n,") + 1);
    }

    // Starts the capture, waits until it has written a few frames, sends `signal` to it (or to
    // its whole process group, as Ctrl+C in a terminal does) and returns what it printed last,
    // its status and how long it took to end.
    struct Stopped {
        int status;
        std::string lastLine;
        double secondsToEnd;
    };
    Stopped stopHalfWay(const std::string& arguments, int signal, bool wholeGroup) {
        CaptureProcess capture(dir.path(), arguments);
        std::string line;
        std::string last;
        // Progress lines come at each tenth: the first one means frames are being written.
        while (capture.readLine(line) && line.find(" / ") == std::string::npos) {
        }
        kill(wholeGroup ? -capture.pid : capture.pid, signal);
        const auto sent = Clock::now();
        while (capture.readLine(line)) {
            last = line;
        }
        const int status = capture.wait();
        return {status, last, secondsSince(sent)};
    }
};

// The frames kept and asked for, from the line "Interrupted: kept N of M frames in ...".
std::pair<std::int64_t, std::int64_t> keptFrames(const std::string& line) {
    std::smatch match;
    const std::regex pattern("^Interrupted: kept ([0-9]+) of ([0-9]+) frames in ");
    if (!std::regex_search(line, match, pattern)) {
        return {-1, -1};
    }
    return {std::stoll(match[1]), std::stoll(match[2])};
}

} // namespace

// SIGTERM to a folder capture: it ends within about a second with status 143, the frames written
// are whole and numbered without gaps, audio.wav holds exactly their sound, and nothing else is
// left. Ctrl+C (SIGINT to the process group, ffmpeg included) to a video capture: status 130 and
// a video that plays to its last frame with sound of the same length.
TEST_F(LongCaptureTest, SigtermAndCtrlCKeepWhatWasFinished) {
    const Stopped folder = stopHalfWay("-width 320 -height 180 -fps 30 -capture cap", SIGTERM, false);
    EXPECT_EQ(folder.status, 143) << folder.lastLine;
    EXPECT_LT(folder.secondsToEnd, 3.0); // about a second, with room for a busy machine
    const auto [frames, asked] = keptFrames(folder.lastLine);
    ASSERT_GT(frames, 0) << folder.lastLine;
    EXPECT_EQ(asked, 3479);
    EXPECT_LT(frames, asked);
    char lastName[32];
    std::snprintf(lastName, sizeof(lastName), "frame_%05lld.png", static_cast<long long>(frames - 1));
    EXPECT_EQ(folder.lastLine, "Interrupted: kept " + std::to_string(frames) +
                                   " of 3479 frames in cap: "
                                   "frame_00000.png to " +
                                   lastName + " and audio.wav");
    std::vector<std::string> expected{"audio.wav"};
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%05lld.png", static_cast<long long>(frame));
        expected.push_back(name);
    }
    EXPECT_EQ(names("cap"), expected) << "every frame whole, no temporaries";
    const std::int64_t samples = (frames * 44100 + 15) / 30;
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "cap/audio.wav"),
              static_cast<std::uintmax_t>(44 + samples * 4));

    std::filesystem::create_directory(dir.path() / "out");
    const Stopped video = stopHalfWay("-width 320 -height 180 -fps 30 -capture out/v.mp4", SIGINT, true);
    EXPECT_EQ(video.status, 130) << video.lastLine;
    EXPECT_LT(video.secondsToEnd, 3.0);
    const std::int64_t videoFrames = keptFrames(video.lastLine).first;
    ASSERT_GT(videoFrames, 0) << video.lastLine;
    EXPECT_EQ(video.lastLine,
              "Interrupted: kept " + std::to_string(videoFrames) + " of 3479 frames in out/v.mp4");
    EXPECT_EQ(names("out"), std::vector<std::string>{"v.mp4"}) << "no temporaries";
    EXPECT_EQ(probe("out/v.mp4", "v:0", "nb_read_frames"), std::to_string(videoFrames));
    EXPECT_NEAR(std::atof(probe("out/v.mp4", "a:0", "duration").c_str()), videoFrames / 30.0, 0.05);
    std::printf("SIGTERM: %lld frames kept, ended %.2f s after the signal; Ctrl+C: %lld frames, %.2f s\n",
                static_cast<long long>(frames), folder.secondsToEnd, static_cast<long long>(videoFrames),
                video.secondsToEnd);
}

// The time left a capture announces at each tenth is within 25 % (and the second it is rounded
// to) of the time it then takes, from the first tenth on.
TEST_F(LongCaptureTest, TimeLeftIsWithinAQuarterAfterTheFirstTenth) {
    CaptureProcess capture(dir.path(), "-width 640 -height 360 -fps 30 -frames 1800 -capture cap");
    struct Estimate {
        double at;
        double left;
    };
    std::vector<Estimate> estimates;
    std::string line;
    double end = 0;
    const auto start = Clock::now();
    const std::regex pattern(" ([0-9]+):([0-9]{2}) left$");
    while (capture.readLine(line)) {
        std::smatch match;
        if (std::regex_search(line, match, pattern)) {
            estimates.push_back({secondsSince(start), std::stoi(match[1]) * 60.0 + std::stoi(match[2])});
        }
        if (line.starts_with("1800 / 1800 frames")) {
            end = secondsSince(start);
        }
    }
    ASSERT_EQ(capture.wait(), 0);
    ASSERT_EQ(estimates.size(), 10u);
    ASSERT_GT(end, 0);
    for (std::size_t tenth = 0; tenth + 1 < estimates.size(); ++tenth) {
        const double actual = end - estimates[tenth].at;
        std::printf("after %zu0 %%: %.0f s left announced, %.2f s taken\n", tenth + 1, estimates[tenth].left,
                    actual);
        EXPECT_NEAR(estimates[tenth].left, actual, 0.25 * actual + 0.5) << "after tenth " << tenth + 1;
    }
}
