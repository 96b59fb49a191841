// Particles: one camera-facing square per tessellated point, rising with the scene time.
#define TESSELLATION 2
#define TOPOLOGY "point"
#include "../include/patch.hlsl"

struct PointOut { float4 position : SV_Position; float glow : GLOW; };
struct SpriteOut { float4 position : SV_Position; float2 corner : TEXCOORD0; float glow : GLOW; };

[domain("quad")]
PointOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    PointOut o;
    o.position = mul(float4(toWorld(float3(g, frac(g.x * 3.7 + g.y * 1.3 + sceneTime * 0.05))), 1), viewProjection);
    o.glow = frac(g.x * 7.1 + g.y * 5.3);
    return o;
}

[maxvertexcount(4)]
void GS(point PointOut input[1], inout TriangleStream<SpriteOut> stream)
{
    const float2 corners[4] = { float2(-1, -1), float2(1, -1), float2(-1, 1), float2(1, 1) };
    [unroll]
    for (int k = 0; k < 4; ++k) {
        SpriteOut o;
        float2 extent = float2(particle, particleAspect) * input[0].position.w;
        o.position = input[0].position + float4(corners[k] * extent, 0, 0);
        o.corner = corners[k];
        o.glow = input[0].glow;
        stream.Append(o);
    }
}

float4 PS(SpriteOut i) : SV_Target
{
    float fall = saturate(1 - dot(i.corner, i.corner));
    return float4(fogColor.rgb * fall * i.glow, fall);
}
