// The grid's four-point patches: a pass-through vertex and hull stage with uniform tessellation
// and the point of a patch at a domain location. A shader that includes this defines its own DS
// and PS, and PATCH_TESSELLATION before the include to change the factor.
#ifndef PATCH_TESSELLATION
#define PATCH_TESSELLATION 8
#endif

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
    c.edges[0] = c.edges[1] = c.edges[2] = c.edges[3] = PATCH_TESSELLATION;
    c.inside[0] = c.inside[1] = PATCH_TESSELLATION;
    return c;
}

[domain("quad")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(4)]
[patchconstantfunc("PatchFactors")]
ControlPoint HS(InputPatch<ControlPoint, 4> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}

float3 patchPoint(const OutputPatch<ControlPoint, 4> patch, float2 uv)
{
    float3 a = lerp(patch[0].position, patch[1].position, uv.x);
    float3 b = lerp(patch[3].position, patch[2].position, uv.x);
    return lerp(a, b, uv.y);
}
