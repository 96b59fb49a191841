// Camera recordings into a demo folder that someone prepared: the record file is never written
// through a link, never waits on a FIFO, and its name stays inside Data/.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

// A demo with music (playback needs it) and a script that records for half a second, then quits.
struct RecordDemo : HostileDemo {
    RecordDemo() {
        fs::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                      data("song.mp3"));
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 1000 }\n");
        dir.write("events.txt", "300 down R\n300 up R\n800 down R\n800 up R\n900 down Escape\n");
    }

    MeasuredRun record() const {
        return runInWindowMeasured(
            dir.path(), {"-width", "64", "-height", "48", "-scene", "s.txt", "-events", "events.txt"});
    }
};

TEST(HostileRecording, AShippedLinkIsReplacedAndWhatItPointsAtKept) {
    if (xvfbRun().empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    RecordDemo demo;
    demo.dir.write("outside.txt", "not yours\n");
    fs::create_symlink("../outside.txt", demo.data("cam_record.txt"));
    const MeasuredRun run = demo.record();
    EXPECT_EQ(run.status, 0) << run.err;
    expectBounded(run);
    EXPECT_EQ(demo.dir.read("outside.txt"), "not yours\n");
    EXPECT_FALSE(fs::is_symlink(demo.data("cam_record.txt")));
    const std::string rows = demo.dir.read("Data/cam_record.txt");
    EXPECT_GE(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
}

TEST(HostileRecording, AFifoIsRefusedWithTheRecordMessage) {
    if (xvfbRun().empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    RecordDemo demo;
    ASSERT_EQ(mkfifo(demo.data("cam_record.txt").c_str(), 0644), 0);
    expectRefused(demo.record(), "Cannot record to file: Data/cam_record.txt");
    EXPECT_TRUE(fs::is_fifo(demo.data("cam_record.txt")));
}

TEST(HostileRecording, RecordNamesLeavingDataAreRefusedAtTheStart) {
    RecordDemo demo;
    const TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), demo.data("out"));
    for (const std::string name : {"../x.txt", "sub/../../x.txt", "out/x.txt"}) {
        expectRefused(runMeasured(demo.dir.path(), {"-record", name, "-scene", "s.txt"}),
                      "Cannot record to file: Data/" + name);
    }
    EXPECT_FALSE(fs::exists(demo.dir.path() / "x.txt"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // A name that stays inside goes on to the window, which there is none of here.
    const MeasuredRun run = runMeasured(demo.dir.path(), {"-record", "paths/new.txt", "-scene", "s.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Cannot create window")) << run.err;
}

} // namespace
