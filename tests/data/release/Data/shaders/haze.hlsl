// Post-processing: the scene's colour pulled towards the haze colour with its depth, the more
// so as the sync track haze:thickness (keyed in tracks.txt) rises, and the music's waveform
// ("#spectrum" row 1) drawn across the picture as a line.
#define TESSELLATION 1
#define TOPOLOGY "triangle_cw"
#include "../include/patch.hlsl"

Texture2D scene : register(t0);
Texture2D depth : register(t1);
Texture2D<float> spectrum : register(t2);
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
    float3 colour = lerp(scene.Load(texel).rgb, fogColor.rgb, saturate(distance / 1500 * (1 + haze__thickness)));
    uint width, height;
    scene.GetDimensions(width, height);
    float wave = spectrum.Load(int3(int(position.x * 512 / width), 1, 0)); // 0.5: silence
    colour += exp(-abs(position.y / height - wave) * 80) * float3(1, 0.8, 0.4);
    return float4(colour, 1);
}
