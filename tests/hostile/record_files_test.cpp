// Camera recordings into a demo folder that someone prepared: the record file is never written
// through a link, never waits on a FIFO, and its name stays inside Data/.
#include "hostile/hostile_run.h"
#include "png_encoding.h"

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
    for (const std::string name : {"../x.txt", "sub/../../x.txt", "out/x.txt", "nofolder/x.txt"}) {
        expectRefused(runMeasured(demo.dir.path(), {"-record", name, "-scene", "s.txt"}),
                      "Cannot record to file: Data/" + name);
    }
    EXPECT_FALSE(fs::exists(demo.dir.path() / "x.txt"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // A name that stays inside goes on to the window, which there is none of here.
    fs::create_directory(demo.data("paths"));
    const MeasuredRun run = runMeasured(demo.dir.path(), {"-record", "paths/new.txt", "-scene", "s.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Cannot create window")) << run.err;
}

// A demo whose scene names a camera path, a texture and a shader that includes another file.
struct LoadedFilesDemo : RecordDemo {
    LoadedFilesDemo() {
        dir.write("Data/paths/p.txt", "0 -50 10 -10 0 0 45\n0 -40 10 -10 0 0 45\n");
        dir.write("Data/inc/flat.hlsl", FlatShader);
        dir.write("Data/main.hlsl", "#include \"inc/flat.hlsl\"\n");
        const std::vector<std::uint8_t> png =
            encodePng(std::vector<std::uint8_t>(16, 200), 2, 2, LCT_RGBA, 8);
        dir.write("Data/t.png", std::string(png.begin(), png.end()));
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" }\n"
                                "Segment { length = 1000 camera = \"paths/p.txt\" }\n"
                                "Mesh { shader = \"main.hlsl\" texture0 = \"t.png\" }\n");
    }

    MeasuredRun recordTo(const std::string& name) const {
        return runInWindowMeasured(dir.path(), {"-width", "64", "-height", "48", "-scene", "s.txt", "-record",
                                                name, "-events", "events.txt"});
    }
};

// -record naming a file the demo loaded is refused before playback, whatever the name's spelling.
TEST(HostileRecording, FilesTheDemoLoadedAreRefusedBeforePlayback) {
    if (xvfbRun().empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const LoadedFilesDemo demo;
    const std::string files[] = {"s.txt",     "./paths//p.txt", "inc/flat.hlsl",
                                 "main.hlsl", "t.png",          "song.mp3"};
    for (const std::string& name : files) {
        const std::string before = demo.dir.read("Data/" + name);
        expectRefused(demo.recordTo(name), "Cannot record to file: Data/" + name +
                                               ": the demo loaded it; record with another -record name");
        EXPECT_EQ(demo.dir.read("Data/" + name), before) << name;
    }
    // A file the demo did not load is recorded into.
    const MeasuredRun run = demo.recordTo("paths/q.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(demo.data("paths/q.txt")));
}

// The default record file may be a path the demo plays (the author's first flight): the demo
// plays, and key R refuses to record over it.
TEST(HostileRecording, TheDefaultRecordFileTheDemoPlaysIsRefusedByKeyR) {
    if (xvfbRun().empty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    LoadedFilesDemo demo;
    demo.dir.write("Data/cam_record.txt", "1 2 3 0 0 0 45\n");
    demo.dir.write("Data/s.txt",
                   "Scene { music = \"song.mp3\" }\nSegment { length = 1000 camera = \"cam_record.txt\" }\n");
    demo.dir.write("events.txt", "100 snapshot played.png\n300 down R\n300 up R\n900 down Escape\n");
    expectRefused(demo.record(),
                  "Cannot record to file: Data/cam_record.txt: the demo loaded it; rename it or "
                  "record with -record NAME");
    EXPECT_EQ(demo.dir.read("Data/cam_record.txt"), "1 2 3 0 0 0 45\n");
    EXPECT_TRUE(fs::exists(demo.dir.path() / "played.png")) << "the demo played before R";
}

} // namespace
