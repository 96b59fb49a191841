// Runs real captures in a scratch folder holding Data/ and checks the files they leave.
#include "music/mp3_decoder.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/wait.h>

using vantorel::test::TempDir;

namespace {

struct CaptureRun {
    int status;
    std::string out;
    std::string err;
};

constexpr const char* LineShader = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                   "float4 PS() : SV_Target { return 1; }\n";
const std::string SongPath = std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3";
constexpr std::size_t SongFrames = 100019;

std::string wavHeader(std::uint32_t dataBytes) {
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x02\x00", 4) + u32(44100) +
           u32(176400) + std::string("\x04\x00\x10\x00", 4) + "data" + u32(dataBytes);
}

struct CaptureTest : ::testing::Test {
    TempDir dir;
    std::string song; // the decoded sound track, 4 bytes per sample frame

    void SetUp() override {
        dir.write("Data/line.hlsl", LineShader);
        std::filesystem::copy_file(SongPath, dir.path() / "Data/song.mp3");
        // 20 ticks: 1.72 s of timeline, shorter than the 2.27 s song.
        dir.write("Data/s.txt", "Scene { music = \"song.mp3\" clearcolor = \"0.2 0.4 0.6 1\" } Segment { length = 20 }");
        const vantorel::DataFile file = vantorel::test::makeDataFile("song.mp3", dir.read("Data/song.mp3"));
        const vantorel::DecodedSong decoded = vantorel::decodeMp3(file);
        song.assign(decoded.pcm.begin(), decoded.pcm.end());
        ASSERT_EQ(song.size(), SongFrames * 4);
    }

    CaptureRun run(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    environment + " '" + VANTOREL_BINARY + "' -scene s.txt " + arguments +
                                    " > out.log 2> err.log";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.log"), dir.read("err.log")};
    }

    // The names in a folder of the scratch directory, sorted.
    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The samples [first, end) of the song, silence outside it.
    std::string samples(std::size_t first, std::size_t end) {
        std::string bytes((end - first) * 4, '\0');
        for (std::size_t frame = first; frame < std::min(end, SongFrames); ++frame) {
            bytes.replace((frame - first) * 4, 4, song, frame * 4, 4);
        }
        return bytes;
    }

    std::string probe(const std::string& file, const std::string& stream, const std::string& entries) {
        const std::string command = "ffprobe -v error -count_frames -select_streams " + stream +
                                    " -show_entries stream=" + entries + " -of csv=p=0 '" +
                                    (dir.path() / file).string() + "' > '" + (dir.path() / "probe.log").string() +
                                    "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string text = dir.read("probe.log");
        return text.substr(0, text.find_last_not_of("\n,") + 1);
    }
};

} // namespace

// Frames on the grid: -start 0.25 at 10 fps begins with frame 3; three 8-bit RGB PNG files, the
// sound of exactly those frames, one progress line per tenth, and the ffmpeg command.
TEST_F(CaptureTest, FolderHoldsTheFramesOfTheGridAndTheirSound) {
    const CaptureRun result = run("-width 32 -height 16 -capture cap -fps 10 -frames 3 -start 0.25");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names("cap"),
              (std::vector<std::string>{"audio.wav", "frame_00003.png", "frame_00004.png", "frame_00005.png"}));
    for (const char* frame : {"cap/frame_00003.png", "cap/frame_00004.png", "cap/frame_00005.png"}) {
        const std::string png = dir.read(frame);
        ASSERT_GT(png.size(), 26u) << frame;
        EXPECT_EQ(png[24], 8) << frame << ": bit depth";
        EXPECT_EQ(png[25], 2) << frame << ": colour type RGB";
    }
    // Frames 3..5 at 10 fps last samples 13230..26460.
    EXPECT_EQ(dir.read("cap/audio.wav"), wavHeader(13230 * 4) + samples(13230, 26460));
    const std::string tail = result.out.substr(result.out.find("Captured"));
    EXPECT_EQ(
        tail,
        "Captured 3 frames to cap: frame_00003.png to frame_00005.png and audio.wav\n"
        "Make a video with: ffmpeg -framerate 10 -start_number 3 -i cap/frame_%05d.png -i cap/audio.wav "
        "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k video.mp4\n");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
    EXPECT_NE(result.err.find("\n3 / 3 frames, "), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Capturing frame"), std::string::npos);
}

// The timeline (1.72 s) outlasts nothing of the song here, but a capture from 2 s on runs past the
// song's 2.27 s: silence fills the rest, so the sound lasts exactly as long as the frames.
TEST_F(CaptureTest, SilenceFillsTheSoundPastTheSong) {
    dir.write("Data/s.txt", "Scene { music = \"song.mp3\" } Segment { length = 60 }"); // 5.17 s
    const CaptureRun result = run("-width 16 -height 8 -capture cap -fps 4 -start 2");
    ASSERT_EQ(result.status, 0) << result.err;
    // Frames 8..20 (frame 21 would show 5.25 s, past the end); samples 88200..231525.
    const std::vector<std::string> files = names("cap");
    ASSERT_EQ(files.size(), 14u);
    EXPECT_EQ(files[1], "frame_00008.png");
    EXPECT_EQ(files.back(), "frame_00020.png");
    EXPECT_EQ(dir.read("cap/audio.wav"), wavHeader((231525 - 88200) * 4) + samples(88200, 231525));
}

// Two parts of a capture, in two folders, hold the same frame files as one run, and their
// sound files join into the one run's sound, sample for sample.
TEST_F(CaptureTest, PartsJoinIntoOneCapture) {
    const std::string options = "-width 24 -height 12 -fps 13 -frames 11 -start 0.2";
    ASSERT_EQ(run(options + " -capture whole").status, 0);
    const CaptureRun first = run(options + " -capture a -shard 0/2");
    const CaptureRun second = run(options + " -capture b -shard 1/2");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<std::string> whole = names("whole");
    std::vector<std::string> joined = names("a");
    const std::vector<std::string> more = names("b");
    joined.insert(joined.end(), more.begin() + 1, more.end()); // both begin with audio.wav
    ASSERT_EQ(joined, whole);
    EXPECT_EQ(whole[1], "frame_00003.png");
    EXPECT_EQ(names("a").size(), 6u); // frames 3..7 of 3..13
    for (std::size_t i = 1; i < whole.size(); ++i) {
        const std::string part = i < names("a").size() ? "a/" : "b/";
        EXPECT_EQ(dir.read(part + whole[i]), dir.read("whole/" + whole[i])) << whole[i];
    }
    const std::string wholeSound = dir.read("whole/audio.wav");
    EXPECT_EQ(wholeSound.substr(44), dir.read("a/audio.wav").substr(44) + dir.read("b/audio.wav").substr(44));
}

// Output files that are symbolic links are replaced, never written through.
TEST_F(CaptureTest, LinksAtTheOutputsAreReplaced) {
    dir.write("outside/frame.txt", "precious frame");
    dir.write("outside/audio.txt", "precious sound");
    std::filesystem::create_directory(dir.path() / "cap");
    std::filesystem::create_symlink(dir.path() / "outside/frame.txt", dir.path() / "cap/frame_00000.png");
    std::filesystem::create_symlink(dir.path() / "outside/audio.txt", dir.path() / "cap/audio.wav");
    const CaptureRun result = run("-width 16 -height 8 -capture cap -fps 10 -frames 1");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.read("outside/frame.txt"), "precious frame");
    EXPECT_EQ(dir.read("outside/audio.txt"), "precious sound");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "cap/frame_00000.png"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "cap/audio.wav"));
    EXPECT_EQ(dir.read("cap/frame_00000.png").substr(1, 3), "PNG");
    EXPECT_EQ(names("cap"), (std::vector<std::string>{"audio.wav", "frame_00000.png"}));
}

TEST_F(CaptureTest, IgnoredOptionsAreNamedAndEmptyCapturesFail) {
    CaptureRun result = run("-width 16 -height 8 -capture cap -frames 1 -events e.txt -timings t.txt -loop");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("-events is ignored with -capture: a capture plays no input\n"
                               "-timings is ignored with -capture: a capture reports its own speed\n"
                               "-loop is ignored with -capture: a capture renders each frame once\n",
                               0),
              0u)
        << result.err;
    result = run("-width 16 -height 8 -capture cap -frames 1 -once");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("-once is ignored with -capture: a capture ends with its last frame\n", 0), 0u)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.txt"));

    // Refused before anything loads.
    result = run("-capture cap2 -frames 0");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Nothing to capture: -frames 0\n");
    EXPECT_EQ(result.out, "");
    result = run("-width 16 -height 8 -capture cap2 -start 1.72");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Nothing to capture: -start 1.72 is at or past the end of the timeline (1.72 s)\n");
    result = run("-width 16 -height 8 -capture cap2 -frames 1 -shard 0/2");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Nothing to capture: part 0/2 of 1 frame is empty\n");
    result = run("-capture cap2 -shard 2/2");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "Invalid -shard 2/2: write INDEX/COUNT, with COUNT from 1 to 100000 and INDEX from 0 to COUNT - 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cap2/frame_00000.png"));
}

// The target is checked before anything is rendered: a video name that is a folder, and a folder
// holding frames of another capture, which -clear removes (and nothing else).
TEST_F(CaptureTest, TargetsAreCheckedBeforeRendering) {
    std::filesystem::create_directory(dir.path() / "x.mp4");
    CaptureRun result = run("-width 16 -height 8 -capture x.mp4 -frames 2");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Cannot capture to x.mp4: it is a folder, and a name ending in .mp4 makes a video file. "
              "Name another file, or a folder without a video extension.\n");
    EXPECT_EQ(result.out, "") << "refused before anything loads";
    EXPECT_TRUE(names("x.mp4").empty());

    ASSERT_EQ(run("-width 16 -height 8 -capture cap -fps 10 -frames 4").status, 0);
    dir.write("cap/notes.txt", "mine");
    const std::string sound = dir.read("cap/audio.wav");
    result = run("-width 16 -height 8 -capture cap -fps 10 -frames 2");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Cannot capture to cap: it holds 2 files of another capture (frame_00002.png, ...); "
              "add -clear to remove them first, or capture to another folder\n");
    EXPECT_EQ(dir.read("cap/audio.wav"), sound) << "nothing written";

    // The same frames again replace their files; -clear removes the other capture's frames.
    ASSERT_EQ(run("-width 16 -height 8 -capture cap -fps 10 -frames 4").status, 0);
    result = run("-width 16 -height 8 -capture cap -fps 10 -frames 2 -clear");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Removed 2 files of another capture from cap\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(names("cap"),
              (std::vector<std::string>{"audio.wav", "frame_00000.png", "frame_00001.png", "notes.txt"}));
    EXPECT_EQ(dir.read("cap/audio.wav").size(), 44u + 8820 * 4);

    // Without a sound track an earlier audio.wav belongs to another capture too.
    dir.write("Data/silent.txt", "Scene { clearcolor = \"0 0 0 1\" } Segment { length = 20 }");
    result = run("-scene silent.txt -width 16 -height 8 -capture cap -fps 10 -frames 2");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("it holds 1 file of another capture (audio.wav)"), std::string::npos)
        << result.err;
}

// Names are printed escaped in the result and as a pasteable word in the suggested command.
TEST_F(CaptureTest, ControlCharactersInTheNameAreEscaped) {
    const CaptureRun result =
        run("-width 16 -height 8 -fps 10 -frames 1 -capture \"$(printf 'e\\033[2Jx\\nit'\"'\"'s')\"");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string folder = "e\\x1b[2Jx\\nit's";
    EXPECT_EQ(
        result.out.substr(result.out.find("Captured")),
        "Captured 1 frame to " + folder +
            ": frame_00000.png and audio.wav\n"
            "Make a video with: ffmpeg -framerate 10 -i $'e\\x1b[2Jx\\nit\\'s/frame_%05d.png' "
            "-i $'e\\x1b[2Jx\\nit\\'s/audio.wav' -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p "
            "-c:a aac -b:a 192k video.mp4\n");
    // The command runs as printed.
    const std::string command = result.out.substr(result.out.find("ffmpeg"));
    const std::string script = "cd '" + dir.path().string() + "' && bash -c \"$(cat cmd.txt)\" 2> ffmpeg.log";
    dir.write("cmd.txt", command);
    EXPECT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(probe("video.mp4", "v:0", "nb_read_frames"), "1");
}

// Numbers that would read as something else are refused before anything loads, naming the range;
// a start past the end fails with -frames too.
TEST_F(CaptureTest, RangesThatReadAsSomethingElseAreRefused) {
    const std::pair<std::string, std::string> refused[] = {
        {"-start nan", "Invalid -start nan: must be a number of seconds from 0 to 1000000"},
        {"-start inf", "Invalid -start inf: must be a number of seconds from 0 to 1000000"},
        {"-start 1000001", "Invalid -start 1000001: must be a number of seconds from 0 to 1000000"},
        {"-fps 1e9", "Invalid -fps 1e9: must be a whole number of frames per second from 1 to 1000"},
        {"-shard 0/99999999999", "Invalid -shard 0/99999999999: write INDEX/COUNT, with COUNT from 1 to "
                                 "100000 and INDEX from 0 to COUNT - 1"},
    };
    for (const auto& [options, message] : refused) {
        const CaptureRun result = run("-width 16 -height 8 -capture cap " + options);
        EXPECT_EQ(result.status, 1) << options;
        EXPECT_EQ(result.err, message + "\n");
        EXPECT_EQ(result.out, "") << options;
    }
    const CaptureRun result = run("-width 16 -height 8 -capture cap -start 1000 -frames 3");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Nothing to capture: -start 1000 is at or past the end of the timeline (1.72 s)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cap"));
}

// Unknown arguments are still skipped, each named in one line: "-frame 2 --fps 5" captures what
// it would without them, at the default rate.
TEST_F(CaptureTest, SkippedArgumentsAreNamedAndTheCaptureGoesOn) {
    const CaptureRun result = run("-width 16 -height 8 -capture cap -frames 1 -frame 2 --fps 5");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("Ignoring unknown option -frame\nIgnoring unknown option 2\n"
                               "Ignoring unknown option --fps\nIgnoring unknown option 5\n",
                               0),
              0u)
        << result.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cap/frame_00000.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cap/frame_00001.png"));
    EXPECT_NE(result.out.find("ffmpeg -framerate 60 "), std::string::npos) << result.out;
}

// A post-processing quad that shows where it stands: red from the scene's colour buffer, green and
// blue the pixel's place across the colour buffer's width and height.
constexpr const char* PlaceShader = R"(
Texture2D scene : register(t0);
struct CP { float3 p : POSITION; };
struct PC { float e[4] : SV_TessFactor; float i[2] : SV_InsideTessFactor; };
CP VS(float3 p : POSITION) { CP c; c.p = p; return c; }
PC Factors(InputPatch<CP, 4> patch) { PC c; c.e[0] = c.e[1] = c.e[2] = c.e[3] = 1; c.i[0] = c.i[1] = 1; return c; }
[domain("quad")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(4)]
[patchconstantfunc("Factors")]
CP HS(InputPatch<CP, 4> patch, uint i : SV_OutputControlPointID) { return patch[i]; }
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    float2 p = lerp(lerp(patch[0].p.xy, patch[1].p.xy, uv.x), lerp(patch[3].p.xy, patch[2].p.xy, uv.x), uv.y);
    DO o; o.pos = float4(p * 2 - 1, 0.5, 1); return o;
}
float4 PS(DO i) : SV_Target {
    uint w, h;
    scene.GetDimensions(w, h);
    return float4(scene.Load(int3(i.pos.xy, 0)).r, i.pos.x / w, i.pos.y / h, 1);
}
)";

struct Picture {
    std::vector<unsigned char> rgb;
    unsigned width = 0, height = 0;
    const unsigned char* at(unsigned x, unsigned y) const { return &rgb[(std::size_t{y} * width + x) * 3]; }
};

// Where the picture lies in a captured frame: the bounds of the pixels that are not black, and
// whether each of them shows the scene's red and the place the post-processing pass saw.
struct PictureFound {
    unsigned left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool everyPixelPlaced = true;
};

PictureFound findPicture(const Picture& frame) {
    PictureFound found{frame.width, frame.height, 0, 0};
    for (unsigned y = 0; y < frame.height; ++y) {
        for (unsigned x = 0; x < frame.width; ++x) {
            const unsigned char* pixel = frame.at(x, y);
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
                continue;
            }
            found.left = std::min(found.left, x);
            found.top = std::min(found.top, y);
            found.right = std::max(found.right, x + 1);
            found.bottom = std::max(found.bottom, y + 1);
        }
    }
    const double width = found.right - found.left;
    const double height = found.bottom - found.top;
    for (unsigned y = found.top; y < found.bottom; ++y) {
        for (unsigned x = found.left; x < found.right; ++x) {
            const unsigned char* pixel = frame.at(x, y);
            const double across = (x - found.left + 0.5) / width * 255;
            const double down = (y - found.top + 0.5) / height * 255;
            found.everyPixelPlaced &=
                pixel[0] == 51 && std::abs(pixel[1] - across) <= 1 && std::abs(pixel[2] - down) <= 1;
        }
    }
    return found;
}

// The demo's own aspect: bars where the screen has another ratio, the colour buffer and the
// post-processing pass sized to the picture; the screen's ratio without one.
TEST_F(CaptureTest, TheDemosAspectPutsBlackBarsAroundItsPicture) {
    dir.write("Data/place.hlsl", PlaceShader);
    const std::string objects =
        " clearcolor = \"0.2 0.4 0.6 1\" } Segment { length = 20 }"
        " Mesh { shader = \"place.hlsl\" postprocess = 1 doubleface = 1 texture0 = \"#colorbuffer\" }";
    dir.write("Data/wide.txt", "Scene { music = \"song.mp3\" aspect = \"16:9\"" + objects);
    dir.write("Data/plain.txt", "Scene { music = \"song.mp3\"" + objects);
    struct Case {
        std::string arguments;
        unsigned width, height;
        PictureFound expected;
    };
    const Case cases[] = {
        {"-scene wide.txt", 160, 120, {0, 15, 160, 105}},            // 15 black rows above and below
        {"-scene plain.txt -aspect 4:3", 160, 90, {20, 0, 140, 90}}, // 20 black columns beside
        {"-scene wide.txt -aspect 4:3", 160, 90, {20, 0, 140, 90}},  // the option wins
        {"-scene plain.txt", 160, 120, {0, 0, 160, 120}},            // the screen's ratio
        {"-scene wide.txt", 160, 90, {0, 0, 160, 90}},               // the same ratio: no bars
    };
    for (const Case& c : cases) {
        const std::string arguments = c.arguments + " -width " + std::to_string(c.width) + " -height " +
                                      std::to_string(c.height) + " -capture shot -frames 1";
        const CaptureRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << arguments << "\n" << result.err;
        Picture frame;
        ASSERT_EQ(lodepng::decode(frame.rgb, frame.width, frame.height,
                                  (dir.path() / "shot/frame_00000.png").string(), LCT_RGB),
                  0u);
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        const PictureFound found = findPicture(frame);
        EXPECT_EQ(found.left, c.expected.left) << arguments;
        EXPECT_EQ(found.top, c.expected.top) << arguments;
        EXPECT_EQ(found.right, c.expected.right) << arguments;
        EXPECT_EQ(found.bottom, c.expected.bottom) << arguments;
        EXPECT_TRUE(found.everyPixelPlaced) << arguments;
    }
    dir.write("Data/bad.txt", "Scene { music = \"song.mp3\" aspect = \"16x9\" } Segment { length = 20 }");
    const CaptureRun bad = run("-scene bad.txt -capture shot -frames 1");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Invalid aspect \"16x9\" in bad.txt: write WIDTH:HEIGHT with two positive numbers, "
                       "for example 16:9\n");
}

// A video holds exactly the captured frames and sound of the same length; nothing else is left
// beside it, and ffmpeg says nothing when it succeeds.
TEST_F(CaptureTest, VideoHoldsTheFramesAndTheirSound) {
    CaptureRun result = run("-width 64 -height 48 -capture out/v.mp4 -fps 10 -frames 7 -start 0.5");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names("out"), std::vector<std::string>{"v.mp4"});
    EXPECT_EQ(probe("out/v.mp4", "v:0", "codec_name,pix_fmt,nb_read_frames"), "h264,yuv420p,7");
    EXPECT_EQ(probe("out/v.mp4", "a:0", "codec_name,sample_rate"), "aac,44100");
    EXPECT_NEAR(std::atof(probe("out/v.mp4", "a:0", "duration").c_str()), 0.7, 0.024); // within one AAC frame
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 7) << result.err; // progress only
    EXPECT_NE(result.out.find("Captured 7 frames to out/v.mp4\n"), std::string::npos) << result.out;

    // Odd sides and another container.
    result = run("-width 33 -height 17 -capture out/odd.MKV -fps 25 -frames 3");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(probe("out/odd.MKV", "v:0", "codec_name,nb_read_frames"), "h264,3");
}

// Without ffmpeg the run fails at once; when ffmpeg fails its messages are shown, and when it
// succeeds they are not. A stand-in ffmpeg shows what reaches it: exactly the raw frames.
TEST_F(CaptureTest, FfmpegMissingFailingOrTalkative) {
    dir.write("empty/nothing", "");
    CaptureRun result = run("-capture v.mp4", "PATH='" + (dir.path() / "empty").string() + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot capture to v.mp4: the ffmpeg program is not installed. Install it (apt-get install "
                          "ffmpeg) or capture to a folder instead (-capture DIR).\n");
    EXPECT_EQ(result.out, "");

    const std::string path = "PATH='" + (dir.path() / "bin").string() + ":/usr/bin:/bin'";
    dir.write("bin/ffmpeg", "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n");
    std::filesystem::permissions(dir.path() / "bin/ffmpeg", std::filesystem::perms::owner_all);
    result = run("-width 16 -height 8 -capture v.mp4 -frames 2", path);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ffmpeg: Unknown encoder 'libx264'\nCannot make v.mp4: ffmpeg ended with status 1\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "v.mp4"));

    dir.write("bin/ffmpeg", "#!/bin/sh\necho chatter >&2\nfor last; do :; done\ncat > \"$last\"\n");
    dir.write("outside.bin", "keep"); // a link at the video's name is replaced, not written through
    std::filesystem::create_symlink(dir.path() / "outside.bin", dir.path() / "v.mp4");
    result = run("-width 16 -height 8 -capture v.mp4 -frames 5 -fps 30", path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("chatter"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "v.mp4"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "v.mp4"), 5u * 16 * 8 * 4);
    EXPECT_EQ(dir.read("outside.bin"), "keep");
    for (const auto& name : names("")) {
        EXPECT_EQ(name.find(".v.mp4"), std::string::npos) << name << " left behind";
    }
}
