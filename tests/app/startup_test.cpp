/*
 * Tests that startup loads scene files into the app state in a fixed order and picks the demo's
 * aspect. Each test gets a fresh temporary data folder, a DataFiles reader that logs to a captured
 * console, a scene reading context over it, and empty app state and settings. A test writes scene
 * files, calls loadScenes, then layScenesOnTimeline to give each scene its start tick and the demo
 * its total length, and checks the scenes, the timeline, the console log or the error text.
 */
#include "app/startup.h"
#include "assets/data_files.h"
#include "error.h"
#include "scene/camera.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

// Members are initialised in declaration order, so dir must come before files (which takes its
// path), and files and camera before context.
struct StartupTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    DataFiles files{dir.path(), console};
    CameraState camera;
    SceneReadContext context{files, camera, nullptr};
    AppState app;
    StartupSettings settings;
};

} // namespace

TEST_F(StartupTest, DefaultFilesLoadInOrderEachFromItsOwnDeclarations) {
    // The six default files get lengths 10, 20, 30, 40, 50 and 60, so the start ticks are running
    // sums: 0, 10, 30, 60, 100, 150, and the total is 210.
    int length = 10;
    for (const std::string& name : DefaultSceneFiles) {
        dir.write(name, "Scene { name = \"" + name + "\" }\nSegment { length = " + std::to_string(length) + " }\n");
        length += 10;
    }
    loadScenes(settings, context, app);
    app.totalTicks = layScenesOnTimeline(app.scenes);
    ASSERT_EQ(app.scenes.size(), 6u);
    std::vector<std::int32_t> starts;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(app.scenes[i].name, DefaultSceneFiles[i]);
        // Each file declares exactly one Segment, so a count above one means an earlier file's
        // segments carried over.
        EXPECT_EQ(app.scenes[i].segments.size(), 1u) << "tree not emptied between files";
        starts.push_back(app.scenes[i].startTick);
    }
    EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 10, 30, 60, 100, 150}));
    EXPECT_EQ(app.totalTicks, 210);
    // The log follows the default list, which goes from scene05.txt straight to scene08.txt.
    EXPECT_EQ(console.str(), "Loading file: scene01.txt\nLoading file: scene02.txt\nLoading file: scene03.txt\n"
                             "Loading file: scene04.txt\nLoading file: scene05.txt\nLoading file: scene08.txt\n");
}

TEST_F(StartupTest, SceneOptionLoadsOnlyThatFile) {
    dir.write("intro.txt", "Segment { length = 42 }");
    settings.sceneFileName = "intro.txt";
    loadScenes(settings, context, app);
    app.totalTicks = layScenesOnTimeline(app.scenes);
    ASSERT_EQ(app.scenes.size(), 1u);
    EXPECT_EQ(app.totalTicks, 42);
    EXPECT_EQ(app.currentSceneIndex, 0u);
}

// Only scene01.txt exists, so loading stops with an error at the first missing default file,
// scene02.txt.
TEST_F(StartupTest, AMissingDefaultFileEndsLoading) {
    dir.write("scene01.txt", "Segment { length = 1 }");
    EXPECT_EQ(errorText([&] { loadScenes(settings, context, app); }), "Cannot open scene02.txt");
}

TEST_F(StartupTest, ASceneListLoadsItsFilesInItsOrder) {
    dir.write("b.txt", "Scene { name = \"b\" } Segment { length = 5 }");
    dir.write("a.txt", "Scene { name = \"a\" } Segment { length = 7 }");
    // The trailing semicolon adds no file; a list of only ";" names none, so loading throws.
    settings.sceneList = "b.txt;a.txt;";
    loadScenes(settings, context, app);
    ASSERT_EQ(app.scenes.size(), 2u);
    EXPECT_EQ(app.scenes[0].name, "b");
    EXPECT_EQ(app.scenes[1].name, "a");
    settings.sceneList = ";";
    app.scenes.clear();
    EXPECT_THROW(loadScenes(settings, context, app), Error); // "No scenes have been loaded!"
}

TEST_F(StartupTest, TheAspectComesFromTheOptionElseTheFirstSceneOnly) {
    // scene01.txt holds two Scene blocks; they merge with the later winning, so its aspect is 16:9
    // and scene02.txt's 1:1 is never read.
    dir.write("scene01.txt", "Scene { aspect = \"4:3\" } Segment { length = 1 } Scene { aspect = \"16:9\" }");
    dir.write("scene02.txt", "Scene { aspect = \"1:1\" } Segment { length = 1 }");
    settings.sceneList = "scene01.txt;scene02.txt";
    loadScenes(settings, context, app);
    ASSERT_TRUE(demoAspect(settings, app));
    EXPECT_EQ(demoAspect(settings, app)->width, 16); // Scene blocks merge, the later one winning
    // The option, when set, takes precedence over any scene's aspect.
    settings.aspect = "2.39:1";
    EXPECT_EQ(demoAspect(settings, app)->width, 2.39);

    settings.aspect.reset();
    // A malformed scene aspect raises an error naming the file it came from.
    app.scenes[0].aspect = "wide";
    try {
        demoAspect(settings, app);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(), "Invalid aspect \"wide\" in scene01.txt: write WIDTH:HEIGHT with two "
                                "positive numbers, for example 16:9");
    }
    app.scenes[0].aspect.clear();
    EXPECT_FALSE(demoAspect(settings, app)) << "a later scene's aspect does not count";
}
