// The files a playing run's options name besides the data: the event script it reads, the
// snapshots, frame timings and camera recording it writes. Each is checked before anything loads,
// nothing waits on a FIFO or reads a device, and a write that fails later ends the run in one line.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

struct PlaybackDemo : HostileDemo {
    PlaybackDemo() {
        fs::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                      data("song.mp3"));
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 1000 }\n");
        dir.write("close.txt", "500 close\n");
    }

    MeasuredRun play(std::vector<std::string> options) const {
        options.insert(options.end(), {"-width", "64", "-height", "48", "-scene", "s.txt"});
        return runMeasured(dir.path(), options);
    }
};

TEST(HostilePlaybackFiles, InputsAndOutputsAreRefusedBeforeAnythingLoads) {
    PlaybackDemo demo;
    fs::create_directory(demo.dir.path() / "folder");
    ASSERT_EQ(mkfifo((demo.dir.path() / "fifo").c_str(), 0644), 0);
    fs::create_symlink("close.txt", demo.dir.path() / "link.txt");
    demo.dir.write("shoot_proc.txt", "100 snapshot /proc/version\n500 close\n");
    demo.dir.write("shoot_fifo.txt", "100 snapshot fifo\n500 close\n");
    demo.dir.write("shoot_nowhere.txt", "100 snapshot shots/a.png\n500 close\n");
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"-events", "folder"}, "Cannot open folder: not a regular file"},
        {{"-events", "fifo"}, "Cannot open fifo: not a regular file"},
        {{"-events", "/dev/zero"}, "Cannot open /dev/zero: not a regular file"},
        {{"-events", "link.txt"}, "Cannot open link.txt: it is a symbolic link"},
        {{"-timings", "nowhere/t.txt"}, "Cannot write nowhere/t.txt: the folder nowhere does not exist"},
        {{"-timings", "fifo"}, "Cannot write fifo: not a regular file"},
        {{"-timings", "folder"}, "Cannot write folder: it is a folder"},
        {{"-events", "shoot_proc.txt"}, "Cannot write /proc/version"},
        {{"-events", "shoot_fifo.txt"}, "Cannot write fifo: not a regular file"},
        {{"-events", "shoot_nowhere.txt"}, "Cannot write shots/a.png: the folder shots does not exist"},
        {{"-record", "cam/r.txt"}, "Cannot record to file: Data/cam/r.txt"},
        {{"-build", "nowhere"}, "Path does not exist: nowhere"},
    };
    for (const auto& [options, message] : refused) {
        const MeasuredRun run = demo.play(options);
        expectRefused(run, message);
        EXPECT_EQ(run.out, "") << "nothing loads before the refusal: " << message;
    }
    // A device is no file either (made here: the machine's own /dev is no place to try it).
    if (mknod((demo.dir.path() / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        expectRefused(demo.play({"-timings", "full"}), "Cannot write full: not a regular file");
        EXPECT_TRUE(fs::is_character_file(demo.dir.path() / "full"));
    }
    EXPECT_TRUE(fs::is_fifo(demo.dir.path() / "fifo"));
    // Files that can be read and written let the run go on, to the window there is none of here.
    const MeasuredRun run = demo.play({"-events", "close.txt", "-timings", "t.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Cannot create window")) << run.err;
    EXPECT_FALSE(fs::exists(demo.dir.path() / "t.txt"));
}

// A write that fails when it happens (here: over the file size limit) is one line and status 1,
// and leaves no temporary file.
TEST(HostilePlaybackFiles, AWriteThatFailsLaterEndsTheRunInOneLine) {
    if (xvfbRun().empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    PlaybackDemo demo;
    demo.dir.write("shoot.txt", "100 down Tab\n100 up Tab\n600 snapshot shot.png\n900 close\n");
    const MeasuredRun run = runCommandMeasured(
        demo.dir.path(),
        {"/usr/bin/timeout", "60", xvfbRun(), "-a", "-s", "-screen 0 640x480x24", "/bin/sh", "-c",
         "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", VANTOREL_BINARY, "-window", "-width", "320",
         "-height", "240", "-scene", "s.txt", "-events", "shoot.txt"},
        // The limit would stop the shader cache too, which says so in a line of its own.
        {"SDL_AUDIODRIVER=dummy", "VANTOREL_NOCACHE=1"});
    expectRefused(run, "Cannot write shot.png");
    EXPECT_FALSE(fs::exists(demo.dir.path() / "shot.png"));
    for (const fs::directory_entry& entry : fs::directory_iterator(demo.dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".shot.png.")) << entry.path();
    }
}

} // namespace
