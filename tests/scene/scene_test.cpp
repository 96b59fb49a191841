/*
 * Checks readScene, which turns a parsed declaration tree into a Scene and moves a shared
 * CameraState. Each test writes its scene text as scene.txt, parses it with parseDeclarations and
 * reads it with a context. That context's buildMesh hook makes MarkerObjects labelled by their
 * shader attribute, so the order and count of built meshes can be seen. DataFiles logs into
 * console, which shows how often a camera file is loaded. The cases cover defaults, segment timing
 * and its 32-bit wrap, merging of Scene and Camera declarations, camera path sharing and errors,
 * the caps on objects and camera rows, and the optional tempo values.
 */
#include "assets/data_files.h"
#include "decl/declarations.h"
#include "error.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::makeDataFile;
using vantorel::test::TempDir;

namespace {

// Records the shader attribute it was built from, with an empty label when the declaration has
// none.
struct MarkerObject : RenderObject {
    explicit MarkerObject(std::string label) : label(std::move(label)) {}
    void draw(RenderContext&, const DrawSettings&) const override {}
    std::string label;
};

// The camera lives in the fixture, so Camera declarations act on it across several reads within
// one test.
struct ReadSceneTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    DataFiles files{dir.path(), console};
    CameraState camera;
    // buildMesh is called once per Mesh declaration, and tests may replace it to count the calls.
    SceneReadContext context{files, camera, [](const Declaration& declaration) {
                                 const char* label = findAttribute(declaration, "shader");
                                 return std::make_unique<MarkerObject>(label ? label : "");
                             }};

    Scene read(std::string_view text) {
        DeclarationTree tree;
        parseDeclarations(makeDataFile("scene.txt", text), tree);
        return readScene(tree, context);
    }

    std::string errorFor(std::string_view text) {
        return errorText([&] { read(text); });
    }
};

// Compares only the first expected.size() floats; later entries are not checked.
void expectVector(const float* actual, std::vector<float> expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i;
    }
}

} // namespace

TEST_F(ReadSceneTest, OnlySegmentsGiveEveryDefault) {
    const Scene scene = read("Segment { length = 10 }");
    EXPECT_TRUE(scene.renderObjects.empty());
    EXPECT_EQ(scene.name, "");
    EXPECT_EQ(scene.music, "");
    EXPECT_EQ(scene.length, 10);
    EXPECT_EQ(scene.startTick, 0);
    // The defaults are two directional lights pointing opposite ways, no ambient light, and a
    // black clear color with alpha 1.
    expectVector(scene.light0Dir, {1, 1, 1, 0});
    expectVector(scene.light0Color, {1, 1, 1, 0});
    expectVector(scene.light1Dir, {-1, -1, -1, 0});
    expectVector(scene.light1Color, {0.4f, 0.3f, 0.3f, 0});
    expectVector(scene.ambientColor, {0, 0, 0, 0});
    expectVector(scene.clearColor, {0, 0, 0, 1});
    const Segment& segment = scene.segments.at(0);
    EXPECT_EQ(segment.name, "");
    EXPECT_EQ(segment.fadeIn, 0.0f);
    EXPECT_FALSE(segment.cameraPath);
    EXPECT_EQ(segment.camOffset, 0.0f);
}

TEST_F(ReadSceneTest, WithoutSegmentsFails) {
    EXPECT_EQ(errorFor("Scene { name = \"x\" }"), "There are no segments in scene");
    EXPECT_EQ(errorFor(""), "There are no segments in scene");
    // Declaration names are matched case-sensitively, so "segment" is not a Segment.
    EXPECT_EQ(errorFor("segment { length = 3 }"), "There are no segments in scene");
}

TEST_F(ReadSceneTest, SegmentsGetStartTicksAndTheSceneTheirSum) {
    const Scene scene = read(R"(
        Segment { name = "a" length = 100 fadein = 4.5 fadeout = "-2" camoffset = 3.25 }
        Segment { name = "b" }
        Segment { name = "c" length = "12.9" }
        Segment { name = "d" length = 50 length = 7 })");
    ASSERT_EQ(scene.segments.size(), 4u);
    std::vector<std::int32_t> starts, lengths;
    for (const Segment& segment : scene.segments) {
        starts.push_back(segment.startTick);
        lengths.push_back(segment.length);
    }
    // Each start is the sum of the earlier lengths: 0, 100, 100+0 and 100+0+12.
    EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 100, 100, 112}));
    // A missing length gives 0 and "12.9" is truncated to 12. Of two length entries, the first
    // one, 50, is used.
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{100, 0, 12, 50}));
    // The scene length is the sum: 100 + 0 + 12 + 50 = 162.
    EXPECT_EQ(scene.length, 162);
    EXPECT_EQ(scene.segments[0].fadeIn, 4.5f);
    EXPECT_EQ(scene.segments[0].fadeOut, -2.0f);
    EXPECT_EQ(scene.segments[0].camOffset, 3.25f);
    EXPECT_EQ(scene.segments[3].name, "d");
}

TEST_F(ReadSceneTest, HostileLengthsWrapInsteadOfOverflowing) {
    const Scene scene = read("Segment { length = 2147483647 } Segment { length = 2 }");
    EXPECT_EQ(scene.segments[1].startTick, 2147483647);
    // Start ticks and the total are 32-bit, so 2147483647 + 2 wraps to -2147483647.
    EXPECT_EQ(scene.length, -2147483647);
}

TEST_F(ReadSceneTest, SceneDeclarationsMergeAndShortVectorsLeaveZeros) {
    const Scene scene = read(R"(
        Scene { name = "first" music = "a.mp3" clearcolor = "0.2 0.2 0.2" light0dir = "1" }
        Scene { music = "b.mp3" ambientcolor = "0.1 0.2 0.3 0.9" light1color = "x 2 3" }
        Segment { length = 1 })");
    // A later Scene declaration overwrites only the keys it gives, so name stays "first" while
    // music becomes "b.mp3".
    EXPECT_EQ(scene.name, "first");
    EXPECT_EQ(scene.music, "b.mp3");
    // Vectors read at most three components and set the fourth to 0. So clearcolor loses its
    // default alpha of 1 and ambientcolor drops its 0.9, while missing or unreadable components
    // become 0.
    expectVector(scene.clearColor, {0.2f, 0.2f, 0.2f, 0});
    expectVector(scene.light0Dir, {1, 0, 0, 0});
    expectVector(scene.ambientColor, {0.1f, 0.2f, 0.3f, 0});
    expectVector(scene.light1Color, {0, 2, 3, 0});
    expectVector(scene.light0Color, {1, 1, 1, 0});
}

TEST_F(ReadSceneTest, CameraDeclarationsMoveTheCameraAndResetPitchAndYaw) {
    camera.rotation[0] = 5;
    camera.rotation[1] = 6;
    camera.rotation[2] = 7;
    camera.fov = 60;
    read("Camera { pos = \"1 2 3\" } Segment { length = 1 }");
    // pos sets the position and zeroes pitch and yaw, but keeps roll.
    expectVector(&camera.position.x, {1, 2, 3, 0});
    expectVector(camera.rotation, {0, 0, 7});

    read("Camera { rot = \"10 20 30\" } Segment { length = 1 }");
    expectVector(&camera.position.x, {1, 2, 3, 0});
    // rot sets pitch and yaw only; roll, position and fov stay as they were.
    expectVector(camera.rotation, {10, 20, 7});
    EXPECT_EQ(camera.fov, 60.0f);

    read("Camera { pos = \"4 5 6\" rot = \"1 2\" } Camera { pos = \"7\" } Segment { length = 1 }");
    // Declarations apply in order. The second Camera's pos "7" gives (7,0,0) and resets the pitch
    // and yaw that the first one set.
    expectVector(&camera.position.x, {7, 0, 0, 0});
    expectVector(camera.rotation, {0, 0, 7});
}

TEST_F(ReadSceneTest, MeshesAreBuiltInFileOrderAndOtherNamesIgnored) {
    const Scene scene = read(R"(
        Mesh { shader = "a.hlsl" }
        Light { x = 1 }
        Mesh { shader = "b.hlsl" }
        Segment { length = 1 })");
    ASSERT_EQ(scene.renderObjects.size(), 2u);
    // Objects keep declaration order, and the Light declaration builds nothing.
    EXPECT_EQ(static_cast<MarkerObject&>(*scene.renderObjects[0]).label, "a.hlsl");
    EXPECT_EQ(static_cast<MarkerObject&>(*scene.renderObjects[1]).label, "b.hlsl");
}

TEST_F(ReadSceneTest, SegmentsNamingOneFileShareOneCameraPathReadOnce) {
    dir.write("cam.txt", "0 0 0 0 0 0 45\n10 0 0 0 0 0 45\n");
    const Scene scene = read(R"(
        Segment { length = 10 camera = "cam.txt" }
        Segment { length = 10 camera = "cam.txt" })");
    ASSERT_TRUE(scene.segments[0].cameraPath && scene.segments[1].cameraPath);
    // Both segments hold the same shared path, and the console shows a single load.
    EXPECT_EQ(scene.segments[0].cameraPath, scene.segments[1].cameraPath);
    EXPECT_EQ(scene.segments[1].cameraPath->keys.size(), 2u);
    EXPECT_EQ(scene.segments[1].cameraName, "cam.txt");
    EXPECT_EQ(console.str(), "Loading file: cam.txt\n");
}

TEST_F(ReadSceneTest, CameraFileErrorsEndTheRead) {
    dir.write("bad.txt", "1 2\n3\n");
    // A camera file error ends readScene with the loader's own message.
    EXPECT_EQ(errorFor("Segment { camera = \"bad.txt\" }"), "Inconsistent number of channels in bad.txt");
    EXPECT_EQ(errorFor("Segment { camera = \"none.txt\" }"), "Cannot open none.txt");
}

TEST_F(ReadSceneTest, ObjectCountIsCappedBeforeTheNextMeshIsBuilt) {
    std::string text;
    for (std::size_t i = 0; i < MaxSceneObjects; ++i) {
        text += "Mesh { shader = \"a.hlsl\" }\n";
    }
    const Scene full = read(text + "Segment { length = 1 }");
    EXPECT_EQ(full.renderObjects.size(), MaxSceneObjects);

    int built = 0;
    context.buildMesh = [&built](const Declaration&) {
        ++built;
        return std::make_unique<MarkerObject>("");
    };
    // The 4097th Mesh is refused before buildMesh runs, so built stays at MaxSceneObjects.
    EXPECT_EQ(errorFor(text + "Mesh { shader = \"b.hlsl\" }\nSegment { length = 1 }"),
              "Too many objects in scene: at most 4096 Mesh declarations are allowed");
    EXPECT_EQ(built, static_cast<int>(MaxSceneObjects));
    // Start-up and live reloads name the scene file.
    context.fileName = "big.txt";
    EXPECT_EQ(errorFor(text + "Mesh { shader = \"b.hlsl\" }\nSegment { length = 1 }"),
              "Too many objects in scene big.txt: at most 4096 Mesh declarations are allowed");
}

TEST_F(ReadSceneTest, CameraRowsOverAllFilesAreCapped) {
    // Segments naming one file share it, however many they are; the rows of different files add up.
    constexpr std::size_t Rows = MaxSceneCameraRows / 10;
    // Ten files of MaxSceneCameraRows / 10 rows each reach the cap exactly. The ten extra segments
    // naming long0.txt reuse its loaded path and add no rows.
    std::string path;
    for (std::size_t i = 0; i < Rows; ++i) {
        path += "1\n";
    }
    std::string text;
    for (int i = 0; i < 10; ++i) {
        dir.write("long" + std::to_string(i) + ".txt", path);
        text += "Segment { length = 1 camera = \"long" + std::to_string(i) + ".txt\" }\n";
        text += "Segment { length = 1 camera = \"long0.txt\" }\n";
    }
    EXPECT_EQ(read(text).segments.size(), 20u);
    dir.write("one.txt", "1\n");
    // One more row, from a file not yet loaded, goes past the cap.
    EXPECT_EQ(errorFor(text + "Segment { length = 1 camera = \"one.txt\" }"),
              "Too many camera path rows in scene: at most 2000000 over all segments are allowed");
}

TEST_F(ReadSceneTest, TempoAndTrackFileAreReadWhenGivenAndCheckedForRange) {
    const Scene plain = read("Segment { length = 1 }");
    // bpm, rowsPerBeat and tracks are optional and stay empty when no Scene declaration gives
    // them.
    EXPECT_FALSE(plain.bpm);
    EXPECT_FALSE(plain.rowsPerBeat);
    EXPECT_FALSE(plain.tracks);
    const Scene tuned =
        read("Scene { bpm = 127.5 rowsperbeat = 8 tracks = \"sync/keys.txt\" } Segment { length = 1 }");
    EXPECT_FLOAT_EQ(*tuned.bpm, 127.5f);
    EXPECT_EQ(*tuned.rowsPerBeat, 8);
    EXPECT_EQ(*tuned.tracks, "sync/keys.txt");
    // bpm must be a number above 0 and at most 10000. Text that is not a number is refused with
    // the same message, quoting the text.
    EXPECT_EQ(errorFor("Scene { bpm = 0 } Segment { length = 1 }"),
              "Invalid bpm \"0\": beats per minute, a number above 0 and at most 10000");
    EXPECT_EQ(errorFor("Scene { bpm = \"fast\" } Segment { length = 1 }"),
              "Invalid bpm \"fast\": beats per minute, a number above 0 and at most 10000");
    // rowsperbeat must be a whole number from 1 to 256.
    EXPECT_EQ(errorFor("Scene { rowsperbeat = 0 } Segment { length = 1 }"),
              "Invalid rowsperbeat \"0\": a whole number from 1 to 256");
}
