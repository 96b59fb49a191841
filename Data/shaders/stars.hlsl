// Stars on a half dome around the object's centre (the dome's radius is half the object's width);
// they twinkle at "jitter" and drift slowly about the vertical axis.
#include "../include/sprites.hlsl"

SpritePoint spriteAt(float2 g, float seed)
{
    float a = frac(seed * 13.37 + g.x) * TAU + sceneTime * 0.0008;
    float z = pow(frac(seed * 7.13 + g.y), 1.5);
    float r = sqrt(1 - z * z);
    SpritePoint s;
    s.position = toWorld(0.5 + 0.5 * float3(r * cos(a), r * sin(a), z));
    float magnitude = pow(frac(seed * 91.7), 6);
    // Same size on screen at any distance.
    s.size = (0.6 + 2.5 * magnitude) * distance(s.position, cameraPosition.xyz);
    float twinkle = 0.75 + 0.25 * sin(timeTicks * jitter + seed * 40);
    float3 tint = lerp(float3(0.7, 0.8, 1), float3(1, 0.85, 0.7), frac(seed * 3.1));
    s.colour = float4(tint * (0.3 + 1.2 * magnitude) * twinkle * brightness, segmentFade());
    return s;
}
