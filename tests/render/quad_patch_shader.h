#pragma once

// HLSL shared by the tests that draw the grid: pass-through vertex and hull stages.
#include <string>

namespace vantorel::test {

// Vertex and hull stages passing the grid's quad patches on, one quad per patch, with the
// given output topology ("triangle_cw" faces the viewer, "triangle_ccw" faces away).
inline std::string quadPatchStages(const std::string& topology) {
    return R"(
cbuffer Frame : register(b0) { float4x4 viewProjection; };
cbuffer Object : register(b1) { float4x4 world; float4 particle; float4 fogColor; float4 gamma; };
struct CP { float3 p : POSITION; };
struct PC { float e[4] : SV_TessFactor; float i[2] : SV_InsideTessFactor; };
CP VS(float3 p : POSITION) { CP c; c.p = p; return c; }
PC Factors(InputPatch<CP, 4> patch) { PC c; c.e[0] = c.e[1] = c.e[2] = c.e[3] = 1; c.i[0] = c.i[1] = 1; return c; }
[domain("quad")] [partitioning("integer")] [outputtopology(")" +
           topology + R"(")] [outputcontrolpoints(4)]
[patchconstantfunc("Factors")]
CP HS(InputPatch<CP, 4> patch, uint i : SV_OutputControlPointID) { return patch[i]; }
float3 corner(const OutputPatch<CP, 4> patch, float2 uv) {
    return lerp(lerp(patch[0].p, patch[1].p, uv.x), lerp(patch[3].p, patch[2].p, uv.x), uv.y);
}
// The world matrix read as clip space: "scale" and "pos" place the unit square on screen.
float4 clipPosition(float2 xy) { return float4(mul(float4(xy, 0.5, 1), world).xy, 0.5, 1); }
)";
}

} // namespace vantorel::test
