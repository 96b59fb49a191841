// Shader programs built from stage code that is already registered, as the release program
// builds them from its embedded export: nothing is compiled.
#include "assets/embedded_data_source.h"
#include "error.h"
#include "render/quad_patch_shader.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "shaders/shader_compiler.h"
#include "shaders/shader_programs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::TempDir;

#if defined(__SANITIZE_ADDRESS__)
// The Vulkan driver (lavapipe) leaks a few bytes from a module it unloads, which LeakSanitizer
// cannot attribute: leak checks are off here, as for the other tests that load the driver.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

// Vertex and pixel stages only, so it yields just the line.hlsl_vs and line.hlsl_ps stage files.
const char* LineShader = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                         "float4 PS() : SV_Target { return 1; }\n";

// The domain and pixel stages appended to quadPatchStages give the four stage files that the first
// test sees being loaded.
const std::string PatchShader = test::quadPatchStages("triangle_cw") + R"(
[domain("quad")]
float4 DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) : SV_Position {
    return float4(lerp(patch[0].p, patch[2].p, uv.x), 1);
}
float4 PS() : SV_Target { return 1; }
)";

// The two programs' stage files as an export's tables: all in one byte block, each at an odd
// address, as byte arrays compiled into a program may lie.
struct StageTables {
    // Parallel vectors indexed alike: entry i is named names[i], has sizes[i] bytes and starts at
    // bytePointers[i] in block.
    std::vector<std::string> names;
    std::vector<unsigned char> block;
    // These point into names and block, so a copied StageTables would still point into the
    // original; it is only ever moved or kept in place.
    std::vector<const char*> namePointers;
    std::vector<const unsigned char*> bytePointers;
    std::vector<std::size_t> sizes;

    // Hands raw pointers into this object's vectors to the source, so the tables are kept alive
    // beside the DataFiles built from them, as the fixture does.
    std::unique_ptr<EmbeddedDataSource> source() const {
        return std::make_unique<EmbeddedDataSource>(names.size(), namePointers.data(), bytePointers.data(),
                                                    sizes.data());
    }
};

// Compiles both programs and leaves the stage files named in `leftOut` out of the tables.
StageTables compileStageTables(const std::set<std::string>& leftOut = {}) {
    // Real compilation happens here, into a temporary folder, before any test reads stages from
    // the tables. Compiler and file messages go to `ignored`.
    TempDir dir;
    dir.write("line.hlsl", LineShader);
    dir.write("patch.hlsl", PatchShader);
    std::ostringstream ignored;
    DataFiles compiled(dir.path(), ignored);
    ShaderCompiler compiler;
    compiler.compileStages("line.hlsl", StageFlags::None, compiled, ignored, ignored);
    compiler.compileStages("patch.hlsl", StageFlags::Tessellation, compiled, ignored, ignored);

    StageTables tables;
    std::vector<std::size_t> offsets;
    for (const auto& [name, file] : compiled.entries()) {
        if (leftOut.contains(name)) {
            continue;
        }
        // Rounds down to a multiple of 4 and adds 5, which always pads by at least 2 bytes: an
        // empty block gives offset 5, and 105 bytes give 104 + 5 = 109, which is also 1 modulo 4.
        tables.block.resize(tables.block.size() / 4 * 4 + 5); // the next offset is 1 modulo 4
        tables.names.push_back(name);
        offsets.push_back(tables.block.size());
        tables.sizes.push_back(file->size);
        tables.block.insert(tables.block.end(), file->bytes, file->bytes + file->size);
    }
    // Pointers are taken only after the block stops growing, because each resize or insert above
    // may move its storage.
    for (std::size_t i = 0; i < tables.names.size(); ++i) {
        tables.namePointers.push_back(tables.names[i].c_str());
        tables.bytePointers.push_back(tables.block.data() + offsets[i]);
    }
    return tables;
}

struct RegisteredStagesTest : ::testing::Test {
    std::ostringstream console;
    StageTables tables;
    std::unique_ptr<DataFiles> files;
    std::unique_ptr<TextureStore> textures;
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;

    // Each object holds a reference to the one built before it, so this order is required. The
    // console is cleared last so that tests see only the loads their own calls cause.
    void open(const std::set<std::string>& leftOut = {}) {
        tables = compileStageTables(leftOut);
        files = std::make_unique<DataFiles>(tables.source(), console);
        textures = std::make_unique<TextureStore>(*files, console);
        graphics = createRenderContext({64, 64, true}, *textures);
        programs = std::make_unique<ShaderProgramCache>(*files, *graphics->device, std::make_unique<RegisteredShaderStages>());
        console.str("");
    }

    // Checks validation messages only when open() got far enough to create a render context.
    void TearDown() override {
        if (graphics) {
            EXPECT_EQ(graphics->device->stats().validationMessages, 0u);
        }
    }

    // Runs one lookup and returns the text of the error it throws.
    std::string failure(const std::string& name, StageFlags flags) {
        return errorText([&] { programs->getShaderProgram(name, flags); });
    }
};

} // namespace

TEST_F(RegisteredStagesTest, ProgramsAreBuiltFromTheStageFilesWithoutCompiling) {
    open();
    const ShaderProgram* patch = programs->getShaderProgram("patch.hlsl", StageFlags::Tessellation);
    ASSERT_NE(patch, nullptr);
    EXPECT_NE(patch->program, nullptr);
    EXPECT_TRUE(patch->hasTessellation);
    EXPECT_FALSE(patch->hasGeometry);
    const ShaderProgram* line = programs->getShaderProgram("line.hlsl", StageFlags::None);
    EXPECT_NE(line->program, nullptr);
    EXPECT_FALSE(line->hasTessellation);
    // The same name with other flags returns the program already cached, not a new one.
    EXPECT_EQ(programs->getShaderProgram("patch.hlsl", StageFlags::None), patch);

    // Each stage file is loaded once, in the order the two programs are requested.
    EXPECT_EQ(console.str(), "Loading file: patch.hlsl_vs\n"
                             "Loading file: patch.hlsl_ps\n"
                             "Loading file: patch.hlsl_hs\n"
                             "Loading file: patch.hlsl_ds\n"
                             "Loading file: line.hlsl_vs\n"
                             "Loading file: line.hlsl_ps\n");
    const DataFile& hull = files->getDataFile("patch.hlsl_hs");
    EXPECT_FALSE(hull.ownsBytes) << "the stage comes from the tables";
    // Shows that the odd offset from compileStageTables reaches the program unchanged.
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(hull.bytes) % 4, 0u) << "not aligned to 4 bytes";
}

TEST_F(RegisteredStagesTest, AStageMissingFromTheTablesFailsAsAMissingFile) {
    // The tessellation program then lacks its domain stage and the line program its pixel stage.
    open({"patch.hlsl_ds", "line.hlsl_ps"});
    EXPECT_EQ(failure("patch.hlsl", StageFlags::Tessellation), "Cannot open patch.hlsl_ds");
    EXPECT_EQ(failure("patch.hlsl", StageFlags::Tessellation | StageFlags::Geometry), "Cannot open patch.hlsl_ds");
    EXPECT_EQ(failure("line.hlsl", StageFlags::None), "Cannot open line.hlsl_ps");
    // No geometry stage was ever compiled, so it fails the same way as a left-out one.
    EXPECT_EQ(failure("patch.hlsl", StageFlags::Geometry), "Cannot open patch.hlsl_gs");
    // A failed lookup leaves nothing behind in the cache.
    EXPECT_TRUE(programs->programs().empty());
    // Without tessellation only the vertex and pixel stages are needed, and both are still in the
    // tables.
    EXPECT_NE(programs->getShaderProgram("patch.hlsl", StageFlags::None), nullptr) << "vertex and pixel stage are there";
}

TEST(ShaderCompilerWithoutDataFolder, FailsTheVertexStage) {
    std::ostringstream console;
    std::ostringstream diagnostics;
    const StageTables tables = compileStageTables();
    // These data files come from the tables, not from a folder, so the compiler has nowhere to
    // read source from and fails at the first stage.
    DataFiles files(tables.source(), console);
    EXPECT_EQ(errorText([&] {
                  ShaderCompiler().compileStages("line.hlsl", StageFlags::None, files, console, diagnostics);
              }),
              "Cannot compile vertex shader in line.hlsl");
    EXPECT_EQ(diagnostics.str(), "Data/line.hlsl: error: the data files are not read from a folder\n");
}
