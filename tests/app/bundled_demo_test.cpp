// The bundled demo in Data/: the real program loads all six scenes and renders one frame in the
// middle of every segment, headless and small; every frame must show a picture.
#include "app/capture/capture_grid.h"
#include "app/state/app_state.h"
#include "decl/declarations.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using vantorel::test::TempDir;

namespace {

const std::string SourceDir = VANTOREL_SOURCE_DIR;
const char* const SceneFiles[] = {"scene01.txt", "scene02.txt", "scene03.txt",
                                  "scene04.txt", "scene05.txt", "scene08.txt"};

struct SegmentTime {
    std::string label; // scene file and segment name
    double seconds;    // the middle of the segment on the demo timeline
};

std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Lays the scene files' segments on the timeline the way start-up does.
std::vector<SegmentTime> segmentMiddles(int& totalTicks) {
    std::vector<SegmentTime> middles;
    totalTicks = 0;
    for (const char* name : SceneFiles) {
        const vantorel::DataFile file = vantorel::test::makeDataFile(name, readFile(SourceDir + "/Data/" + name));
        vantorel::DeclarationTree tree;
        vantorel::parseDeclarations(file, tree);
        for (const vantorel::Declaration& declaration : tree) {
            if (declaration.name != "Segment") {
                continue;
            }
            const char* length = vantorel::findAttribute(declaration, "length");
            const char* segmentName = vantorel::findAttribute(declaration, "name");
            const int ticks = length ? std::atoi(length) : 0;
            const double middle = totalTicks + ticks / 2.0;
            middles.push_back({std::string(name) + " " + (segmentName ? segmentName : ""),
                               middle / vantorel::TicksPerSecond});
            totalTicks += ticks;
        }
    }
    return middles;
}

struct Capture {
    int status;
    std::string out;
    std::string err;
};

// Runs the program from the repository root, so that it reads the real Data/.
Capture capture(const TempDir& dir, const std::string& arguments) {
    // The Vulkan driver leaks a few bytes when it unloads; a sanitizer build must not fail on it.
    const std::string command = "cd '" + SourceDir + "' && ASAN_OPTIONS=detect_leaks=0 VANTOREL_NO_MESSAGE_BOX=1 '" + VANTOREL_BINARY +
                                "' -width 96 -height 54 -capture '" + dir.path().string() + "' " + arguments +
                                " > '" + (dir.path() / "out.log").string() + "' 2> '" +
                                (dir.path() / "err.log").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.log"), dir.read("err.log")};
}

// The number of distinct colours in the captured frame, or 0 if it cannot be read.
std::size_t distinctColours(const std::string& path, unsigned& width, unsigned& height) {
    std::vector<unsigned char> pixels;
    if (lodepng::decode(pixels, width, height, path, LCT_RGB, 8) != 0) {
        return 0;
    }
    std::vector<unsigned> colours;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        colours.push_back(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    }
    std::sort(colours.begin(), colours.end());
    return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

} // namespace

TEST(BundledDemoTest, HasFourteenSegmentsLastingOneToTwoMinutes) {
    int totalTicks = 0;
    const std::vector<SegmentTime> middles = segmentMiddles(totalTicks);
    EXPECT_EQ(middles.size(), 14u);
    EXPECT_GE(totalTicks / vantorel::TicksPerSecond, 60.0);
    EXPECT_LE(totalTicks / vantorel::TicksPerSecond, 120.0);
}

TEST(BundledDemoTest, EverySegmentOfEverySceneRendersAPicture) {
    int totalTicks = 0;
    for (const SegmentTime& segment : segmentMiddles(totalTicks)) {
        TempDir dir;
        // At 1000 frames per second the frame of the grid at the middle is frame 1000 x seconds.
        char start[32];
        std::snprintf(start, sizeof(start), "%.3f", segment.seconds);
        const Capture result = capture(dir, std::string("-fps 1000 -frames 1 -start ") + start);
        ASSERT_EQ(result.status, 0) << segment.label << "\n" << result.err;
        EXPECT_EQ(result.err.rfind("1 / 1 frames, ", 0), 0u) << segment.label << ": " << result.err;
        EXPECT_NE(result.out.find("Loading file: scene08.txt"), std::string::npos) << segment.label;
        const std::string frame = vantorel::frameFileName(vantorel::firstFrameAt(std::atof(start), 1000));
        EXPECT_NE(result.out.find("Captured 1 frame to "), std::string::npos) << segment.label;
        unsigned width = 0;
        unsigned height = 0;
        const std::size_t colours = distinctColours((dir.path() / frame).string(), width, height);
        EXPECT_EQ(width, 96u) << segment.label;
        EXPECT_EQ(height, 54u) << segment.label;
        // A broken shader or a post pass that draws nothing leaves one flat colour, or none.
        EXPECT_GT(colours, 20u) << segment.label << " at " << start << " s";
    }
}
