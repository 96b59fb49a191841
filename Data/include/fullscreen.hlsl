// A post-processing object's geometry: one quad over the whole screen (draw it with lod = 6; the
// grid's patches tile the screen). The pixel stage receives the screen position in pixels
// (SV_Position) and uv, 0..1 from the top left.
#include "vantorel.hlsl"
#define PATCH_TESSELLATION 1
#include "quad_patch.hlsl"

struct ScreenOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };

[domain("quad")]
ScreenOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 p = patchPoint(patch, uv).xy;
    ScreenOut o;
    o.position = float4(p * 2 - 1, 0, 1);
    o.uv = float2(p.x, 1 - p.y);
    return o;
}
