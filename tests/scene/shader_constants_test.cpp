// The constant blocks as authors' shaders see them: Data/include/vantorel.hlsl compiled, its
// members' offsets read from the SPIR-V, against the structs the player uploads.
#include "render/mesh.h"
#include "scene/frame.h"
#include "shaders/shader_compiler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>

namespace vantorel {
namespace {

using Offsets = std::map<std::string, std::uint32_t>;

// Member offsets of every struct type, by type name and member name.
std::map<std::string, Offsets> blockOffsets(const DataFile& file) {
    // Reads the blob as 32-bit words; any trailing bytes short of a whole word are ignored.
    const auto* words = reinterpret_cast<const std::uint32_t*>(file.bytes);
    const std::size_t size = file.size / 4;
    // Three tables are kept: id to debug name, (struct id, member index) to member name, and
    // (struct id, member index) to byte offset.
    std::unordered_map<std::uint32_t, std::string> typeNames;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> memberNames;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> memberOffsets;
    constexpr std::uint32_t OpName = 5, OpMemberName = 6, OpMemberDecorate = 72, DecorationOffset = 35;
    // A SPIR-V module opens with a five-word header (magic number, version, generator, id bound,
    // schema), so instructions begin at word 5.
    for (std::size_t at = 5; at < size;) {
        // The first word of each instruction holds its word count in the high 16 bits and its
        // opcode in the low 16.
        const std::uint32_t count = words[at] >> 16;
        const std::uint32_t opcode = words[at] & 0xffff;
        const std::uint32_t* operands = words + at + 1;
        if (opcode == OpName) {
            // Name strings are nul-terminated and padded to whole words, so the operand words can
            // be read in place as a C string.
            typeNames[operands[0]] = reinterpret_cast<const char*>(operands + 1);
        } else if (opcode == OpMemberName) {
            memberNames[{operands[0], operands[1]}] = reinterpret_cast<const char*>(operands + 2);
        } else if (opcode == OpMemberDecorate && operands[2] == DecorationOffset) {
            memberOffsets[{operands[0], operands[1]}] = operands[3];
        }
        // A zero word count would never advance the position, so it ends the walk.
        at += count == 0 ? size : count;
    }
    std::map<std::string, Offsets> result;
    // Joins each offset with its type and member names; a name that was never recorded becomes an
    // empty string through operator[].
    for (const auto& [member, offset] : memberOffsets) {
        result[typeNames[member.first]][memberNames[member]] = offset;
    }
    return result;
}

// The vertex stage reads viewProjection and world while the pixel stage reads cameraPosition and
// fogColor, so the vertex module references both constant blocks.
constexpr const char* Reader = R"(#include "include/vantorel.hlsl"
float4 VS(float3 p : POSITION) : SV_Position { return mul(float4(p, 1), viewProjection) + world[0]; }
float4 PS() : SV_Target { return cameraPosition + fogColor; }
)";

TEST(ShaderConstants, TheBundledIncludeSeesEveryMemberWhereThePlayerWritesIt) {
    test::TempDir dir;
    // VANTOREL_SOURCE_DIR locates the bundled include. It is copied into a temporary data
    // directory under include/ so that the #include in Reader resolves through DataFiles.
    std::ifstream include(std::string(VANTOREL_SOURCE_DIR) + "/Data/include/vantorel.hlsl");
    std::ostringstream text;
    text << include.rdbuf();
    dir.write("include/vantorel.hlsl", text.str());
    dir.write("reader.hlsl", Reader);
    std::ostringstream console, diagnostics;
    DataFiles files(dir.path(), console);
    const ShaderBytecode code =
        ShaderCompiler().compileStages("reader.hlsl", StageFlags::None, files, console, diagnostics);
    // Only the vertex module is inspected.
    const auto blocks = blockOffsets(*code.vertex);

    // Expected offsets come from offsetof on the C++ structs. The HLSL names differ in places,
    // such as fogColor for fogcolor and unusedConstant for unused.
    const Offsets frame = {
        {"viewProjection", offsetof(FrameConstants, viewProjection)},
        {"cameraPosition", offsetof(FrameConstants, cameraPosition)},
        {"timeTicks", offsetof(FrameConstants, timeTicks)},
        {"sceneTime", offsetof(FrameConstants, sceneTime)},
        {"sceneLength", offsetof(FrameConstants, sceneLength)},
        {"segmentTick", offsetof(FrameConstants, segmentTick)},
        {"segmentLength", offsetof(FrameConstants, segmentLength)},
        {"segmentProgress", offsetof(FrameConstants, segmentProgress)},
        {"fadeIn", offsetof(FrameConstants, fadeIn)},
        {"fadeOut", offsetof(FrameConstants, fadeOut)},
        {"light0Dir", offsetof(FrameConstants, light0Dir)},
        {"light0Color", offsetof(FrameConstants, light0Color)},
        {"light1Dir", offsetof(FrameConstants, light1Dir)},
        {"light1Color", offsetof(FrameConstants, light1Color)},
        {"ambientColor", offsetof(FrameConstants, ambientColor)},
    };
    const Offsets object = {
        {"world", offsetof(ObjectConstants, world)},
        {"particle", offsetof(ObjectConstants, particle)},
        {"particleAspect", offsetof(ObjectConstants, particleAspect)},
        {"one", offsetof(ObjectConstants, one)},
        {"texscale", offsetof(ObjectConstants, texscale)},
        {"fogColor", offsetof(ObjectConstants, fogcolor)},
        {"gamma", offsetof(ObjectConstants, gamma)},
        {"brightness", offsetof(ObjectConstants, brightness)},
        {"saturation", offsetof(ObjectConstants, saturation)},
        {"jitter", offsetof(ObjectConstants, jitter)},
        {"blurfade", offsetof(ObjectConstants, blurfade)},
        {"reserved", offsetof(ObjectConstants, reserved)},
        {"fogdist", offsetof(ObjectConstants, fogdist)},
        {"unusedConstant", offsetof(ObjectConstants, unused)},
    };
    // Compilation messages are printed if a block is missing.
    ASSERT_TRUE(blocks.contains("FrameConstants")) << diagnostics.str();
    ASSERT_TRUE(blocks.contains("ObjectConstants")) << diagnostics.str();
    // Whole maps are compared, so an extra, missing, renamed or moved member fails the test.
    EXPECT_EQ(blocks.at("FrameConstants"), frame);
    EXPECT_EQ(blocks.at("ObjectConstants"), object);
}

} // namespace
} // namespace vantorel
