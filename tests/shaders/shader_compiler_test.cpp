/*
 * Runs ShaderCompiler::compileStages on HLSL written into a temporary Data folder and inspects the
 * SPIR-V stage files it registers in DataFiles. Helpers read each stage's interface through
 * spirv::readInterface, pull descriptor bindings by walking the instruction words directly, and
 * check each stage with spirv-val. The fixture owns the folder, the DataFiles over it and two
 * streams, so progress lines on console stay apart from compiler messages on diagnostics. Tests
 * cover stage order and registration, failure at each stage, include resolution and limits,
 * register mapping, and linking outputs to inputs by semantic.
 */
#include "shaders/shader_compiler.h"

#include "error.h"
#include "shaders/spirv_semantics.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_map>

using vantorel::test::errorText;

namespace vantorel {
namespace {

// Vertex -> hull -> domain -> geometry -> pixel, every struct listing its semantics in another
// order, with a per-patch value beside the tessellation factors.
constexpr const char* FullProgram = R"(
cbuffer Frame : register(b0) { float4x4 viewProjection; };
cbuffer Object : register(b1) { float4x4 world; float4 tint; };
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; float3 normal : NORMAL; };
VSOut VS(float3 p : POSITION) {
    VSOut o; o.position = mul(float4(p, 1), viewProjection); o.uv = p.xy; o.color = tint; o.normal = p; return o;
}
struct HSOut { float3 normal : NORMAL; float4 color : COLOR0; float2 uv : TEXCOORD0; float4 position : POSITION; };
struct PatchOut { float edges[4] : SV_TessFactor; float inside[2] : SV_InsideTessFactor; float4 centre : CENTRE; };
PatchOut PatchConstants(InputPatch<VSOut, 4> patch) {
    PatchOut o; o.edges[0] = o.edges[1] = o.edges[2] = o.edges[3] = 4; o.inside[0] = o.inside[1] = 4;
    o.centre = patch[0].color; return o;
}
[domain("quad")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(4)]
[patchconstantfunc("PatchConstants")]
HSOut HS(InputPatch<VSOut, 4> patch, uint id : SV_OutputControlPointID) {
    HSOut o; o.normal = patch[id].normal; o.color = patch[id].color; o.uv = patch[id].uv;
    o.position = patch[id].position; return o;
}
struct DSOut { float4 position : SV_Position; float4 centre : CENTRE; float2 uv : TEXCOORD0; float4 color : COLOR0; };
[domain("quad")]
DSOut DS(PatchOut constants, float2 domain : SV_DomainLocation, const OutputPatch<HSOut, 4> patch) {
    DSOut o; o.position = lerp(patch[0].position, patch[2].position, domain.x);
    o.centre = constants.centre + float4(patch[1].normal, 0); o.uv = patch[0].uv * domain; o.color = patch[3].color;
    return o;
}
struct GSOut { float4 position : SV_Position; float4 color : COLOR0; float2 uv : TEXCOORD0; float4 centre : CENTRE; };
[maxvertexcount(3)]
void GS(triangle DSOut input[3], inout TriangleStream<GSOut> stream) {
    for (int i = 0; i < 3; ++i) {
        GSOut o; o.position = input[i].position; o.color = input[i].color; o.uv = input[i].uv;
        o.centre = input[i].centre; stream.Append(o);
    }
}
struct PSIn { float4 position : SV_Position; float2 uv : texcoord; float4 centre : centre; float4 color : color0; };
float4 PS(PSIn input) : SV_Target { return input.color + input.centre + float4(input.uv, 0, 1); }
)";

// The pixel input lists COLOR0 before TEXCOORD0, the reverse of the vertex output, so matching by
// position would swap them.
constexpr const char* VertexPixelProgram = R"(
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VSOut VS(float3 p : POSITION) { VSOut o; o.position = float4(p, 1); o.uv = p.xy; o.color = o.position; return o; }
struct PSIn { float4 position : SV_Position; float4 color : COLOR0; float2 uv : TEXCOORD0; };
float4 PS(PSIn input) : SV_Target { return input.color * input.uv.x; }
)";

// Views the file's bytes as 32-bit words. A size that is not a multiple of four fails the test,
// and the trailing partial word is dropped.
std::span<const std::uint32_t> wordsOf(const DataFile& file) {
    EXPECT_EQ(file.size % 4, 0u);
    return {reinterpret_cast<const std::uint32_t*>(file.bytes), file.size / 4};
}

// Location of each stage-to-stage input or output by semantic, as the compiler spelled it.
std::map<std::string, std::uint32_t> locations(const DataFile& file, bool output, bool patch = false) {
    std::map<std::string, std::uint32_t> result;
    for (const spirv::InterfaceVariable& variable : spirv::readInterface(wordsOf(file)).variables) {
        // Keeps only user semantics: built-ins, variables without a location and any SV_ semantic
        // are left out. Patch and per-vertex variables are read apart.
        if (variable.output == output && variable.patch == patch && !variable.builtIn && variable.location &&
            !variable.semantic.starts_with("SV_")) {
            // The tests rely on text() giving one key for "texcoord" in the pixel input and
            // "TEXCOORD0" in the geometry output. An unindexed POSITION reads as POSITION0.
            result[spirv::parseSemantic(variable.semantic).text()] = *variable.location;
        }
    }
    return result;
}

// Every input of `consumer` sits where `producer` writes the same semantic.
void expectLinked(const DataFile& producer, const DataFile& consumer, bool patch,
                  std::size_t expectedInputs) {
    // The producer may write more than the consumer reads; only each value that is read must be
    // found.
    const auto written = locations(producer, true, patch);
    const auto read = locations(consumer, false, patch);
    // The input count is checked first, so a stage that reads nothing cannot pass by having
    // nothing to match.
    EXPECT_EQ(read.size(), expectedInputs) << producer.name << " -> " << consumer.name;
    for (const auto& [semantic, location] : read) {
        const auto found = written.find(semantic);
        ASSERT_NE(found, written.end())
            << consumer.name << " reads " << semantic << " that " << producer.name << " does not write";
        EXPECT_EQ(found->second, location) << semantic << ": " << producer.name << " -> " << consumer.name;
    }
}

// Binding of each descriptor variable, by its name or, for a constant buffer, its block's name.
std::map<std::string, std::uint32_t> bindings(const DataFile& file) {
    const auto words = wordsOf(file);
    std::unordered_map<std::uint32_t, std::string> names;
    std::unordered_map<std::uint32_t, std::uint32_t> pointee;
    std::unordered_map<std::uint32_t, std::uint32_t> variableType;
    std::unordered_map<std::uint32_t, std::uint32_t> binding;
    // Walks the instructions after the five-word module header. Each instruction's first word
    // holds its word count in the high 16 bits and its opcode in the low 16.
    for (std::size_t offset = 5; offset < words.size();) {
        const std::uint32_t count = words[offset] >> 16;
        const std::uint32_t opcode = words[offset] & 0xffff;
        const std::uint32_t* operands = words.data() + offset + 1;
        // Opcode 5 maps an id to the string after it, and 32 maps a type id to its third operand.
        // 59 maps a variable id to its type, and 71 with 33 as second operand records the value
        // after that as the id's binding.
        if (opcode == 5) {
            names[operands[0]] = reinterpret_cast<const char*>(operands + 1);
        } else if (opcode == 32) {
            pointee[operands[0]] = operands[2];
        } else if (opcode == 59) {
            variableType[operands[1]] = operands[0];
        } else if (opcode == 71 && operands[1] == 33) {
            binding[operands[0]] = operands[2];
        }
        // A count of zero would never advance, so it ends the walk instead of looping forever.
        offset += count == 0 ? words.size() : count;
    }
    std::map<std::string, std::uint32_t> result;
    for (const auto& [id, value] : binding) {
        const std::string& name = names[id];
        // A variable without a name is traced through its type to the type that it points to, and
        // takes that name. This is how a constant buffer is listed under its block's name.
        result[name.empty() ? names[pointee[variableType[id]]] : name] = value;
    }
    return result;
}

// Writes the stage to scratch and runs spirv-val on it for Vulkan 1.3. Returns "" on success, or
// otherwise the tool's output with stderr merged in. The path is single-quoted for the shell.
std::string validate(const DataFile& file, const test::TempDir& scratch) {
    const auto path = scratch.write(file.name + ".spv",
                                    std::string_view(reinterpret_cast<const char*>(file.bytes), file.size));
    const std::string command = "spirv-val --target-env vulkan1.3 '" + path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "cannot run spirv-val";
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    return status == 0 ? std::string() : "spirv-val failed: " + output;
}

class ShaderCompilerTest : public ::testing::Test {
protected:
    // data is built from temp.path() here, which works because temp is declared before data. files
    // is declared after both.
    ShaderCompilerTest() : data(temp.path() / "Data"), files(data, console) {
        std::filesystem::create_directories(data);
    }

    void write(const std::string& name, std::string_view text) const { temp.write("Data/" + name, text); }

    ShaderBytecode compile(const std::string& name, StageFlags flags) {
        return compiler.compileStages(name, flags, files, console, diagnostics);
    }

    // The text of the Error that compiling throws, or "" when it succeeds.
    std::string failure(const std::string& name, StageFlags flags) {
        // errorText gives "no error" when nothing is thrown, which is mapped here to "".
        const std::string text = errorText([&] { compile(name, flags); });
        return text == "no error" ? "" : text;
    }

    std::vector<std::string> registered() const {
        std::vector<std::string> names;
        for (const auto& entry : files.entries()) {
            names.push_back(entry.first);
        }
        return names;
    }

    test::TempDir temp;
    std::filesystem::path data;
    std::ostringstream console;
    std::ostringstream diagnostics;
    DataFiles files;
    ShaderCompiler compiler;
};

TEST_F(ShaderCompilerTest, BuildsEveryStageInOrderAndRegistersItsCode) {
    write("full.hlsl", FullProgram);
    // Asks for tessellation and geometry on top of the vertex and pixel stages.
    const ShaderBytecode code = compile("full.hlsl", StageFlags::Tessellation | StageFlags::Geometry);

    // Stages compile in the order vertex, pixel, hull, domain, geometry, each followed by the file
    // it registers. The first line names the source as given, and the later ones name it under
    // Data/.
    EXPECT_EQ(console.str(), "Compiling shader: full.hlsl\n"
                             "Compiling shader: Data/full.hlsl entry point VS\n"
                             "Creating file: full.hlsl_vs\n"
                             "Compiling shader: Data/full.hlsl entry point PS\n"
                             "Creating file: full.hlsl_ps\n"
                             "Compiling shader: Data/full.hlsl entry point HS\n"
                             "Creating file: full.hlsl_hs\n"
                             "Compiling shader: Data/full.hlsl entry point DS\n"
                             "Creating file: full.hlsl_ds\n"
                             "Compiling shader: Data/full.hlsl entry point GS\n"
                             "Creating file: full.hlsl_gs\n");
    // Registered names come back sorted, each being the source name with a stage suffix.
    EXPECT_EQ(registered(), (std::vector<std::string>{"full.hlsl_ds", "full.hlsl_gs", "full.hlsl_hs",
                                                      "full.hlsl_ps", "full.hlsl_vs"}))
        << "the source itself is not registered";
    EXPECT_EQ(diagnostics.str(), "");

    const DataFile* stages[] = {code.vertex, code.pixel, code.hull, code.domain, code.geometry};
    const spirv::ExecutionModel models[] = {spirv::ExecutionModel::Vertex, spirv::ExecutionModel::Fragment,
                                            spirv::ExecutionModel::TessellationControl,
                                            spirv::ExecutionModel::TessellationEvaluation,
                                            spirv::ExecutionModel::Geometry};
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        ASSERT_NE(stages[i], nullptr);
        // Each returned pointer is the very file registered under its name.
        EXPECT_EQ(stages[i], &files.getDataFile(stages[i]->name));
        EXPECT_EQ(spirv::readInterface(wordsOf(*stages[i])).model, models[i]) << stages[i]->name;
        EXPECT_EQ(validate(*stages[i], temp), "") << stages[i]->name;
        total += stages[i]->size;
    }
    // loadedBytes counts just the five stage files, so nothing else was loaded.
    EXPECT_EQ(files.loadedBytes(), total);

    EXPECT_EQ(locations(*code.vertex, false), (std::map<std::string, std::uint32_t>{{"POSITION0", 0}}));
    // Vertex to hull links three values, uv, color and normal, since the position is an SV_
    // semantic. Hull to domain links four per control point, plus the centre per patch.
    expectLinked(*code.vertex, *code.hull, false, 3);
    expectLinked(*code.hull, *code.domain, false, 4);
    expectLinked(*code.hull, *code.domain, true, 1);
    // Domain to geometry, and geometry to pixel, each carry centre, uv and color.
    expectLinked(*code.domain, *code.geometry, false, 3);
    expectLinked(*code.geometry, *code.pixel, false, 3);
}

TEST_F(ShaderCompilerTest, EachFailureNamesItsStageAndKeepsWhatCompiledBefore) {
    constexpr const char* Vertex = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n";
    constexpr const char* Pixel = "float4 PS() : SV_Target { return 1; }\n";
    constexpr const char* Hull = R"(
struct C { float4 p : POSITION; };
struct P { float e[4] : SV_TessFactor; float i[2] : SV_InsideTessFactor; };
P Patch(InputPatch<C, 4> c) { P o; o.e[0] = o.e[1] = o.e[2] = o.e[3] = 1; o.i[0] = o.i[1] = 1; return o; }
[domain("quad")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(4)]
[patchconstantfunc("Patch")]
C HS(InputPatch<C, 4> c, uint id : SV_OutputControlPointID) { return c[id]; }
)";
    struct Case {
        std::string name;
        std::string source; // empty: no file
        StageFlags flags;
        std::string expected;
        std::vector<std::string> registered;
    };
    const std::string syntaxError = std::string(Vertex) + Pixel + "float4 Broken( { }\n";
    // Each case gives the thrown error and the stage files registered before the failure, sorted.
    // vs_only keeps its vertex file, no_hs and no_gs keep vertex and pixel since those come first,
    // and no_ds keeps the hull too.
    const Case cases[] = {
        {"missing.hlsl", "", StageFlags::None, "Cannot compile vertex shader in missing.hlsl", {}},
        {"syntax.hlsl", syntaxError, StageFlags::None, "Cannot compile vertex shader in syntax.hlsl", {}},
        {"vs_only.hlsl", Vertex, StageFlags::None, "Cannot compile pixel shader vs_only.hlsl", {"vs_only.hlsl_vs"}},
        {"no_hs.hlsl",
         std::string(Vertex) + Pixel,
         StageFlags::Tessellation | StageFlags::Geometry,
         "Cannot compile hull shader in no_hs.hlsl",
         {"no_hs.hlsl_ps", "no_hs.hlsl_vs"}},
        {"no_ds.hlsl",
         std::string(Vertex) + Pixel + Hull,
         StageFlags::Tessellation,
         "Cannot compile domain shader in no_ds.hlsl",
         {"no_ds.hlsl_hs", "no_ds.hlsl_ps", "no_ds.hlsl_vs"}},
        {"no_gs.hlsl",
         std::string(Vertex) + Pixel,
         StageFlags::Geometry,
         "Cannot compile geometry shader in no_gs.hlsl",
         {"no_gs.hlsl_ps", "no_gs.hlsl_vs"}},
        {"../escape.hlsl", "", StageFlags::None, "Cannot compile vertex shader in ../escape.hlsl", {}},
        {(temp.path() / "absolute.hlsl").string(),
         "",
         StageFlags::None,
         "Cannot compile vertex shader in " + (temp.path() / "absolute.hlsl").string(),
         {}},
    };
    // The escape and absolute sources exist outside Data, so those cases fail on the name rather
    // than on a missing file.
    temp.write("escape.hlsl", std::string(Vertex) + Pixel);
    temp.write("absolute.hlsl", std::string(Vertex) + Pixel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh DataFiles for each case keeps one case's registrations out of the next.
        DataFiles fresh(data, console);
        if (!c.source.empty()) {
            write(c.name, c.source);
        }
        diagnostics.str("");
        EXPECT_EQ(errorText([&] { compiler.compileStages(c.name, c.flags, fresh, console, diagnostics); }),
                  c.expected);
        std::vector<std::string> names;
        for (const auto& entry : fresh.entries()) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(names, c.registered);
        // Every failure, a missing file included, leaves a diagnostic naming the source with the
        // Data/ prefix.
        EXPECT_NE(diagnostics.str().find("Data/" + c.name), std::string::npos) << diagnostics.str();
    }
}

TEST_F(ShaderCompilerTest, DiagnosticsNameFileAndLineAndStayOffTheConsole) {
    write("bad.hlsl", "float4 VS(float3 p : POSITION) : SV_Position {\n"
                      "    float4 q = float4(p, 1)\n"
                      "    return q;\n"
                      "}\n");
    EXPECT_THROW(ShaderCompiler().compileStages("bad.hlsl", StageFlags::None, files, console, diagnostics),
                 Error);
    EXPECT_NE(diagnostics.str().find("Data/bad.hlsl:3: error"), std::string::npos) << diagnostics.str();
    // The console gets only the progress lines, never the compiler's messages.
    EXPECT_EQ(console.str(), "Compiling shader: bad.hlsl\nCompiling shader: Data/bad.hlsl entry point VS\n");

    diagnostics.str("");
    write("no_ps.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n");
    EXPECT_EQ(failure("no_ps.hlsl", StageFlags::None), "Cannot compile pixel shader no_ps.hlsl");
    const std::string text = diagnostics.str();
    EXPECT_NE(text.find("Data/no_ps.hlsl"), std::string::npos) << text;
    EXPECT_NE(text.find("PS"), std::string::npos) << text;
    std::istringstream lines(text);
    int lineCount = 0;
    // Every diagnostic line begins with the file's path. The count stops at 100 lines to bound the
    // loop, and at least one line is required.
    for (std::string line; std::getline(lines, line) && lineCount < 100; ++lineCount) {
        EXPECT_TRUE(line.starts_with("Data/no_ps.hlsl")) << line;
    }
    EXPECT_GT(lineCount, 0);
}

TEST_F(ShaderCompilerTest, IncludesResolveRelativeToTheIncludingFile) {
    // A Data/common.hlsl that would not compile, so picking it over sub/common.hlsl would fail the
    // test.
    write("common.hlsl", "this file must not be included\n");
    // Its include is resolved from sub/, which reaches Data/shared/scale.hlsl.
    write("sub/common.hlsl", "#include \"../shared/scale.hlsl\"\n"
                             "float4 shade(float4 c) { return c * Scale; }\n");
    write("shared/scale.hlsl", "static const float Scale = 0.5;\n");
    write("sub/main.hlsl", "#include \"common.hlsl\"\n"
                           "float4 VS(float3 p : POSITION) : SV_Position { return shade(float4(p, 1)); }\n"
                           "float4 PS() : SV_Target { return shade(1); }\n");
    const ShaderBytecode code = compile("sub/main.hlsl", StageFlags::None);
    EXPECT_NE(code.pixel, nullptr);
    EXPECT_EQ(diagnostics.str(), "");
    // Only the two stage files are registered, not the includes.
    EXPECT_EQ(registered(), (std::vector<std::string>{"sub/main.hlsl_ps", "sub/main.hlsl_vs"}));

    write("sub/broken.hlsl", "float4 shade(float4 c) {\n  return c *;\n}\n");
    write("uses_broken.hlsl",
          "#include \"sub/broken.hlsl\"\n"
          "float4 VS(float3 p : POSITION) : SV_Position { return shade(float4(p, 1)); }\n");
    EXPECT_EQ(failure("uses_broken.hlsl", StageFlags::None), "Cannot compile vertex shader in uses_broken.hlsl");
    // An error inside an included file is reported with that file's own path and line.
    EXPECT_NE(diagnostics.str().find("Data/sub/broken.hlsl:2: error"), std::string::npos)
        << diagnostics.str();
}

TEST_F(ShaderCompilerTest, IncludesLeavingTheDataDirectoryAreRefused) {
    const std::string body = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                             "float4 PS() : SV_Target { return 1; }\n";
    temp.write("outside.hlsl", "static const float Outside = 1;\n");
    // A link inside Data whose target lies outside it.
    std::filesystem::create_symlink(temp.path() / "outside.hlsl", data / "link.hlsl");
    const std::pair<std::string, std::string> cases[] = {
        {"parent", "../outside.hlsl"},
        {"nested_parent", "sub/../../outside.hlsl"},
        {"absolute", (temp.path() / "outside.hlsl").string()},
        {"symlink", "link.hlsl"},
    };
    for (const auto& [label, target] : cases) {
        SCOPED_TRACE(label);
        diagnostics.str("");
        write(label + ".hlsl", "#include \"" + target + "\"\n" + body);
        EXPECT_EQ(failure(label + ".hlsl", StageFlags::None), "Cannot compile vertex shader in " + label + ".hlsl");
        EXPECT_NE(diagnostics.str().find("Data/" + label + ".hlsl:1:"), std::string::npos)
            << diagnostics.str();
        EXPECT_NE(diagnostics.str().find(target), std::string::npos) << diagnostics.str();
    }

    diagnostics.str("");
    write("missing_include.hlsl", "#include \"nowhere.hlsl\"\n" + body);
    EXPECT_EQ(failure("missing_include.hlsl", StageFlags::None), "Cannot compile vertex shader in missing_include.hlsl");
    // A missing include is named by its path under Data.
    EXPECT_NE(diagnostics.str().find("cannot open Data/nowhere.hlsl"), std::string::npos)
        << diagnostics.str();

    diagnostics.str("");
    write("self.hlsl", "#include \"self.hlsl\"\n" + body);
    EXPECT_EQ(failure("self.hlsl", StageFlags::None), "Cannot compile vertex shader in self.hlsl");
    // A file that includes itself is stopped with a message that mentions nesting.
    EXPECT_NE(diagnostics.str().find("nested"), std::string::npos) << diagnostics.str();
}

TEST_F(ShaderCompilerTest, IncludesPerCompileAreBoundedAndCountedAfreshForEachStage) {
    const std::string body = "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                             "float4 PS() : SV_Target { return 1; }\n";
    // Twenty-one files that each include the next twice: a million includes, each 21 deep.
    for (int k = 0; k < 20; ++k) {
        const std::string next = "i" + std::to_string(k + 1) + ".hlsl";
        // Each level doubles the includes below it, so i0 alone expands to 2 + 4 + ... + 2^20
        // includes, far over 1024.
        write("i" + std::to_string(k) + ".hlsl", "#include \"" + next + "\"\n#include \"" + next + "\"\n");
    }
    write("i20.hlsl", "// the end\n");
    write("bomb.hlsl", "#include \"i0.hlsl\"\n" + body);
    EXPECT_EQ(failure("bomb.hlsl", StageFlags::None), "Cannot compile vertex shader in bomb.hlsl");
    const std::string messages = diagnostics.str();
    // The limit is reported where it is hit, and again as the closing line for the stage.
    EXPECT_NE(messages.find("more than 1024 includes in one compile"), std::string::npos) << messages;
    EXPECT_TRUE(messages.ends_with(
        "Data/bomb.hlsl: error: entry point VS exceeded the include budget (1024 includes)\n"))
        << messages;

    // 700 includes in each stage's compile: within the budget, stage after stage.
    std::string many;
    // 700 each for VS and PS stays under 1024. The two together, 1400, would go over if the count
    // were shared between stages.
    for (int i = 0; i < 700; ++i) {
        many += "#include \"i20.hlsl\"\n";
    }
    write("many.hlsl", many + body);
    EXPECT_EQ(failure("many.hlsl", StageFlags::None), "");
}

TEST_F(ShaderCompilerTest, RegistersMapToTheDescriptorLayout) {
    write("registers.hlsl", R"(
cbuffer Object : register(b1) { float4 tint; };
cbuffer Unplaced { float4 offset; };
Texture2D colorMap : register(t3);
Texture2D firstFree;
SamplerState samplerWrap : register(s1);
SamplerState samplerFree;
float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1) + tint + offset; }
float4 PS(float4 p : SV_Position) : SV_Target {
    return tint + offset + colorMap.Sample(samplerWrap, p.xy) + firstFree.Sample(samplerFree, p.xy);
}
)");
    const ShaderBytecode code = compile("registers.hlsl", StageFlags::None);
    // Constant buffers take their register number, textures start at 16 and samplers at 32. So t3
    // lands at 16 + 3 = 19 and s1 at 33, and those without a register take the first slot of their
    // range.
    const std::map<std::string, std::uint32_t> expected{{"Object", 1},       {"Unplaced", 0},
                                                        {"colorMap", 19},    {"firstFree", 16},
                                                        {"samplerWrap", 33}, {"samplerFree", 32}};
    EXPECT_EQ(bindings(*code.pixel), expected);
    // The vertex stage uses only the two constant buffers, so only they are bound there.
    EXPECT_EQ(bindings(*code.vertex), (std::map<std::string, std::uint32_t>{{"Object", 1}, {"Unplaced", 0}}));
}

TEST_F(ShaderCompilerTest, LinksVertexAndPixelStructsBySemantic) {
    write("pair.hlsl", VertexPixelProgram);
    const ShaderBytecode code = compile("pair.hlsl", StageFlags::None);
    EXPECT_EQ(code.hull, nullptr);
    EXPECT_EQ(code.domain, nullptr);
    EXPECT_EQ(code.geometry, nullptr);
    const auto written = locations(*code.vertex, true);
    ASSERT_EQ(written.size(), 2u);
    // The two outputs must not share a location.
    EXPECT_NE(written.at("TEXCOORD0"), written.at("COLOR0"));
    expectLinked(*code.vertex, *code.pixel, false, 2);
    EXPECT_EQ(locations(*code.vertex, false), (std::map<std::string, std::uint32_t>{{"POSITION0", 0}}));
    EXPECT_EQ(validate(*code.pixel, temp), "");
}

TEST_F(ShaderCompilerTest, LinksTessellatedProgramBySemantic) {
    // The full program without its geometry stage: the domain stage feeds the pixel stage.
    write("tessellated.hlsl", FullProgram);
    // Only tessellation is asked for, so code.geometry stays null.
    const ShaderBytecode code = compile("tessellated.hlsl", StageFlags::Tessellation);
    ASSERT_NE(code.domain, nullptr);
    EXPECT_EQ(code.geometry, nullptr);
    expectLinked(*code.vertex, *code.hull, false, 3);
    expectLinked(*code.hull, *code.domain, false, 4);
    expectLinked(*code.hull, *code.domain, true, 1);
    expectLinked(*code.domain, *code.pixel, false, 3);
    for (const DataFile* stage : {code.vertex, code.pixel, code.hull, code.domain}) {
        EXPECT_EQ(validate(*stage, temp), "") << stage->name;
    }
}

TEST_F(ShaderCompilerTest, StageThatCannotBeLinkedFailsToCompile) {
    // The pixel stage reads TEXCOORD0 as a float2x4, wider than the float4 the vertex stage
    // writes, and the two cannot be linked.
    write("overlap.hlsl", R"(
struct VSOut { float4 position : SV_Position; float4 uv : TEXCOORD0; float4 color : COLOR0; };
VSOut VS(float3 p : POSITION) { VSOut o; o.position = float4(p, 1); o.uv = o.position; o.color = 1; return o; }
struct PSIn { float4 position : SV_Position; float2x4 uv : TEXCOORD0; };
float4 PS(PSIn input) : SV_Target { return input.uv[0] + input.uv[1]; }
)");
    // Only the pixel stage fails, and the error names entry point PS. The vertex file compiled
    // before it stays registered.
    EXPECT_EQ(failure("overlap.hlsl", StageFlags::None), "Cannot compile pixel shader overlap.hlsl");
    EXPECT_NE(diagnostics.str().find("Data/overlap.hlsl: error: entry point PS"), std::string::npos)
        << diagnostics.str();
    EXPECT_EQ(registered(), (std::vector<std::string>{"overlap.hlsl_vs"}));
}

} // namespace
} // namespace vantorel
