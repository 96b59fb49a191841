// tools/capture_parallel.sh with two local shards against one run of the program.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using vantorel::test::TempDir;

namespace {

// The fixture gives each test a fresh scratch folder. SetUp fills its Data folder, shell runs
// commands inside it, and names lists one of its subfolders.
struct ShardedCapture : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                    "float4 PS() : SV_Target { return 1; }\n");
        // This is the sound track the scene plays, so both runs have sound to write into
        // audio.wav.
        std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                                   dir.path() / "Data/song.mp3");
        std::filesystem::copy(std::string(VANTOREL_SOURCE_DIR) + "/Data/include", dir.path() / "Data/include");
        // A picture that changes every frame, with sync tracks keyed across the shards.
        dir.write(
            "Data/moving.hlsl",
            "#include \"include/fullscreen.hlsl\"\n"
            "cbuffer Tracks : register(b2) { float shade; }\n"
            "float4 PS(ScreenOut i) : SV_Target {\n"
            "    return float4(frac(timeTicks * 0.37 + i.uv.x), frac(timeTicks * 0.11), i.uv.y * shade, 1);\n"
            "}\n");
        dir.write("Data/tracks.txt",
                  "Key { track = \"shade\" row = 0 value = 0.2 interpolation = \"smooth\" }\n"
                  "Key { track = \"shade\" row = 12 value = 1 interpolation = \"linear\" }\n"
                  "Key { track = \"shade\" row = 15 value = 0.4 }\n");
        // A 24-tick segment is the 2.07 s timeline that the frame count checked below rests on.
        dir.write("Data/s.txt",
                  "Scene { music = \"song.mp3\" bpm = 150 rowsperbeat = 4 }\n"
                  "Segment { name = \"a\" length = 24 }\n"
                  "Mesh { shader = \"moving.hlsl\" segment = \"a\" postprocess = 1 lod = 6 }\n");
    }

    // Runs command from the scratch folder with no display and with VANTOREL naming the binary in
    // its environment. Standard output and error go to out.log and err.log, so each call
    // overwrites the last one's logs. Returns the exit status, or -1 when the shell did not exit
    // normally.
    int shell(const std::string& command) {
        const std::string line = "cd '" + dir.path().string() + "' && env -u DISPLAY VANTOREL='" + VANTOREL_BINARY +
                                 "' " + command + " > out.log 2> err.log";
        const int raw = std::system(line.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The names are sorted so that two folders compare as lists whatever order the directory
    // yields. An empty folder name lists the scratch folder itself.
    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

const std::string Script = std::string(VANTOREL_SOURCE_DIR) + "/tools/capture_parallel.sh";
// Both runs take these options. At 11 fps, -start 0.3 falls at 3.3 frames, so the first frame
// captured is frame 4.
const std::string Options = " -scene s.txt -width 40 -height 24 -fps 11 -start 0.3";

} // namespace

// The shards' frames are the bytes of one run's, and the joined sound is one run's file.
TEST_F(ShardedCapture, TwoLocalShardsMakeOneRunsFiles) {
    // The single run comes first, into folder "one", as the reference the shards must match byte
    // for byte.
    ASSERT_EQ(shell("'" + std::string(VANTOREL_BINARY) + "'" + Options + " -capture one"), 0) << dir.read("err.log");
    ASSERT_EQ(shell(Script + " -j 2 sharded" + Options), 0) << dir.read("err.log");
    EXPECT_NE(dir.read("err.log").find("Capturing in 2 shards"), std::string::npos) << dir.read("err.log");
    const std::vector<std::string> files = names("one");
    // Frame 22 shows 2.0 s and frame 23 shows about 2.09 s, past the end, so this is 19 frames
    // plus audio.wav. Sorted, audio.wav comes first, which makes files[1] the first frame.
    ASSERT_EQ(files.size(), 20u); // frames 4..22 of 2.07 s at 11 fps, and audio.wav
    EXPECT_EQ(files[1], "frame_00004.png");
    EXPECT_EQ(names("sharded"), files);
    for (const std::string& name : files) {
        EXPECT_EQ(dir.read("sharded/" + name), dir.read("one/" + name)) << name;
    }
    EXPECT_NE(dir.read("one/frame_00004.png"), dir.read("one/frame_00005.png")); // the frames differ
    // The ffmpeg command the script prints must start at frame 4 of the sharded folder.
    EXPECT_NE(dir.read("out.log").find("-start_number 4 -i sharded/frame_%05d.png -i sharded/audio.wav"),
              std::string::npos)
        << dir.read("out.log");
    // Nothing of the shards is left beside the result.
    EXPECT_EQ(names(""), (std::vector<std::string>{"Data", "err.log", "one", "out.log", "sharded"}));
}

// Three shards straight to a video: all the frames and the sound are in it.
TEST_F(ShardedCapture, ShardsJoinIntoAVideo) {
    ASSERT_EQ(shell(Script + " -j 2 -n 3 film.mp4" + Options + " -frames 9"), 0) << dir.read("err.log");
    const std::string probe = "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of "
                              "csv=p=0 film.mp4";
    // ffprobe writes one CSV line per stream, its codec and decoded frame count, into out.log.
    ASSERT_EQ(shell(probe), 0);
    // The first 11 characters hold the nine H.264 frames and the start of the AAC line, whose
    // frame count is not checked.
    EXPECT_EQ(dir.read("out.log").substr(0, 11), "h264,9\naac,") << dir.read("out.log");
}
