// The scenes' post-processing: depth fog, glow, blur at the segment's fades, colour grading,
// fade to black, vignette and film grain.
// texture0 = "#colorbuffer", texture1 = "#depthbuffer".
//   fogcolor, fogdist  colour of the fog and the distance at which it reaches about 63 %
//   texscale           spread of the glow, in units of 1/90 of the screen height (0: no glow)
//   blurfade           how strongly the picture blurs while the segment fades in or out
//   saturation         added saturation (0 keeps the colours, -1 is grey)
//   gamma, brightness  tone curve and gain
//   jitter             strength of the film grain
#include "../include/fullscreen.hlsl"

Texture2D sceneColour : register(t0);
Texture2D<float> sceneDepth : register(t1);

float3 bright(float3 c) { return max(c - 0.55, 0) * 1.6; }

float4 PS(ScreenOut i) : SV_Target
{
    int2 pixel = int2(i.position.xy);
    float3 colour = sceneColour.Load(int3(pixel, 0)).rgb;
    float depth = sceneDepth.Load(int3(pixel, 0));
    float fade = segmentFade();

    if (depth < 1) {
        float d = viewDistance(depth) / fogdist;
        colour = lerp(colour, fogColor.rgb, 1 - exp(-d * d));
    }

    // Two rings of taps serve both the glow and the blur of the fades.
    uint width, height;
    sceneColour.GetDimensions(width, height);
    int2 size = int2(width, height);
    float blur = blurfade * (1 - fade);
    float spread = (4 * texscale + 14 * blur) * height / 360.0; // the same share of the screen at any size
    float turn = hash12(float2(pixel)) * (TAU / 8); // a different rotation per pixel: grain, not ghosts
    float3 glow = 0;
    float3 blurred = 0;
    [unroll]
    for (int k = 0; k < 8; ++k) {
        float a = k * (TAU / 8) + turn;
        float2 o = float2(cos(a), sin(a)) * spread;
        float3 nearTap = sceneColour.Load(int3(clamp(pixel + int2(o), 0, size - 1), 0)).rgb;
        float3 farTap = sceneColour.Load(int3(clamp(pixel + int2(o * 2.5), 0, size - 1), 0)).rgb;
        glow += bright(nearTap) + bright(farTap) * 0.6;
        blurred += nearTap + farTap;
    }
    colour = lerp(colour, blurred / 16, saturate(blur * 2));
    colour += glow * (texscale > 0 ? 0.09 : 0);

    float grey = dot(colour, float3(0.2126, 0.7152, 0.0722));
    colour = max(lerp(grey, colour, 1 + saturation), 0);
    colour = pow(colour, 1 / max(gamma, 0.01)) * brightness * fade;

    float2 c = i.uv - 0.5;
    colour *= saturate(1.15 - dot(c, c) * 1.3);
    colour += jitter * (hash12(float2(pixel) + frac(timeTicks * 0.37) * 311) - 0.5);
    return float4(colour, 1);
}
