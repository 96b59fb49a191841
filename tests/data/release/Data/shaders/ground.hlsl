// Rolling ground, textured and lit by its height; the waves move with the scene time.
#define TESSELLATION 6
#define TOPOLOGY "triangle_cw"
#include "../include/patch.hlsl"

Texture2D checker : register(t0);

struct GroundOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float height : HEIGHT; };
struct GroundIn { float4 position : SV_Position; float height : HEIGHT; float2 uv : TEXCOORD0; };

[domain("quad")]
GroundOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float h = 0.5 + 0.5 * sin(g.x * 12 + sceneTime * 0.7) * cos(g.y * 9);
    GroundOut o;
    o.position = mul(float4(toWorld(float3(g, h)), 1), viewProjection);
    o.uv = g * texscale;
    o.height = h;
    return o;
}

float4 PS(GroundIn i) : SV_Target
{
    return checker.Sample(samplerWrap, i.uv) * fogColor * (0.3 + 0.7 * i.height);
}
