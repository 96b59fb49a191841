// The grid's four-point patches: a pass-through vertex and hull stage with uniform tessellation
// and the point of a patch at a domain location. A shader that includes this defines its own DS
// and PS; before the include it may define PATCH_TESSELLATION (the factor, default 8) and
// PATCH_TOPOLOGY ("triangle_cw", the default, faces the camera when the patch is seen from +Z
// after the world matrix; "triangle_ccw" faces the other way; "point" gives one point per vertex
// of the tessellated patch, for a geometry stage that builds sprites).
#ifndef PATCH_TESSELLATION
#define PATCH_TESSELLATION 8
#endif
#ifndef PATCH_TOPOLOGY
#define PATCH_TOPOLOGY "triangle_cw"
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
[outputtopology(PATCH_TOPOLOGY)]
[outputcontrolpoints(4)]
[patchconstantfunc("PatchFactors")]
ControlPoint HS(InputPatch<ControlPoint, 4> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}

// Grid coordinates (x, y in 0..1 over the whole grid) at a domain location of the patch.
float3 patchPoint(const OutputPatch<ControlPoint, 4> patch, float2 uv)
{
    float3 a = lerp(patch[0].position, patch[1].position, uv.x);
    float3 b = lerp(patch[3].position, patch[2].position, uv.x);
    return lerp(a, b, uv.y);
}

// The grid's cell size (the z of every grid vertex): 1/64 at lod 0 up to 1/9 at lod 6.
float patchCellSize(const OutputPatch<ControlPoint, 4> patch) { return patch[0].position.z; }

// patchPoint's x and y snapped to the tessellation lattice, so that the points two neighbouring
// patches share on their common edge are bit for bit the same and displaced surfaces stay closed.
float2 gridPoint(const OutputPatch<ControlPoint, 4> patch, float2 uv)
{
    float steps = PATCH_TESSELLATION / patchCellSize(patch);
    return round(patchPoint(patch, uv).xy * steps) / steps;
}
