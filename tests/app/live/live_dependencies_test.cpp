// Which programs a changed file reaches: the compiler reports every file a program read, and the
// map turns that around.
#include "app/live/live_dependencies.h"
#include "error.h"
#include "shaders/program_compiler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

// VS reads SCALE and PS reads COLOUR, and neither is defined here, so a program compiles only when
// its includes define both; a wrong include path then fails the compile rather than passing
// quietly.
constexpr const char* Stages = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, SCALE); }\n"
                               "float4 PS() : SV_Target { return COLOUR; }\n";

// A file absent from the map gives an empty list, so the equality checks below also cover files
// that no program read.
std::vector<std::string> programsReached(const LiveDependencies& map, const std::string& file) {
    const FileUses* uses = map.find(file);
    return uses ? uses->programs : std::vector<std::string>{};
}

TEST(LiveDependencies, AChangedIncludeReachesEveryProgramThatReadItAtAnyDepth) {
    TempDir dir;
    const auto data = dir.path() / "Data";
    // a.hlsl -> include/common.hlsl -> include/deep/colour.hlsl; b.hlsl -> include/common.hlsl;
    // c.hlsl includes only its own neighbour, by a path that walks up and down again.
    dir.write("Data/shaders/a.hlsl", "#include \"../include/common.hlsl\"\n#define SCALE 1\n" + std::string(Stages));
    dir.write("Data/shaders/b.hlsl", "#include \"../include/common.hlsl\"\n#define SCALE 2\n" + std::string(Stages));
    dir.write("Data/include/common.hlsl", "#include \"deep/colour.hlsl\"\n");
    dir.write("Data/include/deep/colour.hlsl", "#define COLOUR float4(1, 0, 0, 1)\n");
    dir.write("Data/shaders/c.hlsl", "#include \"../shaders/c_parts.hlsl\"\n" + std::string(Stages));
    dir.write("Data/shaders/c_parts.hlsl", "#define SCALE 3\n#define COLOUR 1\n");

    const std::unique_ptr<ProgramCompiler> compiler = makeProgramCompiler();
    ASSERT_TRUE(compiler);
    LiveDependencies map;
    for (const char* name : {"shaders/a.hlsl", "shaders/b.hlsl", "shaders/c.hlsl"}) {
        std::ostringstream diagnostics;
        CompiledProgram program;
        // Files are named relative to the Data folder passed here, and program.sources comes back
        // in that form, which is the form the map is keyed by.
        compiler->compile(name, StageFlags::None, data, diagnostics, program);
        // An empty pixel stage means the compile failed; the diagnostics are printed so the cause
        // shows in the test output.
        EXPECT_FALSE(program.stages[gpu::stageIndex(gpu::ProgramStage::Pixel)].empty()) << diagnostics.str();
        // addProgram turns the program's list of files read around, recording the program under
        // each of those files.
        map.addProgram(name, program.sources);
    }
    using Names = std::vector<std::string>;
    // colour.hlsl is two includes down from a and b; both programs are listed, in the order they
    // were added, which here is also alphabetical.
    EXPECT_EQ(programsReached(map, "include/deep/colour.hlsl"), (Names{"shaders/a.hlsl", "shaders/b.hlsl"}));
    EXPECT_EQ(programsReached(map, "include/common.hlsl"), (Names{"shaders/a.hlsl", "shaders/b.hlsl"}));
    // A program's own file counts as a file it read, so saving it reaches the program.
    EXPECT_EQ(programsReached(map, "shaders/a.hlsl"), (Names{"shaders/a.hlsl"}));
    // "../shaders/c_parts.hlsl", included from shaders/, must come back as "shaders/c_parts.hlsl"
    // to match the key the test looks up.
    EXPECT_EQ(programsReached(map, "shaders/c_parts.hlsl"), (Names{"shaders/c.hlsl"}));
    // Six files: a, b, c, c_parts, common and colour; common and colour are read by two programs
    // each but are stored once.
    EXPECT_EQ(map.files().size(), 6u) << "each file once, by its name relative to Data/";
}

TEST(LiveDependencies, AFailedCompileStillNamesWhatItReadAndTheIncludeItMissed) {
    TempDir dir;
    dir.write("Data/broken.hlsl", "#include \"helpers.hlsl\"\n#include \"missing.hlsl\"\n" + std::string(Stages));
    dir.write("Data/helpers.hlsl", "#define SCALE 1\n");
    const std::unique_ptr<ProgramCompiler> compiler = makeProgramCompiler();
    std::ostringstream diagnostics;
    CompiledProgram program;
    // The compile throws Error, yet program.sources must still be filled; otherwise a failed
    // program could not be reloaded when one of its files changes.
    EXPECT_THROW(compiler->compile("broken.hlsl", StageFlags::None, dir.path() / "Data", diagnostics, program), Error);
    // The main file comes first, then the includes in the order they appear, including
    // missing.hlsl, which could not be read.
    EXPECT_EQ(program.sources, (std::vector<std::string>{"broken.hlsl", "helpers.hlsl", "missing.hlsl"}))
        << "creating the missing include must reach the program";
    EXPECT_NE(diagnostics.str().find("Data/broken.hlsl:2: error"), std::string::npos) << diagnostics.str();

    CompiledProgram absent;
    // The same diagnostics stream is reused. A program whose own file does not exist still lists
    // that file, so creating it later reaches the program.
    EXPECT_THROW(compiler->compile("absent.hlsl", StageFlags::None, dir.path() / "Data", diagnostics, absent), Error);
    EXPECT_EQ(absent.sources, (std::vector<std::string>{"absent.hlsl"}));
}

} // namespace
