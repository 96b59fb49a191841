// Particles: the grid, tessellated into points, becomes one camera-facing sprite per point in the
// geometry stage. A shader that includes this defines
//     SpritePoint spriteAt(float2 g, float seed)
// for grid coordinates g and a random seed in 0..1 (different for every point, also for the
// points that neighbouring patches share), returning the world position, size and colour.
// A sprite of size 1 at distance d from the eye is "particle" / d wide on screen (2 is the full
// width); texture0 is the sprite image (its alpha scales the colour). Draw with depthwrite = 0
// and an additive blend.
#include "vantorel.hlsl"
#ifndef PATCH_TESSELLATION
#define PATCH_TESSELLATION 3
#endif
#define PATCH_TOPOLOGY "point"
#include "quad_patch.hlsl"

Texture2D sprite : register(t0);

struct SpritePoint { float3 position; float size; float4 colour; };
struct PointOut { float4 position : SV_Position; float4 colour : COLOR0; float size : PSIZE0; };
struct SpriteOut { float4 position : SV_Position; float4 colour : COLOR0; float2 uv : TEXCOORD0; };

SpritePoint spriteAt(float2 g, float seed);

[domain("quad")]
PointOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = patchPoint(patch, uv).xy;
    SpritePoint s = spriteAt(g, hash12(patch[0].position.xy * 977 + uv * 31.7));
    PointOut o;
    o.position = mul(float4(s.position, 1), viewProjection);
    o.colour = s.colour;
    o.size = s.size;
    return o;
}

[maxvertexcount(4)]
void GS(point PointOut input[1], inout TriangleStream<SpriteOut> stream)
{
    PointOut p = input[0];
    if (p.position.w < 0.1 || p.colour.a <= 0.001) {
        return;
    }
    float2 extent = float2(particle, particleAspect) * p.size;
    const float2 corners[4] = { float2(-1, -1), float2(1, -1), float2(-1, 1), float2(1, 1) };
    [unroll]
    for (int k = 0; k < 4; ++k) {
        SpriteOut o;
        o.position = p.position + float4(corners[k] * extent, 0, 0);
        o.colour = p.colour;
        o.uv = corners[k] * 0.5 + 0.5;
        stream.Append(o);
    }
}

float4 PS(SpriteOut i) : SV_Target
{
    float4 texel = sprite.Sample(samplerClamp, i.uv);
    return float4(i.colour.rgb * texel.rgb * texel.a * i.colour.a, texel.a * i.colour.a);
}
