// Fireflies: each drifts on its own small loop inside the object's box, glowing on and off.
// fogcolor: their light; "jitter": flight speed; "brightness": glow strength.
#include "../include/sprites.hlsl"

SpritePoint spriteAt(float2 g, float seed)
{
    float t = sceneTime * jitter * 0.02 + seed * 50;
    float3 home = float3(g, frac(seed * 17.3));
    float3 loop = float3(sin(t * 1.3 + seed * 9), cos(t * 0.9 + seed * 5), sin(t * 0.7 + seed * 3));
    SpritePoint s;
    s.position = toWorld(saturate(home + loop * float3(0.04, 0.04, 0.25)));
    s.size = 1.5 + 2 * frac(seed * 5.3);
    float blink = saturate(sin(t * 2.1) * 2 - 0.3);
    float3 tint = lerp(fogColor.rgb, float3(0.7, 1, 0.5), frac(seed * 29.1) * 0.5);
    s.colour = float4(tint * brightness, blink * segmentFade());
    return s;
}
