// Shaders that cost far more than their bytes to compile: a macro that doubles thirty times,
// includes that fan out to a million, a loop of a million turns to unroll. Each compile runs
// within a budget and fails with a line naming the budget, then the stage's usual message.
#include "hostile/hostile_run.h"
#include "shaders/shader_compiler.h"

#include <gtest/gtest.h>

using namespace vantorel::test;

namespace {

// The run failed with `budgetLine` just before "Cannot compile <stage> ..." as the last line.
void expectBudgetFailure(const MeasuredRun& run, const std::string& budgetLine, const std::string& failure) {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with(budgetLine + "\n" + failure + "\n")) << run.err;
    expectBounded(run);
}

std::string shaderScene(const std::string& shader) {
    return "Segment { length = 5 }\nMesh { shader = \"" + shader + "\" }\n";
}

// The flat shader with `body` as its pixel stage's body.
std::string flatShaderWithPixelBody(const std::string& body) {
    const std::string flat = FlatShader;
    const std::string pixel = "float4 PS(DO i) : SV_Target {";
    const std::size_t at = flat.find(pixel);
    EXPECT_NE(at, std::string::npos);
    return flat.substr(0, at) + pixel + body + "}\n";
}

TEST(HostileShaders, AMacroDoubledThirtyTimesRunsOutOfMemory) {
    HostileDemo demo;
    std::string bomb = "#define X0 1\n";
    for (int k = 1; k <= 30; ++k) {
        bomb += "#define X" + std::to_string(k) + " X" + std::to_string(k - 1) + "+X" +
                std::to_string(k - 1) + "\n";
    }
    demo.dir.write("Data/bomb.hlsl", bomb + "static const float bomb = X30;\n" + FlatShader);
    expectBudgetFailure(demo.capture(shaderScene("bomb.hlsl")),
                        "Data/bomb.hlsl: error: entry point VS exceeded the compile memory budget (" +
                            std::to_string(vantorel::StageCompileBudget.residentBytes >> 20) + " MB)",
                        "Cannot compile vertex shader in bomb.hlsl");
}

TEST(HostileShaders, IncludesThatFanOutToAMillionStopAtTheIncludeBudget) {
    HostileDemo demo;
    for (int k = 0; k < 20; ++k) {
        const std::string next = "i" + std::to_string(k + 1) + ".hlsl";
        demo.dir.write("Data/i" + std::to_string(k) + ".hlsl",
                       "#include \"" + next + "\"\n#include \"" + next + "\"\n");
    }
    demo.dir.write("Data/i20.hlsl", "// the end\n");
    demo.dir.write("Data/bomb.hlsl", "#include \"i0.hlsl\"\n" + std::string(FlatShader));
    expectBudgetFailure(demo.capture(shaderScene("bomb.hlsl")),
                        "Data/bomb.hlsl: error: entry point VS exceeded the include budget (1024 includes)",
                        "Cannot compile vertex shader in bomb.hlsl");
}

TEST(HostileShaders, AMillionTurnsToUnrollStopAtTheBudget) {
    HostileDemo demo;
    demo.dir.write("Data/bomb.hlsl",
                   flatShaderWithPixelBody(" float4 c = 0; [unroll] for (int k = 0; k < 1000000; k++) {"
                                           " c += t0.SampleLevel(s0, i.uv * k, 0); } return c; "));
    const MeasuredRun run = demo.capture(shaderScene("bomb.hlsl"));
    // Memory or time, whichever runs out first on this machine.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("Cannot compile pixel shader bomb.hlsl\n")) << run.err;
    EXPECT_TRUE(run.err.starts_with("Data/bomb.hlsl: error: entry point PS exceeded the compile "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    expectBounded(run);
}

TEST(HostileShaders, AProgramTheDriverWouldTakeMinutesToBuildFailsNamingItsFile) {
    HostileDemo demo;
    // It compiles within the budget, to some 24,000 instructions that a software driver would
    // turn into machine code for minutes at the first draw.
    demo.dir.write("Data/bomb.hlsl",
                   flatShaderWithPixelBody(" float4 c = 0; [unroll] for (int k = 0; k < 2000; k++) {"
                                           " c += sin(c * k + i.uv.x); } return c; "));
    expectBudgetFailure(demo.capture(shaderScene("bomb.hlsl")),
                        "Data/bomb.hlsl: error: the graphics driver did not make the program's pipeline "
                        "within the time budget (2 s)",
                        "Cannot create pipeline in bomb.hlsl");
}

} // namespace
