// Exports into a folder that someone prepared: links are replaced, never written through, and
// names of any length give headers the file system takes.
#include "hostile/hostile_run.h"
#include "png_encoding.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantorel::test;
namespace fs = std::filesystem;

namespace {

struct ExportDemo : HostileDemo {
    ExportDemo() {
        fs::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                      data("song.mp3"));
        fs::create_directory(dir.path() / "out");
    }

    MeasuredRun build(const std::string& scene) const {
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" }\n" + scene);
        return runMeasured(dir.path(), {"-width", "32", "-height", "16", "-scene", "s.txt", "-build", "out"});
    }
};

TEST(HostileExport, LinksInTheOutputFolderAreReplacedNotFollowed) {
    ExportDemo demo;
    const TempDir elsewhere;
    const fs::path header = elsewhere.write("header.txt", "not yours");
    const fs::path list = elsewhere.write("list.txt", "not yours either");
    fs::create_symlink(header, demo.dir.path() / "out/s_txt.h");
    fs::create_symlink(list, demo.dir.path() / "out/filelist.h");

    const MeasuredRun run = demo.build("Segment { length = 5 }\n");
    EXPECT_EQ(run.status, 0) << run.err;
    expectBounded(run);
    EXPECT_EQ(elsewhere.read("header.txt"), "not yours");
    EXPECT_EQ(elsewhere.read("list.txt"), "not yours either");
    for (const char* name : {"out/s_txt.h", "out/filelist.h"}) {
        EXPECT_FALSE(fs::is_symlink(demo.dir.path() / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(demo.dir.path() / name)) << name;
    }
    EXPECT_TRUE(demo.dir.read("out/s_txt.h").starts_with("const unsigned char s_txt["));
    EXPECT_NE(demo.dir.read("out/filelist.h").find("#include \"out/s_txt.h\""), std::string::npos);
    // Nothing else is left in the folder.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(demo.dir.path() / "out")) {
        EXPECT_EQ(entry.path().extension(), ".h") << entry.path();
        ++entries;
    }
    EXPECT_EQ(entries, 5u); // s.txt, song.mp3, the line shader's two stages and the list
}

TEST(HostileExport, LongDataNamesGetShortHeaderNames) {
    ExportDemo demo;
    // 254 characters: "<identifier>.h" would pass the 255-byte file name limit.
    const std::string name = std::string(250, 'x') + ".png";
    demo.dir.write("Data/" + name, encodeZeroPng(4, 4, 0, 8));
    const MeasuredRun run = demo.build(meshScene({name}));
    EXPECT_EQ(run.status, 0) << run.err;
    expectBounded(run);

    const std::string list = demo.dir.read("out/filelist.h");
    EXPECT_NE(list.find("\"" + name + "\""), std::string::npos) << list;
    std::size_t headers = 0;
    for (const auto& entry : fs::directory_iterator(demo.dir.path() / "out")) {
        const std::string file = entry.path().filename().string();
        EXPECT_LE(file.size(), 202u) << file;
        if (file != "filelist.h") {
            EXPECT_NE(list.find("#include \"out/" + file + "\"\n"), std::string::npos) << file;
            ++headers;
        }
    }
    // The scene, the song, the texture and the stages of the mesh and line shaders.
    EXPECT_EQ(headers, 9u);
    EXPECT_NE(run.out.find("Exporting file:" + std::string(183, 'x') + "_"), std::string::npos) << run.out;
}

TEST(HostileExport, AnExportAtTheLargestSizeAllocatesNoFramesAndACaptureBesideItIsNamed) {
    ExportDemo demo;
    // The targets of a 16384 x 16384 frame take 3 GB; an export draws none.
    demo.dir.write("Data/s.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 5 }\n");
    const MeasuredRun large = runMeasured(
        demo.dir.path(), {"-width", "16384", "-height", "16384", "-scene", "s.txt", "-build", "out"});
    EXPECT_EQ(large.status, 0) << large.err;
    expectBounded(large);
    EXPECT_TRUE(std::filesystem::exists(demo.dir.path() / "out/filelist.h"));

    const MeasuredRun both = runMeasured(demo.dir.path(), {"-width", "32", "-height", "16", "-scene", "s.txt",
                                                           "-capture", "cap", "-build", "out"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "-capture is ignored with -build: an export renders no frames\n");
    EXPECT_FALSE(std::filesystem::exists(demo.dir.path() / "cap"));
    // Without the capture, the music is required as for any export.
    demo.dir.write("Data/s.txt", "Segment { length = 5 }\n");
    const MeasuredRun silent = runMeasured(demo.dir.path(), {"-width", "32", "-height", "16", "-scene",
                                                             "s.txt", "-capture", "cap", "-build", "out"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.err,
              "-capture is ignored with -build: an export renders no frames\nNo music file defined!\n");
}

} // namespace
