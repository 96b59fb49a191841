// Shader stages linked by semantic, and the vertex input the one input layout provides,
// checked by rendering.
#include "frame_render_support.h"

using namespace vantorel;
using namespace vantorel::test;

namespace {

// Vertex, hull and domain stages whose structs list COLOR0 and TEXCOORD0 in different orders;
// every value starts in the vertex stage. `domainOutput` names the domain stage's struct.
const std::string ReorderedStages = R"(
cbuffer Object : register(b1) { float4x4 world; };
struct VSOut { float3 p : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
VSOut VS(float3 p : POSITION) {
    VSOut o;
    o.p = p;
    o.colour = float4(0.2, 0.4, 0.6, 1);
    o.uv = float2(0.8, 0);
    return o;
}
struct HSOut { float2 uv : TEXCOORD0; float3 p : POSITION; float4 colour : COLOR0; };
struct PC { float e[4] : SV_TessFactor; float i[2] : SV_InsideTessFactor; };
PC Factors(InputPatch<VSOut, 4> patch) { PC c; c.e[0] = c.e[1] = c.e[2] = c.e[3] = 1; c.i[0] = c.i[1] = 1; return c; }
[domain("quad")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(4)]
[patchconstantfunc("Factors")]
HSOut HS(InputPatch<VSOut, 4> patch, uint i : SV_OutputControlPointID) {
    HSOut o;
    o.colour = patch[i].colour;
    o.p = patch[i].p;
    o.uv = patch[i].uv;
    return o;
}
struct DSOut { float4 colour : COLOR0; float2 uv : TEXCOORD0; float4 pos : SV_Position; };
[domain("quad")]
DSOut DS(PC c, float2 d : SV_DomainLocation, const OutputPatch<HSOut, 4> patch) {
    DSOut o;
    const float3 p = lerp(lerp(patch[0].p, patch[1].p, d.x), lerp(patch[3].p, patch[2].p, d.x), d.y);
    o.pos = float4(mul(float4(p.xy, 0.5, 1), world).xy, 0.5, 1);
    o.colour = patch[1].colour;
    o.uv = patch[2].uv;
    return o;
}
)";

// The pixel stage reads the domain stage's struct in the opposite order.
const std::string DomainToPixel = ReorderedStages + R"(
struct PSIn { float2 uv : TEXCOORD0; float4 colour : COLOR0; float4 pos : SV_Position; };
float4 PS(PSIn i) : SV_Target { return float4(i.colour.rgb, i.uv.x); }
)";

// A geometry stage between them with its own orders, adding TEXCOORD1.
const std::string ThroughGeometry = ReorderedStages + R"(
struct GSIn { float2 uv : TEXCOORD0; float4 pos : SV_Position; float4 colour : COLOR0; };
struct GSOut { float4 extra : TEXCOORD1; float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
[maxvertexcount(3)]
void GS(triangle GSIn input[3], inout TriangleStream<GSOut> stream) {
    for (int k = 0; k < 3; ++k) {
        GSOut o;
        o.pos = input[k].pos;
        o.colour = input[k].colour;
        o.uv = input[k].uv;
        o.extra = float4(0.2, 0.2, 0.2, 0);
        stream.Append(o);
    }
}
struct PSIn { float4 colour : COLOR0; float4 extra : TEXCOORD1; float2 uv : TEXCOORD0; float4 pos : SV_Position; };
float4 PS(PSIn i) : SV_Target { return float4(i.colour.rgb, i.uv.x) + i.extra; }
)";

// A grid patch program whose vertex stage takes `inputs` and uses `position` as the point.
std::string vertexInputShader(const std::string& inputs, const std::string& position) {
    return R"(
cbuffer Object : register(b1) { float4x4 world; };
struct CP { float4 p : POSITION; };
struct PC { float e[4] : SV_TessFactor; float i[2] : SV_InsideTessFactor; };
CP VS()" + inputs +
           R"() { CP c; c.p = )" + position + R"(; return c; }
PC Factors(InputPatch<CP, 4> patch) { PC c; c.e[0] = c.e[1] = c.e[2] = c.e[3] = 1; c.i[0] = c.i[1] = 1; return c; }
[domain("quad")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(4)]
[patchconstantfunc("Factors")]
CP HS(InputPatch<CP, 4> patch, uint i : SV_OutputControlPointID) { return patch[i]; }
struct DO { float4 pos : SV_Position; float w : TEXCOORD0; };
[domain("quad")]
DO DS(PC c, float2 d : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    const float4 p = lerp(lerp(patch[0].p, patch[1].p, d.x), lerp(patch[3].p, patch[2].p, d.x), d.y);
    o.pos = float4(mul(float4(p.xy, 0.5, 1), world).xy, 0.5, 1);
    o.w = p.w;
    return o;
}
float4 PS(DO i) : SV_Target { return float4(i.w, 0, 1, 1); }
)";
}

struct FrameLinkageTest : FrameRenderFixture {};

} // namespace

// Left half without, right half with a geometry stage ("particle" above 0.001 adds it).
TEST_F(FrameLinkageTest, StagesLinkBySemanticWhateverTheOrderOfTheirStructs) {
    dir.write("reordered.hlsl", DomainToPixel);
    dir.write("reordered_gs.hlsl", ThroughGeometry);
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "reordered.hlsl" lod = 6 scale = "1 2 1" pos = "-0.5 0 0" }
        Mesh { shader = "reordered_gs.hlsl" lod = 6 scale = "1 2 1" pos = "0.5 0 0" particle = 1 }
        Segment { length = 10 })");
    ASSERT_TRUE(programs->programs().at("reordered_gs.hlsl").hasGeometry);
    const auto rgba = render(s);
    for (int y : {8, 32, 56}) {
        EXPECT_TRUE(near(pixel(rgba, 16, y), {51, 102, 153, 204})) << "row " << y;
        EXPECT_TRUE(near(pixel(rgba, 48, y), {102, 153, 204, 204})) << "row " << y;
    }
}

// The one input layout element is POSITION as three floats; like Direct3D, a shader reading it
// as float4 gets w = 1, and system values need no layout element.
TEST_F(FrameLinkageTest, PositionReadAsFloat4GetsWOne) {
    dir.write("position4.hlsl",
              vertexInputShader("float4 p : POSITION, uint id : SV_VertexID", "p + 0 * id"));
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "position4.hlsl" lod = 6 scale = "2 2 1" }
        Segment { length = 10 })");
    EXPECT_TRUE(near(pixel(render(s), 32, 32), {255, 0, 255, 255}));
}

// A vertex stage reading anything the layout does not provide cannot get an input layout.
TEST_F(FrameLinkageTest, VertexInputsBeyondPositionFailTheProgram) {
    dir.write("texcoord.hlsl",
              vertexInputShader("float3 p : POSITION, float2 t : TEXCOORD0", "float4(p + float3(t, 0), 1)"));
    dir.write("normal.hlsl", vertexInputShader("float3 n : NORMAL", "float4(n, 1)"));
    EXPECT_EQ(sceneError("Mesh { shader = \"texcoord.hlsl\" }"),
              "Cannot create input layout in texcoord.hlsl");
    EXPECT_EQ(sceneError("Mesh { shader = \"normal.hlsl\" }"), "Cannot create input layout in normal.hlsl");
    // Nothing is cached under a name whose program failed.
    EXPECT_FALSE(programs->programs().contains("texcoord.hlsl"));
    EXPECT_FALSE(programs->programs().contains("normal.hlsl"));
}
