// Post-processing: the scene's colour pulled towards the haze colour with its depth, the more
// so as the sync track haze:thickness (keyed in tracks.txt) rises.
#define TESSELLATION 1
#define TOPOLOGY "triangle_cw"
#include "../include/patch.hlsl"

Texture2D scene : register(t0);
Texture2D depth : register(t1);
cbuffer Tracks : register(b2) { float haze__thickness; }

[domain("quad")]
float4 DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch) : SV_Position
{
    return float4(gridPoint(patch, uv) * 2 - 1, 0, 1);
}

float4 PS(float4 position : SV_Position) : SV_Target
{
    int3 texel = int3(position.xy, 0);
    float distance = 0.1 / max(1 - depth.Load(texel).r * (10000.0 / 9999.9), 1e-7);
    return float4(lerp(scene.Load(texel).rgb, fogColor.rgb, saturate(distance / 1500 * (1 + haze__thickness))), 1);
}
