// The water sheet of water.hlsl (same attributes), raised and lowered by the sync track
// river:level, in world units (0 without keys: water.hlsl's sheet, where the object stands).
#define DS stillDS
#include "water.hlsl"
#undef DS

cbuffer Tracks : register(b2)
{
    float river__level;
};

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    DomainOut o = stillDS(c, uv, patch);
    o.worldPos.z += river__level;
    o.position = mul(float4(o.worldPos, 1), viewProjection);
    return o;
}
