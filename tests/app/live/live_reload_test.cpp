// Live reload on a headless device: files in a temporary Data folder are saved while frames are
// drawn, and the frames, the registries, the errors and the title are checked after each swap.
#include "app/authoring/window_title.h"
#include "app/live/live_reload.h"
#include "app/playback/demo_clock.h"
#include "app/sync/track_frame.h"
#include "app/sync/track_writer.h"
#include "music/fake_audio.h"
#include "music/load_music.h"
#include "music/music_analysis.h"
#include "png_encoding.h"
#include "render/frame_render_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace vantorel;
using namespace vantorel::test;

namespace {

namespace fs = std::filesystem;

// Opaque primaries; frames are compared with near(), not exact equality.
const Pixel Red{255, 0, 0, 255};
const Pixel Green{0, 255, 0, 255};
const Pixel Blue{0, 0, 255, 255};

// A full-screen grid whose pixel stage returns COLOUR from an include.
const std::string FlatShader =
    clipSpaceShader("#include \"../include/colour.hlsl\"\nfloat4 PS(DO i) : SV_Target { return COLOUR; }\n");
// The first texel of t0.
const std::string TexelShader =
    clipSpaceShader("Texture2D t0 : register(t0);\nfloat4 PS(DO i) : SV_Target { return t0.Load(int3(0, 0, 0)); }\n");

// For example, colourInclude("0, 1, 0, 1") gives "#define COLOUR float4(0, 1, 0, 1)\n", the one
// line FlatShader reads from its include.
std::string colourInclude(const char* rgba) { return std::string("#define COLOUR float4(") + rgba + ")\n"; }

// A one-colour, opaque, 8-bit RGBA PNG of size by size pixels; the default of 2 gives 4 pixels, or
// 16 raw bytes.
std::vector<std::uint8_t> rgbaPng(std::uint8_t r, std::uint8_t g, std::uint8_t b, unsigned size = 2) {
    std::vector<std::uint8_t> raw;
    for (unsigned i = 0; i < size * size; ++i) {
        raw.insert(raw.end(), {r, g, b, 255});
    }
    return encodePng(raw, size, size, LCT_RGBA, 8);
}

// Copies a registered file's bytes out, so content can be compared across a reload even if the
// registry later holds other bytes.
std::string textOf(const DataFile& file) { return {reinterpret_cast<const char*>(file.bytes), file.size}; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Members are built in declaration order, so data must come before files and files before
// textures, since each initialiser uses the one before it.
struct LiveReloadTest : ::testing::Test {
    TempDir dir;
    fs::path data = dir.path() / "Data";
    std::ostringstream console;
    std::ostringstream errors;
    std::ostringstream diagnostics;
    DataFiles files{data, console};
    TextureStore textures{files, console};
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;
    std::unique_ptr<MeshContext> meshes;
    CameraState camera;
    AppState app;
    FakeAudio audio;
    // The value the counter callback handed to LiveReload returns; no code here changes it.
    std::int64_t counter = 1'000'000;
    std::unique_ptr<LiveReload> live;
    bool helpers = false; // compile as the program does: in helpers, a large program tried there first

    // The reloads posted before the first save since the last wait: a save that ends is posted at
    // once, perhaps before reloadAfter looks.
    std::optional<std::uint64_t> postedBeforeSaves;

    // Called before each change to the files in Data/ (write() calls it).
    void aboutToSave() {
        // Only the first save since the last wait records the count. A later save must not
        // overwrite it, because the first save's reload may already have been posted.
        if (live && !postedBeforeSaves) {
            postedBeforeSaves = live->reloadsPosted();
        }
    }

    void write(const std::string& name, std::string_view text) {
        aboutToSave();
        dir.write("Data/" + name, text);
    }
    // Binary files go through the text overload so that they also call aboutToSave.
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Loads the scene files as start-up does, with the music of the first if it names one, and
    // starts watching.
    void start(const std::vector<std::string>& sceneFiles) {
        // Written before the program cache exists, since createLineHelper below is handed that
        // cache; like every write, it comes before live is set, so it records nothing.
        write("line.hlsl", ClipSpaceLineShader);
        graphics = createRenderContext({RenderSize, RenderSize, true}, textures);
        // With helpers set, stages are compiled through programShaderStages as the program does;
        // otherwise the cache compiles them directly, reporting to console and diagnostics.
        programs = helpers ? std::make_unique<ShaderProgramCache>(files, *graphics->device,
                                                                  programShaderStages(console, diagnostics, std::nullopt))
                           : std::make_unique<ShaderProgramCache>(files, *graphics->device, console, diagnostics);
        buildGridLevels(*graphics);
        createLineHelper(*graphics, *programs);
        meshes = std::make_unique<MeshContext>(MeshContext{*graphics, *programs, textures});
        // Meshes are built through the shared MeshContext, the same one later handed to
        // LiveReload, so objects from a reloaded scene use the same caches.
        SceneReadContext context{files, camera, [this](const Declaration& declaration) {
                                     return buildMesh(declaration, *meshes);
                                 }};
        for (const std::string& name : sceneFiles) {
            DeclarationTree tree;
            parseDeclarations(files.getDataFile(name), tree);
            app.scenes.push_back(readScene(tree, context));
        }
        // Scenes are laid end to end. Two scenes of 50 ticks give 100, and the second starts at
        // tick 50, as the scene-edit test's numbers bear out.
        app.totalTicks = layScenesOnTimeline(app.scenes);
        graphics->device->finishPipelines(); // as start-up ends
        // Only the first scene's music is loaded, and the analysis is given its mono samples.
        if (!app.scenes.front().music.empty()) {
            app.music = loadMusic(app.scenes.front().music, files, console, audio.output());
            app.musicAnalysis.setSong(monoSamples(app.music->pcm()));
        }
        app.counterFrequency = 1000;
        app.playing = true;
        // Built last, once everything it refers to exists. Until it is set, aboutToSave records
        // nothing, so the files written before start() post no reloads.
        live = std::make_unique<LiveReload>(
            LiveReloadContext{app, files, textures, *programs, *graphics, *meshes, sceneFiles, console, errors,
                              [this] { return counter; }});
    }

    // The start of the window title while the live errors stand as they do now.
    std::string title() const {
        char text[256];
        // The text is cut to the buffer's 256 bytes.
        formatErrorTitle(live->errors(), text, sizeof(text));
        return text;
    }

    void TearDown() override {
        // The reload is stopped before the validation count is read, so any work it still had in
        // flight counts too.
        live.reset();
        if (graphics) {
            EXPECT_EQ(graphics->device->stats().validationMessages, 0u) << diagnostics.str();
        }
    }

    // One frame as the main loop draws it, without post-processing, at the clock as it stands.
    std::vector<std::uint8_t> frame() {
        // The scene and segment are chosen from app.currentTick on every frame, so a test that
        // moves the tick, or a reload that changes the timeline, shows up in the next frame.
        chooseCurrentScene(app);
        Scene& scene = app.currentScene();
        chooseSegment(scene, app.currentTick);
        FrameState state;
        state.currentTick = app.currentTick;
        state.timeSeconds = app.timeSeconds;
        state.postProcessing = false;
        drawFrame(*graphics, scene, camera, state);
        graphics->device->present();
        // Returns the back buffer as RGBA bytes, which FrameRenderFixture::pixel indexes.
        return graphics->device->readBackBuffer();
    }

    Pixel centre() { return FrameRenderFixture::pixel(frame(), RenderSize / 2, RenderSize / 2); }

    // Draws frames, swapping in between, until `saves` more reloads were posted since the first save
    // after the last wait, and every posted one has finished.
    void reloadAfter(std::uint64_t saves) {
        // For example, if postedBeforeSaves holds 3 and saves is 1, the loop waits until at least
        // 4 reloads are posted and all of them have finished. With nothing recorded, it counts
        // from now.
        const std::uint64_t wanted = postedBeforeSaves.value_or(live->reloadsPosted()) + saves;
        // Cleared so the next save records a fresh starting count.
        postedBeforeSaves.reset();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Finished reloads are swapped in here, between frames, as the main loop does; a frame
            // is drawn after each chance so the swap is seen in use.
            live->betweenFrames();
            frame();
            // Both conditions are needed: enough reloads posted, and none still running, or a
            // frame could still show the old state.
            if (live->reloadsPosted() >= wanted && live->reloadsFinished() == live->reloadsPosted()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "no reload; posted " << live->reloadsPosted() << ", finished " << live->reloadsFinished()
               << "; errors: " << errors.str();
    }

    // Keeps drawing for `milliseconds`, swapping in whatever comes.
    void drawFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            live->betweenFrames();
            frame();
        }
    }
};

// After an include edit, the program record and its GPU handle must stay the same objects while
// the code under them changes, so that objects built at start-up draw the new code.
TEST_F(LiveReloadTest, AnIncludeEditSwapsTheProgramUnderItsHandleAndABrokenEditKeepsTheLastGood) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("scene.txt", "Segment { length = 100 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"});
    EXPECT_TRUE(near(centre(), Red));
    // Pointers to the record and handle are kept to prove that the reload replaced what they hold,
    // not the objects themselves.
    const ShaderProgram* record = &programs->programs().at("shaders/flat.hlsl");
    const gpu::Program* handle = record->program;
    // The pixel stage's compiled code is registered as a data file under the program's name with
    // "_ps" added.
    const DataFile& pixelStage = files.getDataFile("shaders/flat.hlsl_ps");
    const std::string firstCode = textOf(pixelStage);
    // Pipelines built on the render thread from now on would raise this count.
    const std::uint64_t pipelinesBefore = graphics->device->stats().pipelinesCreated;

    write("include/colour.hlsl", colourInclude("0, 1, 0, 1"));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Green));
    EXPECT_EQ(&programs->programs().at("shaders/flat.hlsl"), record);
    EXPECT_EQ(record->program, handle) << "objects keep drawing through the same handles";
    EXPECT_NE(textOf(files.getDataFile("shaders/flat.hlsl_ps")), firstCode) << "the registered stage is the new code";
    // A reload that built pipelines inside a frame would raise this count.
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, pipelinesBefore) << "no frame made a pipeline";
    // Every pipeline of the handle is expected to be counted as staged, which is how the reload
    // hands them over.
    EXPECT_EQ(graphics->device->stats().pipelinesStaged, graphics->device->pipelinesOf(handle).size());
    EXPECT_TRUE(contains(console.str(), "Reloaded shaders/flat.hlsl\n"));
    EXPECT_EQ(errors.str(), "");

    write("include/colour.hlsl", colourInclude("0, 0, 1, 1") + "float4 broken(;\n");
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Green)) << "the last good program plays on";
    ASSERT_FALSE(live->errors().entries.empty());
    const LiveError& error = live->errors().entries.front();
    // The error is placed in the include where it lies, with its Data/ path, not in the shader
    // that includes it.
    EXPECT_EQ(error.file, "Data/include/colour.hlsl");
    EXPECT_EQ(error.line, 2);
    EXPECT_TRUE(contains(errors.str(), "Data/include/colour.hlsl:2: error")) << errors.str();
    // The log also names the program whose compile failed.
    EXPECT_TRUE(contains(errors.str(), "\nCannot compile vertex shader in shaders/flat.hlsl\n")) << errors.str();
    EXPECT_TRUE(title().starts_with("Vantorel \u2014 colour.hlsl:2: error")) << title();

    // Once the include compiles again, the standing error goes, the title returns to the bare
    // name, and the log says "Loaded again".
    write("include/colour.hlsl", colourInclude("0, 0, 1, 1"));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Blue));
    EXPECT_TRUE(live->errors().entries.empty());
    EXPECT_EQ(title(), "Vantorel");
    EXPECT_TRUE(contains(errors.str(), "Loaded again: shaders/flat.hlsl\n"));
    EXPECT_EQ(record->program, handle);
}

TEST_F(LiveReloadTest, ARenameIsOneReloadAndTheLastOfQuickSavesIsWhatPlays) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("scene.txt", "Segment { length = 100 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"});

    // Most editors: write a temporary file and rename it over the original.
    write("include/colour.hlsl.swp", colourInclude("0, 1, 0, 1"));
    // Only one reload is expected in all: the .swp file is read by no program, and the rename
    // lands on colour.hlsl.
    fs::rename(data / "include/colour.hlsl.swp", data / "include/colour.hlsl");
    reloadAfter(1);
    drawFor(200);
    // The count runs from start(), which posted none, so 1 means the rename was acted on once and
    // the wait of 200 ms brought no second reload.
    EXPECT_EQ(live->reloadsPosted(), 1u);
    EXPECT_TRUE(near(centre(), Green));

    // Delete and create, then two quick writes in place: each ends a save, which is acted on at
    // once; a reload overtaken by a newer one is not swapped in.
    aboutToSave();
    fs::remove(data / "include/colour.hlsl");
    write("include/colour.hlsl", colourInclude("0, 0, 0, 1"));
    write("include/colour.hlsl", colourInclude("0, 0, 1, 1"));
    reloadAfter(1);
    drawFor(200);
    // Three saves (remove, write, write) may merge or not, depending on timing, so 2 or 3 reloads
    // are allowed.
    EXPECT_GE(live->reloadsPosted(), 2u);
    EXPECT_LE(live->reloadsPosted(), 3u);
    EXPECT_EQ(live->reloadsFinished(), live->reloadsPosted());
    // Whatever the number of reloads, the last write's colour must be what plays.
    EXPECT_TRUE(near(centre(), Blue));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(LiveReloadTest, AReplacedDataFolderIsWatchedWhereItsPathLeadsAndTheOldOneFeedsNothing) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("scene.txt", "Segment { length = 100 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"});
    EXPECT_TRUE(near(centre(), Red));

    // mv Data Data.old; cp -r Data.old Data
    aboutToSave();
    // The watched folder is moved away and a copy put in its place, so the watcher must follow the
    // path Data/, not the folder it first opened.
    fs::rename(data, dir.path() / "Data.old");
    fs::copy(dir.path() / "Data.old", data, fs::copy_options::recursive);
    reloadAfter(1);
    drawFor(500);
    EXPECT_EQ(live->reloadsFinished(), live->reloadsPosted());
    EXPECT_TRUE(near(centre(), Red));
    const std::uint64_t posted = live->reloadsPosted();

    // dir.write skips aboutToSave and writes into Data.old, which is now outside the path being
    // watched.
    dir.write("Data.old/include/colour.hlsl", colourInclude("0, 1, 0, 1"));
    dir.write("Data.old/shaders/flat.hlsl", "float4 broken(;\n");
    drawFor(500);
    // Changing Data.old's copy of the shader posts nothing, so the broken shader written there
    // never reaches the demo.
    EXPECT_EQ(live->reloadsPosted(), posted) << "nothing outside Data/ is watched";
    EXPECT_TRUE(near(centre(), Red));

    write("include/colour.hlsl", colourInclude("0, 0, 1, 1"));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Blue)) << "the new folder's files feed the demo";
    EXPECT_EQ(errors.str(), "");
}

TEST_F(LiveReloadTest, AnEditTheDriverWouldTakeMinutesToBuildKeepsTheLastGoodProgram) {
    // Compiled as the program does, so a pipeline that takes too long can run into the driver time
    // budget.
    helpers = true;
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("scene.txt", "Segment { length = 100 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"});
    EXPECT_TRUE(near(centre(), Red));

    // Compiles within its budget, to some 24,000 instructions a software driver would turn into
    // machine code for minutes at the first draw.
    write("include/colour.hlsl", "#define COLOUR bomb(i.uv)\n"
                                 "float4 bomb(float2 p) { float4 c = 0; [unroll] for (int k = 0; k < 2000; k++) "
                                 "{ c += sin(c * k + p.x); } return c; }\n");
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Red)) << "the last good program plays on";
    // The error is placed in the program file with no line, and the budget of 2 s appears in the
    // message.
    EXPECT_TRUE(contains(errors.str(), "Data/shaders/flat.hlsl: error: the graphics driver did not make the "
                                       "program's pipeline within the time budget (2 s)\n"
                                       "Cannot create pipeline in shaders/flat.hlsl\n"))
        << errors.str();
    EXPECT_FALSE(live->errors().entries.empty());

    // A cheap include again replaces the program and clears the standing error.
    write("include/colour.hlsl", colourInclude("0, 1, 0, 1"));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Green));
    EXPECT_TRUE(live->errors().entries.empty());
}

TEST_F(LiveReloadTest, AnIncludeOfManyProgramsRebuildsThoseOfTheShownSceneFirst) {
    helpers = true;
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/a.hlsl", FlatShader);
    write("shaders/b.hlsl", FlatShader);
    write("one.txt", "Segment { length = 50 }\nMesh { shader = \"shaders/b.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    write("two.txt", "Segment { length = 50 }\nMesh { shader = \"shaders/a.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"one.txt", "two.txt"});
    // With playback paused, the tick stays at 0, so the shown scene is one.txt, which draws with
    // b.hlsl.
    app.paused = true;
    EXPECT_TRUE(near(centre(), Red));

    write("include/colour.hlsl", colourInclude("0, 1, 0, 1"));
    // One save of colour.hlsl reaches two programs, and each counts as its own reload.
    reloadAfter(2);
    EXPECT_TRUE(near(centre(), Green));
    const std::string reloaded = console.str();
    ASSERT_TRUE(contains(reloaded, "Reloaded shaders/a.hlsl\n")) << reloaded;
    // b.hlsl is rebuilt before a.hlsl although a sorts first, because the shown scene uses b.
    EXPECT_LT(reloaded.find("Reloaded shaders/b.hlsl\n"), reloaded.find("Reloaded shaders/a.hlsl\n"))
        << "the program the shown scene draws with comes first";
    // Tick 60 lies past one.txt's 50 ticks, so the frame shows two.txt, drawn with a.hlsl, which
    // is green as well.
    app.currentTick = 60; // the second scene
    EXPECT_TRUE(near(centre(), Green));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(LiveReloadTest, ATextureEditReachesEveryObjectThatBindsItAndABadOneKeepsTheLastGood) {
    write("tex.png", rgbaPng(255, 0, 0));
    write("shaders/texel.hlsl", TexelShader);
    write("scene.txt", "Segment { length = 100 }\n"
                       "Mesh { shader = \"shaders/texel.hlsl\" lod = 6 scale = \"1 2 1\" pos = \"-0.5 0 0\" "
                       "texture0 = \"tex.png\" }\n"
                       "Mesh { shader = \"shaders/texel.hlsl\" lod = 6 scale = \"1 2 1\" pos = \"0.5 0 0\" "
                       "texture3 = \"tex.png\" }\n"); // t3: the slot keeps the first object's t0 binding
    start({"scene.txt"});
    // The left and right quarter points at mid height fall on the two meshes, which are one unit
    // wide and placed at x -0.5 and 0.5.
    const auto halves = [this] {
        const std::vector<std::uint8_t> rgba = frame();
        return std::pair{FrameRenderFixture::pixel(rgba, RenderSize / 4, RenderSize / 2),
                         FrameRenderFixture::pixel(rgba, 3 * RenderSize / 4, RenderSize / 2)};
    };
    EXPECT_TRUE(near(halves().first, Red));
    EXPECT_TRUE(near(halves().second, Red));
    // The record and its GPU texture are kept so that the reload can be shown to refill them in
    // place.
    const TextureRecord* record = textures.getTexture("tex.png");
    const gpu::Texture* handle = record->texture;

    // Another size and format: 16-bit RGB.
    std::vector<std::uint8_t> green16;
    // 4×4 = 16 pixels of six bytes each, two bytes per channel, so both the size and the format
    // differ from the 2×2 RGBA texture they replace.
    for (int i = 0; i < 16; ++i) {
        green16.insert(green16.end(), {0, 0, 255, 255, 0, 0});
    }
    write("tex.png", encodePng(green16, 4, 4, LCT_RGB, 16));
    reloadAfter(1);
    EXPECT_TRUE(near(halves().first, Green));
    EXPECT_TRUE(near(halves().second, Green));
    // Both objects turn green through the same record and handle; nothing was rebound.
    EXPECT_EQ(textures.getTexture("tex.png"), record);
    EXPECT_EQ(record->texture, handle);

    // A file that is not a PNG fails to decode, and both objects keep the last good texture.
    write("tex.png", std::string_view("not a png"));
    reloadAfter(1);
    EXPECT_TRUE(near(halves().first, Green));
    EXPECT_TRUE(contains(errors.str(), "PNG decoder error in tex.png")) << errors.str();
    ASSERT_EQ(live->errors().entries.size(), 1u);
    EXPECT_EQ(live->errors().entries[0].file, "Data/tex.png");
    EXPECT_EQ(live->errors().entries[0].line, 0);
    EXPECT_EQ(title(), "Vantorel \u2014 tex.png: error");

    aboutToSave();
    // A deleted file gives "Cannot open"; the texture still holds the last good image.
    fs::remove(data / "tex.png");
    reloadAfter(1);
    EXPECT_TRUE(contains(errors.str(), "\nCannot open tex.png\n")) << errors.str();
    EXPECT_TRUE(near(halves().second, Green));

    // A 1×1 image, one more change of size; after this reload both halves must read the new texel.
    write("tex.png", rgbaPng(0, 0, 255, 1));
    reloadAfter(1);
    EXPECT_TRUE(near(halves().first, Blue));
    EXPECT_TRUE(near(halves().second, Blue));
    EXPECT_TRUE(contains(errors.str(), "Loaded again: tex.png\n"));
    EXPECT_EQ(title(), "Vantorel");
    // The registry holds exactly the new file's bytes, compared through makeDataFile of the same
    // PNG.
    EXPECT_EQ(textOf(files.getDataFile("tex.png")), textOf(makeDataFile("", [] {
                  const auto png = rgbaPng(0, 0, 255, 1);
                  return std::string(png.begin(), png.end());
              }())));
}

TEST_F(LiveReloadTest, ACameraPathEditReachesEverySegmentThatNamesItAndABadOneKeepsTheLastGood) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("paths/cam.txt", "1 2 3 0 0 0 45\n");
    write("scene.txt", "Segment { length = 10 camera = \"paths/cam.txt\" }\n"
                       "Segment { length = 10 camera = \"paths/cam.txt\" camoffset = 10 }\n"
                       "Mesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"});
    // A reference to the segments is kept: the path is updated in place and not through a rebuilt
    // scene, and both segments name the same file.
    const std::vector<Segment>& segments = app.scenes[0].segments;

    // Two keys, one per line; the loop checks that the second key's first value, 7, reached each
    // segment.
    write("paths/cam.txt", "4 5 6 0 0 0 50\n7 8 9 0 0 0 50\n");
    reloadAfter(1);
    for (const Segment& segment : segments) {
        ASSERT_TRUE(segment.cameraPath);
        ASSERT_EQ(segment.cameraPath->keys.size(), 2u);
        EXPECT_EQ(segment.cameraPath->keys[1].values[0], 7.0f);
    }

    // Rows of two values and then one value make the channel count inconsistent, so the path is
    // refused.
    write("paths/cam.txt", "1 2\n3\n");
    reloadAfter(1);
    EXPECT_TRUE(contains(errors.str(), "Inconsistent number of channels in paths/cam.txt\n")) << errors.str();
    // The last good path, with two keys, is kept.
    EXPECT_EQ(segments[1].cameraPath->keys.size(), 2u);
    EXPECT_EQ(textOf(files.getDataFile("paths/cam.txt")), "4 5 6 0 0 0 50\n7 8 9 0 0 0 50\n")
        << "the registry keeps the last good file";

    write("paths/cam.txt", "0 0 0 0 0 0 45\n");
    reloadAfter(1);
    EXPECT_EQ(segments[0].cameraPath->keys.size(), 1u);
    EXPECT_TRUE(contains(errors.str(), "Loaded again: paths/cam.txt\n"));
}

TEST_F(LiveReloadTest, ASceneEditRebuildsTheSceneKeepsTheTimeAndTheCameraAndLoadsNewFiles) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("a.txt", "Segment { length = 50 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    write("b.txt", "Scene { clearcolor = \"0 0 1 1\" }\nSegment { length = 50 }\n");
    start({"a.txt", "b.txt"});
    app.paused = true;
    // b.txt starts at tick 50, so tick 69 is 19 ticks into the second scene, which has no meshes
    // and clears to blue.
    app.timeSeconds = 6.0f; // tick 69: the second scene
    app.currentTick = 69;
    // Set now so the test can check later that the reload leaves the flown camera alone.
    camera.position = {1, 2, 3, 0};
    EXPECT_TRUE(near(centre(), Blue));
    EXPECT_EQ(app.currentSceneIndex, 1u);
    const std::uint64_t pipelinesBefore = graphics->device->stats().pipelinesCreated;

    // The first scene grows past tick 69, and names a shader, a texture and a camera path for
    // the first time.
    write("shaders/texel.hlsl", TexelShader);
    write("fresh.png", rgbaPng(0, 255, 0));
    write("paths/new.txt", "0 0 0 0 0 0 45\n");
    // The first scene becomes 80 ticks long, with a camera block, a new camera path and a new
    // textured shader; the Camera pos of 9 9 9 must not move the flown camera.
    write("a.txt", "Camera { pos = \"9 9 9\" }\n"
                   "Segment { length = 80 camera = \"paths/new.txt\" }\n"
                   "Mesh { shader = \"shaders/texel.hlsl\" lod = 6 scale = \"2 2 1\" blend = \"max\" "
                   "texture0 = \"fresh.png\" }\n");
    reloadAfter(1);
    // 80 + 50 = 130 ticks, and the second scene now begins at tick 80.
    EXPECT_EQ(app.totalTicks, 130);
    EXPECT_EQ(app.scenes[1].startTick, 80);
    EXPECT_EQ(app.timeSeconds, 6.0f);
    // Tick 69 is now below 80, so the first scene is shown, drawing fresh.png's green through the
    // new texel shader.
    EXPECT_EQ(app.currentSceneIndex, 0u) << "tick 69 now lies in the first scene";
    EXPECT_TRUE(near(centre(), Green));
    EXPECT_EQ(camera.position.x, 1.0f) << "the camera being flown stays";
    // The new shader's pipelines were built while the reload ran, so drawing frames created none.
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, pipelinesBefore)
        << "the new program's pipelines were made off the main thread";
    EXPECT_TRUE(contains(console.str(), "Reloaded a.txt\n"));
    for (const char* watched : {"shaders/texel.hlsl", "fresh.png", "paths/new.txt"}) {
        // Files named for the first time by the edit join the dependency map.
        EXPECT_TRUE(live->dependencies().find(watched)) << watched;
    }
    // A change to fresh.png now reloads it and reaches the object.
    write("fresh.png", rgbaPng(255, 0, 0));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Red)) << "a file named by the edit is watched";

    // The first scene shrinks: the time is clamped to the new end.
    write("a.txt", "Segment { length = 10 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    // Total becomes 10 + 50 = 60; tick 69 is past the end and is clamped to 59, the last tick, in
    // the second scene (ticks 10 to 59).
    reloadAfter(1);
    EXPECT_EQ(app.totalTicks, 60);
    EXPECT_EQ(app.currentTick, 59);
    EXPECT_EQ(app.currentSceneIndex, 1u);
    EXPECT_TRUE(near(centre(), Blue));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(LiveReloadTest, ABrokenSceneEditKeepsTheLastGoodSceneUntilTheFileOrWhatItNamesIsFixed) {
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    const std::string good = "Segment { length = 50 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n";
    write("a.txt", good);
    start({"a.txt"});
    EXPECT_TRUE(near(centre(), Red));
    // The first object is kept so that every refused edit can be checked to leave the old scene in
    // place.
    const RenderObject* object = app.scenes[0].renderObjects[0].get();

    // Each text fails at a different stage: parsing, missing segments, a mesh without a shader, a
    // camera path that cannot be opened and a texture that cannot be opened.
    const std::pair<std::string, std::string> broken[] = {
        {"Segment {", "Error in a.txt : Attribute expected"},
        {"Scene { }", "There are no segments in scene"},
        {"Segment { length = 5 }\nMesh { lod = 6 }", "Render object Mesh is missing the shader attribute"},
        {"Segment { length = 5 camera = \"paths/none.txt\" }", "Cannot open paths/none.txt"},
        {"Segment { length = 5 }\nMesh { shader = \"shaders/flat.hlsl\" texture0 = \"none.png\" }",
         "Cannot open none.png"},
    };
    for (const auto& [text, message] : broken) {
        write("a.txt", text);
        reloadAfter(1);
        EXPECT_TRUE(contains(errors.str(), message + "\n")) << errors.str();
        // The scene is not replaced: the same object and the old length of 50 stay.
        EXPECT_EQ(app.scenes[0].renderObjects[0].get(), object) << text;
        EXPECT_EQ(app.scenes[0].segments[0].length, 50) << text;
        // Each new failure of a.txt replaces that file's error rather than adding to it.
        EXPECT_EQ(live->errors().entries.size(), 1u) << "one file, one standing error";
    }

    // A shader named for the first time does not compile: fixing the shader reloads the scene.
    write("shaders/green.hlsl", clipSpaceShader("float4 PS(DO i) : SV_Target { return float4(0, 1, 0, 1) }\n"));
    write("a.txt", "Segment { length = 5 }\nMesh { shader = \"shaders/green.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Red));
    ASSERT_FALSE(live->errors().entries.empty());
    // The error is placed in the shader at a real line, not in a.txt.
    EXPECT_EQ(live->errors().entries[0].file, "Data/shaders/green.hlsl");
    EXPECT_GT(live->errors().entries[0].line, 0);
    // Only the shader changes, yet the scene reloads, because the failed scene's files are watched
    // too.
    write("shaders/green.hlsl", clipSpaceShader("float4 PS(DO i) : SV_Target { return float4(0, 1, 0, 1); }\n"));
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Green));
    // The scene from the edit, 5 ticks long, is now the one playing.
    EXPECT_EQ(app.scenes[0].segments[0].length, 5);
    EXPECT_TRUE(live->errors().entries.empty());
    EXPECT_TRUE(contains(errors.str(), "Loaded again: a.txt\n"));
    EXPECT_EQ(title(), "Vantorel");
}

TEST_F(LiveReloadTest, ASoundTrackEditPlaysOnAtTheSamePositionAndABadOneKeepsTheLastGood) {
    const fs::path music = fs::path(VANTOREL_SOURCE_DIR) / "tests/data/music";
    fs::create_directories(data);
    aboutToSave();
    // copy_file bypasses write(), so aboutToSave is called before it.
    fs::copy_file(music / "sine_44100_stereo.mp3", data / "song.mp3");
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("a.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 50 }\n");
    start({"a.txt"});
    ASSERT_TRUE(app.music);
    MusicPlayer* player = app.music.get();
    player->start();
    // 4096 frames are played before the song is swapped, so that the play position can be checked
    // afterwards.
    audio.play(4096);

    aboutToSave();
    fs::copy_file(music / "sine_untagged.mp3", data / "song.mp3", fs::copy_options::overwrite_existing);
    reloadAfter(1);
    // readFresh reads the file from disk, so the expected samples come from the new song.
    const DecodedSong expected = decodeMp3(files.readFresh("song.mp3"));
    // The same player object plays the new song.
    EXPECT_EQ(app.music.get(), player);
    EXPECT_EQ(player->pcm(), expected.pcm);
    const auto next = audio.pull(1024);
    // A frame spans four pcm elements, as songFrames() = pcm.size() / 4 below also holds, so after
    // 4096 frames playback resumes at element 16384.
    EXPECT_TRUE(std::equal(next.begin(), next.end(), expected.pcm.begin() + 4096 * 4)) << "same position";

    // The music textures hear the new song too.
    const auto texelsAt = [](MusicAnalysis& analysis, std::int64_t hop) {
        analysis.analyse(hop);
        return analysis.texels().fft;
    };
    MusicAnalysis fresh;
    fresh.setSong(monoSamples(expected.pcm));
    // After the swap, the live analysis matches one built afresh on the new song, at the same hop.
    EXPECT_EQ(texelsAt(app.musicAnalysis, 30), texelsAt(fresh, 30));

    aboutToSave();
    // The player refuses this file, so the last good samples stay and the error is placed in
    // song.mp3.
    fs::copy_file(music / "sine_44100_mono.mp3", data / "song.mp3", fs::copy_options::overwrite_existing);
    reloadAfter(1);
    EXPECT_TRUE(contains(errors.str(), "musicplayer: ")) << errors.str();
    EXPECT_EQ(player->pcm(), expected.pcm);
    EXPECT_EQ(live->errors().entries.at(0).file, "Data/song.mp3");
    // The analysis also keeps the last good song.
    EXPECT_EQ(app.musicAnalysis.songFrames(), expected.pcm.size() / 4);

    // Stopped (M): nothing plays, but the shaders still follow the saved song.
    stopMusic(app.music);
    aboutToSave();
    fs::copy_file(music / "sine_44100_stereo.mp3", data / "song.mp3", fs::copy_options::overwrite_existing);
    reloadAfter(1);
    // With the player stopped, the analysis still moves to the saved stereo song's frame count.
    EXPECT_EQ(app.musicAnalysis.songFrames(), 100019u);
}

// Errors stand only for files the scenes name, and a first scene without a sound track is refused
// as at start-up.
TEST_F(LiveReloadTest, ErrorsOfFilesNoLongerNamedGoAndAFirstSceneKeepsItsSoundTrack) {
    fs::create_directories(data);
    // copy_file bypasses write(), so the count is recorded first.
    aboutToSave();
    fs::copy_file(fs::path(VANTOREL_SOURCE_DIR) / "tests/data/music/sine_44100_stereo.mp3",
                  data / "song.mp3");
    write("include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    write("shaders/flat.hlsl", FlatShader);
    write("shaders/green.hlsl",
          clipSpaceShader("float4 PS(DO i) : SV_Target { return float4(0, 1, 0, 1); }\n"));
    write("a.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 50 }\n"
                   "Mesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"a.txt"});
    ASSERT_TRUE(app.music);

    // The return has no semicolon, so flat.hlsl fails and stands as the only error.
    write("shaders/flat.hlsl",
          clipSpaceShader("float4 PS(DO i) : SV_Target { return float4(1, 0, 0, 1) }\n"));
    reloadAfter(1);
    ASSERT_EQ(live->errors().entries.size(), 1u);
    EXPECT_EQ(live->errors().entries[0].file, "Data/shaders/flat.hlsl");

    // The scene names another shader: the broken one's error goes with it.
    write("a.txt", "Scene { music = \"song.mp3\" }\nSegment { length = 50 }\n"
                   "Mesh { shader = \"shaders/green.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    reloadAfter(1);
    EXPECT_TRUE(near(centre(), Green));
    EXPECT_TRUE(live->errors().entries.empty()) << live->errors().entries[0].file;
    EXPECT_EQ(title(), "Vantorel");

    // Without a sound track the edit is refused and the last good scene plays on.
    write("a.txt",
          "Segment { length = 20 }\nMesh { shader = \"shaders/flat.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    reloadAfter(1);
    EXPECT_TRUE(contains(errors.str(), "No music file defined!\n")) << errors.str();
    EXPECT_EQ(app.scenes[0].segments[0].length, 50);
    // The last good scene, with its length of 50 and its music, keeps playing.
    EXPECT_EQ(app.scenes[0].music, "song.mp3");
    EXPECT_TRUE(near(centre(), Green));
    ASSERT_EQ(live->errors().entries.size(), 1u);
    // The refusal stands as a single error placed in a.txt, with the start-up message.
    EXPECT_EQ(live->errors().entries[0].file, "Data/a.txt");
    EXPECT_EQ(live->errors().entries[0].message, "No music file defined!");
}

} // namespace

TEST_F(LiveReloadTest, TheTrackFileIsWatchedEvenBeforeItExistsAndNewShaderTracksAreBound) {
    // Each member of the Tracks block at b2 is expected to become a shader track, and the red
    // channel shows the value given by the expression.
    const auto glowShader = [](const std::string& members, const std::string& red) {
        return clipSpaceShader("cbuffer Tracks : register(b2) { " + members +
                               " }\nfloat4 PS(DO i) : SV_Target { return float4(" + red + ", 0, 0, 1); }\n");
    };
    write("shaders/glow.hlsl", glowShader("float glow;", "glow"));
    write("scene.txt",
          "Segment { length = 100 }\nMesh { shader = \"shaders/glow.hlsl\" lod = 6 scale = \"2 2 1\" }\n");
    start({"scene.txt"}); // no tracks.txt yet: no keys
    // Ties the shaders' track blocks to app.tracks; no keys exist yet.
    bindTrackBlocks(app, *programs);
    // Track values are prepared for the current time before each frame, and only the red byte of
    // the centre is returned.
    const auto red = [this] {
        prepareTrackFrame(app, *graphics->device, app.timeSeconds);
        return centre()[0];
    };
    EXPECT_EQ(red(), 0);

    // tracks.txt did not exist at start(), yet creating it posts a reload, so it was watched by
    // name.
    write("tracks.txt", "Key { track = \"glow\" value = 1 }\n");
    reloadAfter(1);
    EXPECT_EQ(red(), 255);
    EXPECT_TRUE(contains(console.str(), "Reloaded tracks.txt\n"));

    // What the player wrote itself (Ctrl+S, an editor's save) is what it holds: nothing to do.
    app.tracks.setKey(*app.tracks.find("glow"), {0, 0.5f, Interpolation::Step});
    std::ostringstream saved;
    aboutToSave();
    // The player writes tracks.txt itself; the save still posts a reload, which is waited for.
    ASSERT_TRUE((TrackWriter{data, saved, errors}.save(app)));
    reloadAfter(1);
    EXPECT_NEAR(red(), 128, 1);
    // find equal to rfind means "Reloaded tracks.txt" appears only once, so the player's own save
    // did not reload the keys.
    EXPECT_EQ(console.str().find("Reloaded tracks.txt"), console.str().rfind("Reloaded tracks.txt"));

    // A connected editor owns the keys: an edit of the file changes nothing.
    app.authoring.editorConnected = true;
    write("tracks.txt", "Key { track = \"glow\" value = 0 }\n");
    reloadAfter(1);
    EXPECT_NEAR(red(), 128, 1);
    EXPECT_TRUE(contains(errors.str(),
                         "tracks.txt changed while a sync editor is connected: the editor's keys stay\n"))
        << errors.str();

    // A shader edit that adds a member adds a track, tied to the block at once.
    write("shaders/glow.hlsl", glowShader("float glow; float extra;", "glow + extra"));
    reloadAfter(1);
    ASSERT_TRUE(app.tracks.find("extra"));
    EXPECT_EQ(app.tracks.shaderTracks().back(), *app.tracks.find("extra"));
    app.tracks.setKey(*app.tracks.find("extra"), {0, 0.25f, Interpolation::Step});
    // glow 0.5 + extra 0.25 = 0.75, and 0.75 × 255 = 191.25, which the frame reads as 191 within
    // 1.
    EXPECT_NEAR(red(), 191, 1);
}
