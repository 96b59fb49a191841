// The Tracks block as compiled: members and offsets read from the SPIR-V (Direct3D packing),
// track names, the stages of one program, and the members a track cannot be.
#include "error.h"
#include "shaders/shader_compiler.h"
#include "shaders/tracks_block.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

// Each test gets a fresh temp folder, compiler and diagnostics stream, so sources written by one
// test never reach another.
struct TracksBlockTest : ::testing::Test {
    TempDir dir;
    ShaderCompiler compiler;
    std::ostringstream diagnostics;

    // The pixel stage of `source` (which defines PS) as SPIR-V.
    std::vector<std::uint32_t> pixelStage(const std::string& source) {
        // Every call overwrites the same block.hlsl, so within one test only the latest source is
        // compiled.
        dir.write("block.hlsl", source);
        const auto words =
            compiler.compileStage(dir.path(), "block.hlsl", gpu::ProgramStage::Pixel, diagnostics);
        // EXPECT rather than ASSERT: a failed compile is recorded with the compiler's diagnostics,
        // and an empty word list is returned so the caller goes on.
        EXPECT_TRUE(words) << diagnostics.str();
        return words.value_or(std::vector<std::uint32_t>{});
    }

    // Builds a pixel stage whose Tracks block at b2 holds `members` and whose output reads `use`.
    // `use` must touch each member so the compiler keeps it. `before` carries declarations such as
    // a struct.
    std::string errorFor(const std::string& members, const std::string& use, const std::string& before = "") {
        const auto words =
            pixelStage(before + "cbuffer Tracks : register(b2) { " + members +
                       " }\nfloat4 PS() : SV_Target { return float4(" + use + ", 0, 0, 1); }\n");
        try {
            // The path given here is the one the expected messages name.
            readTracksBlock(words, "shaders/x.hlsl");
        } catch (const Error& error) {
            return error.text();
        }
        return "no error";
    }
};

// Offsets traced by 16-byte rows: fade 0 and float3 tint 4..15 fill row 0. pan takes 16 and 20,
// and level 24. drift at 28 would end at 36, past the row, so it starts at 32. colour fills row
// 48, cam__fov sits at 64, and the size 80 ends its row.
TEST_F(TracksBlockTest, MixedMembersGetTheOffsetsOfDirect3DPacking) {
    const auto words = pixelStage(R"(
cbuffer Tracks : register(b2) { float fade; float3 tint; float2 pan; float level; float2 drift; float4 colour; float cam__fov; }
float4 PS() : SV_Target { return float4(fade + tint.x + pan.y + level, drift.x, colour.w, cam__fov); }
)");
    const std::optional<TracksBlock> block = readTracksBlock(words, "block.hlsl");
    ASSERT_TRUE(block);
    // A float3 after a float shares its row; a float2 that would cross a row starts the next one.
    const std::vector<TrackSlot> expected = {
        {"fade", 0},      {"tint.x", 4},    {"tint.y", 8},    {"tint.z", 12},  {"pan.x", 16},
        {"pan.y", 20},    {"level", 24},    {"drift.x", 32},  {"drift.y", 36}, {"colour.x", 48},
        {"colour.y", 52}, {"colour.z", 56}, {"colour.w", 60}, {"cam:fov", 64}};
    EXPECT_EQ(block->slots, expected);
    EXPECT_EQ(block->size, 80u);
}

TEST_F(TracksBlockTest, StagesWithoutTheBlockAddNothingAndStagesAgreeOnOneBlock) {
    // No Tracks block in the stage gives an empty result, not an error.
    EXPECT_FALSE(readTracksBlock(pixelStage("float4 PS() : SV_Target { return 1; }\n"), "none.hlsl"));
    // Declared but read by no code of the stage: the compiler leaves it out.
    EXPECT_FALSE(readTracksBlock(
        pixelStage("cbuffer Tracks : register(b2) { float a; }\nfloat4 PS() : SV_Target { return 1; }\n"),
        "x"));

    // b is at byte 4 in both blocks, so the merge lists it once. The merged size is 32, the larger
    // of the two.
    const TracksBlock one{{{"a", 0}, {"b", 4}}, 16};
    const TracksBlock other{{{"b", 4}, {"c", 16}}, 32};
    const TracksBlock merged = mergeTracksBlocks({one, other}, "x.hlsl");
    EXPECT_EQ(merged.slots, (std::vector<TrackSlot>{{"a", 0}, {"b", 4}, {"c", 16}}));
    EXPECT_EQ(merged.size, 32u);
    try {
        // The same member at different offsets in two stages must throw, naming both bytes.
        mergeTracksBlocks({one, TracksBlock{{{"a", 8}}, 16}}, "x.hlsl");
        ADD_FAILURE() << "merged";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(),
                  "The Tracks block differs between the stages of x.hlsl: a is at byte 0 and at byte 8");
    }
}

TEST_F(TracksBlockTest, MembersThatAreNotFloatsOrFloatVectorsAreErrorsNamingFileMemberAndType) {
    const std::string tail = " (a track is a float, float2, float3 or float4)";
    const std::string head = "Unsupported member in the Tracks block of shaders/x.hlsl: ";
    // A valid float comes first, so the error is shown to name the first bad member, not the first
    // member.
    EXPECT_EQ(errorFor("float fade; float4x3 m;", "fade + m[0].x"), head + "m is float4x3" + tail);
    EXPECT_EQ(errorFor("int count;", "count"), head + "count is int" + tail);
    EXPECT_EQ(errorFor("uint2 pair;", "pair.x"), head + "pair is uint2" + tail);
    EXPECT_EQ(errorFor("float list[3];", "list[1]"), head + "list is float[3]" + tail);
    // The cast lets the float4 constructor accept the double.
    EXPECT_EQ(errorFor("double d;", "(float)d"), head + "d is double" + tail);
    EXPECT_EQ(errorFor("Pair s;", "s.a", "struct Pair { float a; float b; };\n"),
              head + "s is struct Pair" + tail);
    // Register b2 is checked by block name: a block named Grade there is an error even though its
    // member is a plain float.
    const auto words =
        pixelStage("cbuffer Grade : register(b2) { float a; }\nfloat4 PS() : SV_Target { return a; }\n");
    try {
        readTracksBlock(words, "shaders/x.hlsl");
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_EQ(
            error.text(),
            "The constant block at register b2 in shaders/x.hlsl is Grade: b2 holds the block named Tracks");
    }
}

TEST(TrackName, DoubleUnderscoresAreColonsAndVectorsGetComponents) {
    // The second and third arguments are component and count. A count of 1 adds no component
    // suffix, and component 2 of 3 gives ".z".
    EXPECT_EQ(trackName("cam__fov", 0, 1), "cam:fov");
    EXPECT_EQ(trackName("a__b__c", 0, 1), "a:b:c");
    EXPECT_EQ(trackName("tint", 2, 3), "tint.z");
    EXPECT_EQ(trackName("grade__tint", 3, 4), "grade:tint.w");
    // A single underscore is left as it is; only pairs become colons.
    EXPECT_EQ(trackName("one_under", 0, 1), "one_under");
}

} // namespace
