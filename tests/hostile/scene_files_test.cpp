// Scene files that cost far more than their bytes, and names that a zero byte would cut short.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>
#include <lodepng.h>

using namespace vantorel::test;
using namespace std::string_literals;

namespace {

constexpr std::uint64_t MiB = 1 << 20;

TEST(HostileSceneFiles, ErrorAtTheStartIsReportedWithoutReadingFurther) {
    HostileDemo demo;
    // 50 MB of zero bytes: the error is at byte 0.
    writeWithHole(demo.data("s.txt"), "", 50 * MiB);
    const MeasuredRun zeros = runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "s.txt"});
    expectRefused(zeros, "Error in s.txt : Declaration name expected", 50 * MiB);

    // A good declaration, then 50 MB of what tokenizes as one-character tokens.
    writeWithHole(demo.data("s.txt"), "Segment { length = 5 } ; ", 50 * MiB);
    expectRefused(runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "s.txt"}),
                  "Error in s.txt : Declaration name expected", 50 * MiB);
}

TEST(HostileSceneFiles, LongVectorValueReadsOnlyItsFirstNumbers) {
    HostileDemo demo;
    // 10 MB of numbers where four are read: the clear colour is red. A post-processing quad
    // shows the colour buffer.
    std::string value = "1 0 0 1";
    while (value.size() < 10 * MiB) {
        value += " 5 5 5 5 5 5 5 5";
    }
    const MeasuredRun run =
        demo.capture("Scene { clearcolor = \"" + value + "\" }\nSegment { length = 5 }\n" +
                     "Mesh { shader = \"flat.hlsl\" texture0 = \"#colorbuffer\" postprocess = 1 }\n");
    EXPECT_EQ(run.status, 0) << run.err;
    expectBounded(run, 10 * MiB);

    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_EQ(lodepng::decode(pixels, width, height, (demo.dir.path() / "cap/frame_00000.png").string(),
                              LCT_RGB, 8),
              0u);
    ASSERT_EQ(pixels.size(), 32u * 16u * 3u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 0);
}

TEST(HostileSceneFiles, ZeroByteInAQuotedValueIsRefused) {
    HostileDemo demo;
    // The name would be cut at the zero byte and "flat.hlsl" loaded in its place.
    expectRefused(demo.capture("Segment { length = 5 }\nMesh { shader = \"flat.hlsl\0 more\" }\n"s),
                  "Error in s.txt : the value of shader holds a zero byte");
    expectRefused(
        demo.capture("Segment { length = 5 }\nMesh { shader = \"flat.hlsl\" texture0 = \"\0\" }\n"s),
        "Error in s.txt : the value of texture0 holds a zero byte");
}

TEST(HostileSceneFiles, OneCameraPathNamedByAThousandSegmentsIsReadOnce) {
    HostileDemo demo;
    // One row of a million values (2 MB): only seven are kept, and the file is parsed once.
    std::string row;
    for (int i = 0; i < 1000000; ++i) {
        row += "1 ";
    }
    row.back() = '\n';
    demo.dir.write("Data/p.txt", row);
    std::string scene;
    for (int i = 0; i < 1000; ++i) {
        scene += "Segment { length = 5 camera = \"p.txt\" }\n";
    }
    const MeasuredRun run = demo.capture(scene);
    EXPECT_EQ(run.status, 0) << run.err;
    expectBounded(run, 2 * MiB);
}

TEST(HostileSceneFiles, TimelinesThatDoNotFit32BitsOrAddUpBelowZeroAreRefused) {
    HostileDemo demo;
    expectRefused(
        demo.capture("Segment { length = 2147483647 }\nSegment { length = 2147483647 }\n"),
        "Timeline too long: the segment lengths add up to 4294967294 ticks, at most 2147483647 are allowed");
    expectRefused(demo.capture("Segment { length = 5 }\nSegment { length = -10 }\n"),
                  "Timeline length below zero: the segment lengths add up to -5 ticks");
    // The longest timeline there is plays; a capture of frames to its end is what was asked for.
    const MeasuredRun longest = demo.capture("Segment { length = 2147483647 }\n");
    EXPECT_EQ(longest.status, 0) << longest.err;
    // A timeline of no length does not wrap; a capture of it has nothing to show.
    demo.dir.write("Data/s.txt", "Segment { length = 0 }\n");
    expectRefused(
        runMeasured(demo.dir.path(), {"-width", "32", "-height", "16", "-capture", "cap", "-scene", "s.txt"}),
        "Nothing to capture: -start 0 is at or past the end of the timeline (0 s)");
}

} // namespace
