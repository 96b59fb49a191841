// Full-screen pass: the scene's colour with a vignette.
#include "../include/vantorel.hlsl"
#define PATCH_TESSELLATION 1
#include "../include/quad_patch.hlsl"

Texture2D sceneColour : register(t0);
Texture2D sceneDepth : register(t1);

struct DomainOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 p = patchPoint(patch, uv).xy;
    DomainOut o;
    o.position = float4(p * 2 - 1, 0, 1);
    o.uv = float2(p.x, 1 - p.y);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 colour = sceneColour.SampleLevel(samplerClamp, i.uv, 0).rgb;
    float2 d = i.uv - 0.5;
    float vignette = saturate(1.2 - dot(d, d) * 1.6);
    return float4(colour * vignette, 1);
}
