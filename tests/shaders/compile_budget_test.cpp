// Compiles within a budget: stages compiled in the helper match those compiled in the process,
// and a compile that runs away ends with a line naming the budget. This test program is its own
// compile helper (see main below), as the program is.
#include "shaders/shader_compiler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace vantorel;

namespace {

// A vertex stage and a pixel stage small enough to compile within any budget used here.
constexpr const char* LineShader = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                   "float4 PS() : SV_Target { return 1; }\n";

// The pixel stage fully unrolls a loop of a million turns: seconds of work and gigabytes.
constexpr const char* UnrollShader =
    "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
    "Texture2D t0 : register(t0);\nSamplerState s0 : register(s0);\n"
    "float4 PS(float4 p : SV_Position) : SV_Target {\n"
    "    float4 c = 0;\n"
    "    [unroll] for (int k = 0; k < 1000000; k++) { c += t0.Load(int3(k, 0, 0)); }\n"
    "    return c;\n}\n";

// Writes the shaders under Data in a fresh temporary folder. broken.hlsl has a syntax error in its
// vertex stage.
struct CompileBudgetTest : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path data = dir.path() / "Data";
    std::ostringstream diagnostics;

    CompileBudgetTest() {
        dir.write("Data/line.hlsl", LineShader);
        dir.write("Data/unroll.hlsl", UnrollShader);
        dir.write("Data/broken.hlsl", "float4 VS( : SV_Position { return 0; }\n");
    }
};

TEST_F(CompileBudgetTest, StagesMatchThoseCompiledInTheProcessMessagesIncluded) {
    ShaderCompiler here;
    // here compiles in this process, while budgeted runs each stage in the helper under
    // StageCompileBudget. Both must give the same words.
    ShaderCompiler budgeted(StageCompileBudget);
    for (const gpu::ProgramStage stage : {gpu::ProgramStage::Vertex, gpu::ProgramStage::Pixel}) {
        const auto expected = here.compileStage(data, "line.hlsl", stage, diagnostics);
        ASSERT_TRUE(expected);
        EXPECT_EQ(budgeted.compileStage(data, "line.hlsl", stage, diagnostics), expected);
    }
    EXPECT_EQ(diagnostics.str(), "");
    // Four failures: a syntax error, a missing file, a name leaving the folder, and no folder at
    // all. Each must fail in both compilers with the same non-empty diagnostics.
    for (const auto& [folder, name] :
         {std::pair<std::optional<std::filesystem::path>, std::string>{data, "broken.hlsl"},
          {data, "missing.hlsl"},
          {data, "../line.hlsl"},
          {std::nullopt, "line.hlsl"}}) {
        std::ostringstream expected;
        EXPECT_FALSE(here.compileStage(folder, name, gpu::ProgramStage::Vertex, expected));
        // Cleared before the helper's run, so that only its messages are compared with the
        // in-process ones.
        diagnostics.str("");
        EXPECT_FALSE(budgeted.compileStage(folder, name, gpu::ProgramStage::Vertex, diagnostics));
        EXPECT_EQ(diagnostics.str(), expected.str()) << name;
        EXPECT_NE(expected.str(), "") << name;
    }
}

TEST_F(CompileBudgetTest, ARunawayCompileEndsWithTheBudgetAndTheNextOneWorks) {
    // 0.2 seconds and 1 << 30 bytes: the unrolled loop runs out of time before memory.
    ShaderCompiler quick(CompileBudget{0.2, std::uint64_t{1} << 30});
    EXPECT_FALSE(quick.compileStage(data, "unroll.hlsl", gpu::ProgramStage::Pixel, diagnostics));
    EXPECT_EQ(diagnostics.str(),
              "Data/unroll.hlsl: error: entry point PS exceeded the compile time budget (0.2 s)\n");
    // A compile after the runaway one still succeeds, so the budget ends that one job without
    // breaking the compiler.
    EXPECT_TRUE(quick.compileStage(data, "line.hlsl", gpu::ProgramStage::Pixel, diagnostics));

    diagnostics.str("");
    // 60 seconds but 200 << 20 bytes, printed as 200 MB, so this time the unrolled loop runs out
    // of memory first.
    ShaderCompiler small(CompileBudget{60, std::uint64_t{200} << 20});
    EXPECT_FALSE(small.compileStage(data, "unroll.hlsl", gpu::ProgramStage::Pixel, diagnostics));
    EXPECT_EQ(diagnostics.str(),
              "Data/unroll.hlsl: error: entry point PS exceeded the compile memory budget (200 MB)\n");
    EXPECT_TRUE(small.compileStage(data, "line.hlsl", gpu::ProgramStage::Vertex, diagnostics));
}

TEST_F(CompileBudgetTest, CompilesRunFromAnyThreadAndOutliveTheThreadThatStartedTheHelper) {
    ShaderCompiler budgeted(StageCompileBudget);
    // The first compile runs on a thread that is joined before the next compile starts, and that
    // next compile must still work.
    std::thread([&] {
        EXPECT_TRUE(budgeted.compileStage(data, "line.hlsl", gpu::ProgramStage::Vertex, diagnostics));
    }).join();
    // The helper outlives the thread that started it.
    EXPECT_TRUE(budgeted.compileStage(data, "line.hlsl", gpu::ProgramStage::Pixel, diagnostics));
    EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(CompileBudgetTest, TheHelperReportsTheFilesTheCompileRead) {
    dir.write("Data/sub/common.hlsl", "float4 colour() { return 1; }\n");
    dir.write("Data/sub/uses.hlsl", "#include \"common.hlsl\"\n#include \"missing.hlsl\"\n"
                                    "float4 PS() : SV_Target { return colour(); }\n");
    ShaderCompiler budgeted(StageCompileBudget);
    std::vector<std::string> sources;
    // The compile fails on missing.hlsl, yet sources still lists the main file and each include it
    // reached, in order. This includes the missing one, with its path under sub.
    EXPECT_FALSE(budgeted.compileStage(data, "sub/uses.hlsl", gpu::ProgramStage::Pixel, diagnostics, &sources));
    EXPECT_EQ(sources, (std::vector<std::string>{"sub/uses.hlsl", "sub/common.hlsl", "sub/missing.hlsl"}));
}

} // namespace
