// The real program in a window on a virtual X display, driven by scripted SDL input.
#include "test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

namespace {

using vantorel::test::TempDir;


// One line of a camera recording, made of seven numbers.
struct Row {
    float values[7];
};

// Parses each line into seven floats. A line with fewer numbers, or anything after the seventh
// (even a space), fails the expectation, but its row is still kept.
std::vector<Row> readRows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Row row{};
        for (float& value : row.values) {
            fields >> value;
        }
        EXPECT_TRUE(fields && fields.eof()) << line;
        rows.push_back(row);
    }
    return rows;
}

TEST(Interactive, RecordAFlightForwardThenEscape) {
    // The test needs the virtual X server; without it the test is skipped rather than failed.
    if (!vantorel::test::haveVirtualDisplay()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
    dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                "float4 PS() : SV_Target { return 1; }\n");
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    // One segment of 1000 ticks, about 86 s, so the scene cannot end before Escape arrives at 3.4
    // s.
    dir.write("Data/flight.txt", "Scene { name = \"flight\" music = \"song.mp3\" clearcolor = \"0.2 0.3 0.4 1\" }\n"
                                 "Segment { name = \"all\" length = 1000 }\n");
    // Playback starts, R stops it and records, W flies along +Y, R stops, Escape ends at once.
    dir.write("events.txt", "1000 down R\n1000 up R\n1100 down W\n3100 up W\n3300 down R\n3400 down Escape\n");
    // The report is still written after Escape, in place of a link, never through it.
    dir.write("outside.txt", "keep");
    // timings.txt starts as a link to outside.txt. The checks at the end show that the program
    // replaced the link and left outside.txt untouched.
    std::filesystem::create_symlink(dir.path() / "outside.txt", dir.path() / "timings.txt");
    // The program runs in the temporary directory under the virtual display, with dummy audio and
    // a 120 s timeout. Its output and errors go to out.log and err.log so that failures can show
    // them.
    const std::string command =
        "cd '" + dir.path().string() + "' && VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=dummy timeout 120 " +
        vantorel::test::virtualDisplayRunner() + " -s '-screen 0 640x480x24' '" + VANTOREL_BINARY +
        "' -window -width 320 -height 240 -scene flight.txt -record flight_path.txt "
        "-events events.txt -timings timings.txt > out.log 2> err.log";
    const int raw = std::system(command.c_str());
    // A run ended by a signal fails here, and a nonzero exit status prints err.log.
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << dir.read("err.log");

    // The -record name has no directory, yet the file is read from Data, where the scene files
    // are.
    const std::vector<Row> rows = readRows(dir.read("Data/flight_path.txt"));
    ASSERT_GE(rows.size(), 5u) << dir.read("err.log");
    // W flies along +Y, so the last row's y must exceed the first row's by more than one unit.
    EXPECT_GT(rows.back().values[1], rows.front().values[1] + 1.0f);
    // Across the rows y never falls, x and z never change, and the field of view stays at 45.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].values[1], rows[i - 1].values[1]) << "row " << i;
        EXPECT_EQ(rows[i].values[0], rows[0].values[0]) << "row " << i;
        EXPECT_EQ(rows[i].values[2], rows[0].values[2]) << "row " << i;
        EXPECT_EQ(rows[i].values[6], 45.0f);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "timings.txt"));
    // rfind from position 0 tests only whether the report begins with "frames ".
    EXPECT_EQ(dir.read("timings.txt").rfind("frames ", 0), 0u) << dir.read("timings.txt");
    EXPECT_EQ(dir.read("outside.txt"), "keep");
}

// A full-screen patch whose colour is the demo time: red whole seconds / 255, green the fraction.
const char* TimeColourShader = R"(
cbuffer Frame : register(b0) { float4x4 viewProjection; float4 cameraPosition; float timeTicks; };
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
float4 PS(DO i) : SV_Target { float s = timeTicks / 11.6; return float4(floor(s) / 255, frac(s), 0, 1); }
)";

// A decoded PNG held as packed RGB bytes, three per pixel, row by row.
struct Snapshot {
    std::vector<unsigned char> rgb;
    unsigned width = 0, height = 0;

    // Undoes the shader's colour: red holds whole seconds and green holds the fraction in 1/255
    // steps. For example, red 5 and green 128 give 5 + 128/255, about 5.502 s. The index (h/2·w +
    // w/2)·3 picks the centre pixel.
    double seconds() const { // read at the centre
        const std::size_t i = (std::size_t{height} / 2 * width + width / 2) * 3;
        return rgb[i] + rgb[i + 1] / 255.0;
    }
    // Pixels not of the centre's colour: the overlay's.
    std::size_t otherPixels() const {
        // Counts the pixels that differ from the centre in any channel; with only the full-screen
        // patch drawn, this is zero.
        const std::size_t centre = (std::size_t{height} / 2 * width + width / 2) * 3;
        std::size_t count = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            count += rgb[i] != rgb[centre] || rgb[i + 1] != rgb[centre + 1] || rgb[i + 2] != rgb[centre + 2];
        }
        return count;
    }
};

Snapshot readSnapshot(const TempDir& dir, const std::string& name) {
    Snapshot shot;
    const unsigned error = lodepng::decode(shot.rgb, shot.width, shot.height, (dir.path() / name).string(), LCT_RGB);
    EXPECT_EQ(error, 0u) << name;
    // On a decode failure the expectation fails and the snapshot becomes one black pixel, so
    // seconds() and otherPixels() still index inside the buffer.
    if (error != 0) {
        shot.width = shot.height = 1;
        shot.rgb.assign(3, 0);
    }
    return shot;
}

TEST(Interactive, SeekingLoopingAndTheOverlayOnTheScreen) {
    if (!vantorel::test::haveVirtualDisplay()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
    dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                "float4 PS() : SV_Target { return 1; }\n");
    dir.write("Data/time.hlsl", TimeColourShader);
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/Data/soundtrack.mp3", dir.path() / "Data/song.mp3");
    // Segments of 10 s, 2 s (ticks 116 to 139) and 30 s.
    dir.write("Data/time.txt", "Scene { name = \"time\" music = \"song.mp3\" }\n"
                               "Mesh { shader = \"time.hlsl\" postprocess = 1 doubleface = 1 }\n"
                               "Segment { name = \"a\" length = 116 }\n"
                               "Segment { name = \"b\" length = 23 }\n"
                               "Segment { name = \"c\" length = 348 }\n");
    // Pause; five seconds on; the next segment, looped, playing for 3 s; the overlay on and off.
    dir.write("events.txt", "500 down F\n500 up F\n1000 snapshot paused.png\n"
                            "1200 down Right\n1200 up Right\n1300 down Right\n1300 up Right\n"
                            "1400 down Right\n1400 up Right\n1500 down Right\n1500 up Right\n"
                            "1600 down Right\n1600 up Right\n2000 snapshot moved.png\n"
                            "2200 down PageDown\n2200 up PageDown\n2300 down L\n2300 up L\n"
                            "2400 down F\n2400 up F\n2500 snapshot loop1.png\n3300 snapshot loop2.png\n"
                            "4100 snapshot loop3.png\n4900 snapshot loop4.png\n5500 snapshot loop5.png\n"
                            "5600 down Tab\n5600 up Tab\n6200 snapshot overlay.png\n"
                            "6300 down Tab\n6300 up Tab\n6900 snapshot hidden.png\n7000 close\n");
    // A snapshot replaces a link at its name instead of writing through it.
    dir.write("outside.png", "keep");
    // hidden.png starts as a link to outside.png. The checks show that the snapshot replaced the
    // link and left outside.png untouched.
    std::filesystem::create_symlink(dir.path() / "outside.png", dir.path() / "hidden.png");
    // -vsync is passed so that the report can be checked for the fifo present mode at the end.
    const std::string command = "cd '" + dir.path().string() +
                                "' && VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=dummy timeout 120 " +
                                vantorel::test::virtualDisplayRunner() + " -s '-screen 0 640x480x24' '" + VANTOREL_BINARY +
                                "' -window -width 320 -height 240 -vsync -scene time.txt -events events.txt -timings timings.txt "
                                "> out.log 2> err.log";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << dir.read("err.log");

    const Snapshot paused = readSnapshot(dir, "paused.png");
    const Snapshot moved = readSnapshot(dir, "moved.png");
    // Five Right presses while paused move the demo time by five seconds, one per press, to within
    // 0.01.
    EXPECT_NEAR(moved.seconds() - paused.seconds(), 5.0, 0.01);
    // No overlay is drawn while paused, so every pixel has the centre's colour.
    EXPECT_EQ(paused.otherPixels(), 0u);

    // Looping segment b (10 s to 11.98 s) for 3 s: always inside it, and moving.
    std::vector<double> looped;
    for (const char* name : {"loop1.png", "loop2.png", "loop3.png", "loop4.png", "loop5.png"}) {
        looped.push_back(readSnapshot(dir, name).seconds());
        // The 0.005 margin covers green's 1/255-second steps at the segment's start; 139/11.6,
        // about 11.98 s, is its end.
        EXPECT_GE(looped.back(), 10.0 - 0.005) << name;
        EXPECT_LT(looped.back(), 139 / 11.6) << name;
    }
    // More than 0.3 s between the earliest and the latest reading shows that time still runs while
    // the segment loops.
    EXPECT_GT(*std::max_element(looped.begin(), looped.end()) - *std::min_element(looped.begin(), looped.end()), 0.3);

    const Snapshot overlay = readSnapshot(dir, "overlay.png");
    const Snapshot hidden = readSnapshot(dir, "hidden.png");
    // With the overlay shown by Tab, more than a tenth of the 320×240 pixels differ from the
    // centre.
    EXPECT_GT(overlay.otherPixels(), std::size_t{320 * 240 / 10});
    // After the second Tab the overlay is gone, and the frame is one colour again.
    EXPECT_EQ(hidden.otherPixels(), 0u);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "hidden.png"));
    EXPECT_EQ(dir.read("outside.png"), "keep");
    // -vsync reached the swap chain.
    EXPECT_NE(dir.read("timings.txt").find("present_mode fifo\n"), std::string::npos) << dir.read("timings.txt");
}

// The time-colour scene for the end-of-demo runs: 23 ticks (1.98 s) under the 92 s sound track.
std::string runShortDemo(const TempDir& dir, const std::string& options, const std::string& events) {
    dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                "float4 PS() : SV_Target { return 1; }\n");
    dir.write("Data/time.hlsl", TimeColourShader);
    // skip_existing keeps copy_file from throwing when the song is already in place.
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/Data/soundtrack.mp3",
                               dir.path() / "Data/song.mp3", std::filesystem::copy_options::skip_existing);
    // One segment of 23 ticks, 1.98 s, so the timeline ends well inside the sound track.
    dir.write("Data/short.txt", "Scene { name = \"short\" music = \"song.mp3\" }\n"
                                "Mesh { shader = \"time.hlsl\" postprocess = 1 doubleface = 1 }\n"
                                "Segment { name = \"all\" length = 23 }\n");
    dir.write("events.txt", events);
    const std::string command =
        "cd '" + dir.path().string() + "' && VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=dummy timeout 120 " +
        vantorel::test::virtualDisplayRunner() + " -s '-screen 0 640x480x24' '" + VANTOREL_BINARY +
        "' -window -width 320 -height 240 -vsync -scene short.txt " + options +
        " -events events.txt -timings timings.txt > out.log 2> err.log";
    // Returns the exit status as text, or "killed" when the shell was ended by a signal, so the
    // assertion message shows which happened.
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? std::to_string(WEXITSTATUS(raw)) : "killed";
}

// Scans the report as name and value pairs looking for "seconds". It returns -1 if that name is
// absent or if reading stops at a value that is not a number.
double playedSeconds(const TempDir& dir) {
    std::istringstream report(dir.read("timings.txt"));
    std::string name;
    double value = 0;
    while (report >> name >> value) {
        if (name == "seconds") {
            return value;
        }
    }
    return -1;
}

TEST(Interactive, OnceEndsTheProgramRightAfterTheLastTick) {
    if (!vantorel::test::haveVirtualDisplay()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
    // The close at 8000 ms must never be needed: -once has to end the program by itself, with exit
    // status 0.
    ASSERT_EQ(runShortDemo(dir, "-once", "1500 snapshot playing.png\n2600 snapshot late.png\n8000 close\n"),
              "0")
        << dir.read("err.log");
    const double playing = readSnapshot(dir, "playing.png").seconds();
    // At 1.5 s the demo is between 1.0 s and its end at 1.98 s.
    EXPECT_GT(playing, 1.0);
    EXPECT_LT(playing, 23 / 11.6);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "late.png")) << "still playing after the end";
    const double played = playedSeconds(dir); // from the start of playback to the last frame shown
    // The played time covers the whole 1.98 s timeline and ends less than half a second after it.
    EXPECT_GE(played, 23 / 11.6) << dir.read("timings.txt");
    EXPECT_LT(played, 23 / 11.6 + 0.5) << dir.read("timings.txt");
}

// -loop: the tick and the music (which keeps the clock) start again together at the end; Alt+Enter
// on the way switches to full screen and back without disturbing either.
TEST(Interactive, LoopStartsTheDemoAndItsMusicAgain) {
    if (!vantorel::test::haveVirtualDisplay()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
    // Two Alt+Return presses, at 300 and 700 ms, switch to full screen and back before the first
    // snapshot.
    const std::string events = "300 down Left Alt\n300 down Return\n350 up Return\n350 up Left Alt\n"
                               "700 down Left Alt\n700 down Return\n750 up Return\n750 up Left Alt\n"
                               "1000 snapshot first.png\n2600 snapshot second.png\n3100 snapshot later.png\n"
                               "4500 snapshot third.png\n4700 close\n";
    ASSERT_EQ(runShortDemo(dir, "-loop", events), "0") << dir.read("err.log");
    const double first = readSnapshot(dir, "first.png").seconds();
    const double second = readSnapshot(dir, "second.png").seconds();
    const double later = readSnapshot(dir, "later.png").seconds();
    const double third = readSnapshot(dir, "third.png").seconds();
    // Snapshots 1.6 s apart across the end: the clock (the music's) went back by the timeline's
    // length, instead of running on to 2.6 s, and goes on from there.
    EXPECT_GT(first, 0.5);
    // The expected difference is 1.6 - 1.98, about -0.38 s, with 0.25 s allowed for frame timing.
    EXPECT_NEAR(second - first, 1.6 - 23 / 11.6, 0.25);
    EXPECT_GE(second, 0.0);
    // From 2.6 s to 3.1 s the clock runs on by half a second after the restart.
    EXPECT_NEAR(later - second, 0.5, 0.2);
    EXPECT_GE(third, 0.0); // 4.5 s: in the third pass
    EXPECT_LT(third, 23 / 11.6);
    // More than 4.5 s played shows that -loop kept the program running past two ends of the
    // timeline until the close at 4.7 s.
    EXPECT_GT(playedSeconds(dir), 4.5) << "the demo did not end at the end of the timeline";
}

} // namespace
