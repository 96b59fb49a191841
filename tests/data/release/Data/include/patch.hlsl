// Pass-through vertex and hull stages for the grid's four-point patches. Define TESSELLATION and
// TOPOLOGY before including.
#include "constants.hlsl"

struct ControlPoint { float3 position : POSITION; };
struct PatchConstants { float edges[4] : SV_TessFactor; float inside[2] : SV_InsideTessFactor; };

ControlPoint VS(float3 position : POSITION)
{
    ControlPoint p;
    p.position = position;
    return p;
}

PatchConstants PatchFactors(InputPatch<ControlPoint, 4> patch)
{
    PatchConstants c;
    c.edges[0] = c.edges[1] = c.edges[2] = c.edges[3] = TESSELLATION;
    c.inside[0] = c.inside[1] = TESSELLATION;
    return c;
}

[domain("quad")]
[partitioning("integer")]
[outputtopology(TOPOLOGY)]
[outputcontrolpoints(4)]
[patchconstantfunc("PatchFactors")]
ControlPoint HS(InputPatch<ControlPoint, 4> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}

// Grid coordinates, 0..1 over the whole grid, at a domain location of the patch.
float2 gridPoint(const OutputPatch<ControlPoint, 4> patch, float2 uv)
{
    float3 a = lerp(patch[0].position, patch[1].position, uv.x);
    float3 b = lerp(patch[3].position, patch[2].position, uv.x);
    return lerp(a, b, uv.y).xy;
}
