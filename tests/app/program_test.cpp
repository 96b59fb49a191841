// Runs the real program in a scratch folder holding Data/ and checks what it prints and returns.
#include "assets/png_image.h"
#include "error.h"
#include "music/mp3_decoder.h"
#include "render/frame_render_support.h"
#include "render/quad_patch_shader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

using vantorel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Result of one run: `status` is the exit code, or -1 when the process did not exit normally (for
// example it was killed by a signal), which no test expects. `out` and `err` are the two streams,
// read back from their log files.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Minimal vertex and pixel shader written before every test. The expected progress and export
// lines list `line.hlsl` and its `_vs`/`_ps` stages even though no scene here names it.
constexpr const char* LineShader = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                   "float4 PS() : SV_Target { return 1; }\n";

// Each test gets a fresh scratch folder. The program runs with that folder as its working
// directory, so `Data/` and relative output folders such as `cap` or `out` resolve inside it.
struct ProgramTest : ::testing::Test {
    TempDir dir;

    // Runs before every test. The help test deletes the whole `Data/` folder again to check that
    // nothing is loaded.
    void SetUp() override { dir.write("Data/line.hlsl", LineShader); }

    // `environment`: NAME=VALUE settings for the run.
    ProgramRun run(const std::string& arguments, const std::string& environment = "") {
        // Headless whatever the developer's session: no window, no message box.
        const std::string command = "cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    environment + " '" + VANTOREL_BINARY + "' " + arguments +
                                    " > out.log 2> err.log";
        // The settings in `environment` sit after the `env -u` options, so `env` applies them to
        // the program alone. Output goes through `out.log` and `err.log` rather than pipes, and
        // `std::system` returns a wait status, not the exit code.
        const int raw = std::system(command.c_str());
        // The logs are read only after `std::system` has returned, so they hold the run's complete
        // output.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.log"), dir.read("err.log")};
    }

    // Expects exit code 1 and a standard error holding exactly `message` plus a newline. Any extra
    // warning line on standard error therefore fails the check.
    void expectError(const std::string& arguments, const std::string& message) {
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.err, message + "\n") << arguments;
    }
};

} // namespace

// Each case is a whole scene file. The program reports the first token it cannot accept, prefixed
// with the file name. For example, in `Scene { a = b }` the bare word `b` is neither a string nor
// a number.
TEST_F(ProgramTest, ParseErrorsReachStandardErrorAndExitOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Scene", "{ expected"},
        {"Scene {", "Attribute expected"},
        {"Scene { a }", "= expected"},
        {"Scene { a = }", "string or number expected"},
        {"Scene { a = 1", "} expected"},
        {"Scene { a = b }", "string or number expected"},
        {"Scene { a = \"x\", b = 1 }", "Attribute name expected"},
        {"{ }", "Declaration name expected"},
    };
    for (const auto& [text, message] : cases) {
        // The same file name is overwritten each round, so every case is checked on its own run.
        dir.write("Data/broken.txt", text);
        expectError("-capture cap -scene broken.txt", "Error in broken.txt : " + message);
    }
}

// Camera files are read as lines of numbers. In `1 2\n3\n` the second line has one value where the
// first has two, and `1  2\n` ends too early. A run of forty sevens is rejected as a value.
TEST_F(ProgramTest, CameraPathAndLoadingErrorsExitOne) {
    dir.write("Data/s.txt", "Segment { length = 5 camera = \"cam.txt\" }");
    dir.write("Data/cam.txt", "1 2\n3\n");
    expectError("-capture cap -scene s.txt", "Inconsistent number of channels in cam.txt");
    dir.write("Data/cam.txt", "1  2\n");
    expectError("-capture cap -scene s.txt", "Unexpected end in cam.txt");
    dir.write("Data/cam.txt", std::string(40, '7'));
    expectError("-capture cap -scene s.txt", "Invalid value in cam.txt");
    expectError("-capture cap -scene missing.txt", "Cannot open missing.txt");
    expectError("-capture cap -scene ../s.txt", "Cannot open ../s.txt");
    dir.write("Data/empty.txt", "Scene { }");
    // A scene with no `Segment` declaration cannot be played or captured.
    expectError("-capture cap -scene empty.txt", "There are no segments in scene");
    // Playback needs a window: without a display that is said before anything loads.
    expectError("-scene empty.txt", "Cannot create window: there is no display (DISPLAY is not set). "
                                    "Use -capture DIR to render the demo to image files instead.");
    // The size is rejected before the display is looked for and before loading starts: `cam.txt`
    // is still malformed at this point, yet only the size message is printed.
    expectError("-scene s.txt -width 0 -height 600", "Invalid screen size 0 x 600: -width and -height must be at least 1");
}

// Without `-scene`, the program loads `scene01` to `scene05` and then `scene08`, in that order.
// The shared `cam.txt` is named by all six scenes but appears in the loading lines only once,
// after `scene01`.
TEST_F(ProgramTest, ProgressLinesAndStartWithDefaultScenes) {
    for (const char* name : {"scene01.txt", "scene02.txt", "scene03.txt", "scene04.txt", "scene05.txt",
                             "scene08.txt"}) {
        dir.write(std::string("Data/") + name, "Segment { length = 10 camera = \"cam.txt\" }");
    }
    dir.write("Data/cam.txt", "0 0 0 0 0 0 45\n");
    // A capture loads everything and needs no sound track.
    const ProgramRun result = run("-width 64 -height 48 -capture frames -frames 1");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "Loading file: scene01.txt\nLoading file: cam.txt\nLoading file: scene02.txt\n"
        "Loading file: scene03.txt\nLoading file: scene04.txt\nLoading file: scene05.txt\n"
        "Loading file: scene08.txt\n"
        "Compiling shader: line.hlsl\nCompiling shader: Data/line.hlsl entry point VS\n"
        "Creating file: line.hlsl_vs\nCompiling shader: Data/line.hlsl entry point PS\n"
        "Creating file: line.hlsl_ps\n"
        "Captured 1 frame to frames: frame_00000.png\n"
        "Make a video with: ffmpeg -framerate 60 -i frames/frame_%05d.png -c:v libx264 -preset veryfast "
        "-crf 18 -pix_fmt yuv420p video.mp4\n");
}

// A build writes one header per loaded file, named with `.` turned into `_`, and both the progress
// lines and the list follow alphabetical order. `cam_txt.h` holds the 4 bytes of `1 2\n` as the
// decimals 49, 32, 50 and 10.
TEST_F(ProgramTest, BuildExportsEveryLoadedFile) {
    dir.write("Data/s.txt", "Scene { music = \"song.mp3\" } Segment { length = 5 camera = \"cam.txt\" }");
    dir.write("Data/cam.txt", "1 2\n");
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    std::filesystem::create_directory(dir.path() / "out");
    const ProgramRun result = run("-width 64 -height 48 -scene s.txt -build out");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string out = result.out;
    // Only the export lines are compared; the loading and compiling lines before them are cut off.
    const auto tail = out.substr(out.find("Exporting data to:"));
    EXPECT_EQ(tail, "Exporting data to:out\nExporting file:cam_txt\nExporting file:line_hlsl_ps\n"
                    "Exporting file:line_hlsl_vs\nExporting file:s_txt\nExporting file:song_mp3\n"
                    "Creating file list...\n");
    EXPECT_EQ(dir.read("out/cam_txt.h"), "const unsigned char cam_txt[4] = {\n49,32,50,10};");
    const std::string list = dir.read("out/filelist.h");
    // The five entries are the three data files plus the two stage files compiled from
    // `line.hlsl`.
    EXPECT_NE(list.find("#define NUM_FILES 5\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\"cam.txt\",\n\"line.hlsl_ps\",\n\"line.hlsl_vs\",\n\"s.txt\",\n\"song.mp3\"};"),
              std::string::npos)
        << list;

    // The build folder must already exist; `nowhere` is never created.
    expectError("-width 64 -height 48 -scene s.txt -build nowhere", "Path does not exist: nowhere");
}

// Frame n of a capture shows n / fps seconds. At 10 frames a second, a start of 0.5 s gives frame
// 5 as the first of three.
TEST_F(ProgramTest, CaptureWritesFramesAndTheSoundTrackFromItsStart) {
    dir.write("Data/s.txt", "Scene { music = \"song.mp3\" clearcolor = \"1 0 0 1\" } Segment { length = 20 }");
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    const ProgramRun result = run("-width 32 -height 16 -scene s.txt -capture cap -fps 10 -frames 3 -start 0.5");
    EXPECT_EQ(result.status, 0) << result.err;
    // Frame n shows n / 10 s: the capture from 0.5 s holds frames 5, 6 and 7.
    for (const char* frame : {"cap/frame_00005.png", "cap/frame_00006.png", "cap/frame_00007.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / frame)) << frame;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cap/frame_00000.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cap/frame_00008.png"));
    // The sound of those three frames only: 0.3 s, 13230 frames of 4 bytes after a 44-byte header.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "cap/audio.wav"), 44u + 13230u * 4u);
    // Because numbering starts at 5, the ffmpeg suggestion gains `-start_number 5` and the sound
    // track input.
    EXPECT_NE(result.out.find("Make a video with: ffmpeg -framerate 10 -start_number 5 -i cap/frame_%05d.png "
                              "-i cap/audio.wav"),
              std::string::npos)
        << result.out;
}

namespace {

// A mesh shader that draws a flat square, and one that does not compile.
const std::string FlatShader = vantorel::test::quadPatchStages("triangle_cw") + R"(
struct DO { float4 position : SV_Position; };
[domain("quad")] DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o; o.position = float4(corner(patch, uv).xy * 2 - 1, 0.5, 1); return o;
}
float4 PS(DO i) : SV_Target { return 1; }
)";
// Appends a function with a malformed parameter list, so compiling this shader fails.
const std::string BrokenShader = FlatShader + "float4 broken( : SV_Target { return 0; }\n";

// Copies the test MP3 into `Data/` under the given name.
void copySong(const TempDir& dir, const std::string& name) {
    fs::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                  dir.path() / "Data" / name);
}

// Every file of an export, the list's folder names made alike.
std::map<std::string, std::string> exportFiles(const TempDir& dir, const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path() / folder)) {
        std::string text = dir.read(folder + "/" + entry.path().filename().string());
        // Each `"folder/` inside quotes becomes `"OUT/`, so exports built into different folders
        // can be compared as equal.
        for (std::size_t at = 0; (at = text.find("\"" + folder + "/", at)) != std::string::npos;) {
            text.replace(at + 1, folder.size(), "OUT");
        }
        files[entry.path().filename().string()] = text;
    }
    return files;
}

} // namespace

// The three builds share one cache home. `cold` fills it, `warm` reads from it, and `off` passes
// `-nocache`. All three must print the same lines and export identical files once folder names are
// made alike.
TEST_F(ProgramTest, CachedStagesGiveTheSameExportAndLinesAsCompiledOnesAndNoCacheKeepsNone) {
    dir.write("Data/flat.hlsl", FlatShader);
    dir.write("Data/s.txt", "Scene { music = \"song.mp3\" } Segment { length = 5 }\nMesh { shader = \"flat.hlsl\" }\n");
    copySong(dir, "song.mp3");
    const std::string cache = "XDG_CACHE_HOME='" + (dir.path() / "cache").string() + "'";
    std::map<std::string, ProgramRun> runs;
    // The order matters: `warm` only finds kept stages because `cold` ran first.
    for (const std::string folder : {"cold", "warm", "off"}) {
        fs::create_directory(dir.path() / folder);
        const std::string noCache = folder == "off" ? "-nocache " : "";
        runs[folder] = run(noCache + "-width 64 -height 48 -scene s.txt -build " + folder, cache);
        EXPECT_EQ(runs[folder].status, 0) << runs[folder].err;
        EXPECT_EQ(runs[folder].err, "");
        // The `cold` run must have left at least one entry under `cache/vantorel`.
        if (folder == "cold") {
            EXPECT_GT(std::distance(fs::directory_iterator(dir.path() / "cache/vantorel"), fs::directory_iterator()), 0)
                << "stages kept";
        }
    }
    // Replaces every occurrence of the folder name, so that output lines such as `Exporting data
    // to:` match across runs.
    const auto sameLines = [](std::string text, const std::string& folder) {
        for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos;) {
            text.replace(at, folder.size(), "OUT");
        }
        return text;
    };
    EXPECT_EQ(sameLines(runs["warm"].out, "warm"), sameLines(runs["cold"].out, "cold"));
    EXPECT_EQ(sameLines(runs["off"].out, "off"), sameLines(runs["cold"].out, "cold"));
    EXPECT_NE(runs["cold"].out.find("Creating file: flat.hlsl_ps\n"), std::string::npos) << runs["cold"].out;
    EXPECT_EQ(exportFiles(dir, "warm"), exportFiles(dir, "cold"));
    EXPECT_EQ(exportFiles(dir, "off"), exportFiles(dir, "cold"));

    // The environment variable turns the cache off as -nocache does.
    fs::create_directory(dir.path() / "quiet");
    // `VANTOREL_NOCACHE=1` works like `-nocache`: the cache home named here is never created.
    const ProgramRun quiet = run("-width 64 -height 48 -scene s.txt -build quiet",
                                 "VANTOREL_NOCACHE=1 XDG_CACHE_HOME='" + (dir.path() / "unused").string() + "'");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(fs::exists(dir.path() / "unused"));
    EXPECT_EQ(exportFiles(dir, "quiet"), exportFiles(dir, "cold"));
}

// A plain file stands where the cache parent folder should be, so creating `blocked/vantorel`
// fails with "Not a directory". The run still captures. Across two runs, each one prints the
// warning exactly once, which is checked by comparing the first and last match positions.
TEST_F(ProgramTest, ACacheFolderThatCannotBeWrittenCostsOneLine) {
    dir.write("Data/flat.hlsl", FlatShader);
    dir.write("Data/s.txt", "Segment { length = 5 }\nMesh { shader = \"flat.hlsl\" }\n");
    dir.write("blocked", "a file where the cache folder would go");
    for (int round = 0; round < 2; ++round) {
        const ProgramRun result = run("-width 32 -height 16 -scene s.txt -capture cap -frames 1",
                                      "XDG_CACHE_HOME='" + (dir.path() / "blocked").string() + "'");
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string line = "Shader cache: cannot write " + (dir.path() / "blocked/vantorel").string() +
                                 " (Not a directory); shaders are compiled without it\n";
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(line), result.err.rfind(line)) << "one line";
        EXPECT_TRUE(fs::exists(dir.path() / "cap/frame_00000.png"));
    }
}

TEST_F(ProgramTest, FailuresFoundAheadAreReportedAsStartupMeetsThem) {
    dir.write("Data/flat.hlsl", FlatShader);
    dir.write("Data/broken.hlsl", BrokenShader);
    copySong(dir, "song.mp3");
    dir.write("Data/bad.mp3", std::string(4096, 'x'));
    std::string badSong;
    // Decodes the same bad bytes in this process to obtain the exact text `decodeMp3` throws, so
    // the expected message is not written out by hand.
    try {
        vantorel::decodeMp3(vantorel::test::makeDataFile("bad.mp3", std::string(4096, 'x')));
    } catch (const vantorel::Error& error) {
        badSong = error.text();
    }
    ASSERT_TRUE(badSong.starts_with("musicplayer: ")) << badSong;

    // The second mesh's broken shader was compiled ahead; the first mesh's texture fails first.
    dir.write("Data/s.txt", "Scene { music = \"bad.mp3\" } Segment { length = 5 }\n"
                            "Mesh { shader = \"flat.hlsl\" texture0 = \"missing.png\" }\n"
                            "Mesh { shader = \"broken.hlsl\" }\n");
    expectError("-capture cap -scene s.txt", "Cannot open missing.png");

    // Shaders before music, whichever thread finished first; the compiler's lines come first.
    dir.write("Data/s.txt", "Scene { music = \"bad.mp3\" } Segment { length = 5 }\nMesh { shader = \"broken.hlsl\" }\n");
    // With both a broken shader and a bad song, the shader failure wins. The compiler's own
    // diagnostics, starting with the file path, come before the final message, and nothing from
    // the music decoder appears.
    ProgramRun result = run("-capture cap -scene s.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("\nCannot compile vertex shader in broken.hlsl\n")) << result.err;
    EXPECT_TRUE(result.err.starts_with("Data/broken.hlsl:")) << result.err;
    EXPECT_EQ(result.err.find("musicplayer"), std::string::npos) << result.err;

    // The sound track decoded on its own thread fails with decodeMp3's own message.
    dir.write("Data/s.txt", "Scene { music = \"bad.mp3\" } Segment { length = 5 }\nMesh { shader = \"flat.hlsl\" }\n");
    // Once the shaders compile, the song's failure surfaces, with the cache in use or turned off.
    expectError("-capture cap -scene s.txt", badSong);
    expectError("-nocache -capture cap -scene s.txt", badSong);
}

// Help and version exit with 0 and print nothing on standard error, even with `Data/` gone and
// even after an invalid `-width 0`.
TEST_F(ProgramTest, HelpAndVersionAnswerAndEndWithoutLookingAtTheDemo) {
    std::filesystem::remove_all(dir.path() / "Data"); // nothing to load: they answer first
    for (const char* help : {"-help", "--help", "-width 0 --help"}) {
        const ProgramRun result = run(help);
        EXPECT_EQ(result.status, 0) << help << result.err;
        EXPECT_EQ(result.out.rfind("Usage: vantorel [OPTION...]\n", 0), 0u) << help << result.out;
        EXPECT_NE(result.out.find("  -loop "), std::string::npos);
        EXPECT_EQ(result.err, "") << help;
    }
    for (const char* version : {"-version", "--version"}) {
        const ProgramRun result = run(version);
        EXPECT_EQ(result.status, 0) << version;
        EXPECT_EQ(result.out, std::string("Vantorel ") + VANTOREL_VERSION + "\n") << version;
    }
    // Other unknown arguments are still skipped, each named: the demo loads (and here finds no Data/).
    const ProgramRun result = run("-frame 2 --fps 5 -capture out -frames 1");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Ignoring unknown option -frame\nIgnoring unknown option 2\n"
                          "Ignoring unknown option --fps\nIgnoring unknown option 5\nCannot open scene01.txt\n");
}

// A full-screen post-processing quad whose red is the track `glow`.
const std::string GlowShader =
    vantorel::test::clipSpaceShader("cbuffer Tracks : register(b2) { float glow; }\nfloat4 PS(DO i) : "
                                    "SV_Target { return float4(glow, 0, 0, 1); }\n");

// With bpm 30 and 4 rows per beat there are 2 rows a second. A start of 3.5 s at 4 frames a second
// gives frame 14 and row 7, and linear interpolation from row 4 to row 8 gives 0.75. So the red of
// the centre pixel (8, 8) in a 16-wide RGBA image should be close to 191.
TEST_F(ProgramTest, ACaptureReadsTheTrackFileBetweenKeysAndTheExportCarriesIt) {
    dir.write("Data/shaders/glow.hlsl", GlowShader);
    // Two rows a second; glow rises from 0 at row 4 (2 s) to 1 at row 8 (4 s).
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    dir.write("Data/s.txt",
              "Scene { music = \"song.mp3\" bpm = 30 rowsperbeat = 4 tracks = \"sync/keys.txt\" }\n"
              "Mesh { shader = \"shaders/glow.hlsl\" postprocess = 1 scale = \"2 2 2\" doubleface = 1 }\n"
              "Segment { length = 116 }");
    dir.write("Data/sync/keys.txt", "Key { track = \"glow\" row = 4 value = 0 interpolation = \"linear\" }\n"
                                    "Key { track = \"glow\" row = 8 value = 1 }\n");
    const ProgramRun result =
        run("-width 16 -height 16 -scene s.txt -capture cap -fps 4 -frames 1 -start 3.5");
    ASSERT_EQ(result.status, 0) << result.err;
    std::ostringstream console;
    const vantorel::PngImage frame = vantorel::decodePngImage(
        vantorel::test::makeDataFile("frame", dir.read("cap/frame_00014.png")), console);
    EXPECT_NEAR(frame.pixels[(8 * 16 + 8) * 4], 0.75 * 255, 1.5); // row 7 of 4..8

    std::filesystem::create_directory(dir.path() / "out");
    const ProgramRun exported = run("-width 16 -height 16 -scene s.txt -build out");
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The exported list keeps the track file's subfolder in its name.
    EXPECT_NE(dir.read("out/filelist.h").find("\"sync/keys.txt\""), std::string::npos);

    // An interpolation name outside the accepted four is an error that names the track.
    dir.write("Data/sync/keys.txt", "Key { track = \"glow\" interpolation = \"cubic\" }");
    expectError(
        "-scene s.txt -capture cap -frames 1",
        "Error in sync/keys.txt : interpolation \"cubic\" of track glow is not step, linear, smooth or ramp");
    // Once the track file is removed, the run fails as soon as it tries to open it.
    std::filesystem::remove(dir.path() / "Data/sync/keys.txt");
    expectError("-scene s.txt -capture cap -frames 1", "Cannot open sync/keys.txt");
}
