// A disc of light made of the music's spectrum: bars run outwards from an inner ring, one per
// band (43 Hz at the ring's right and left ends, rising to 6.5 kHz on both sides of the far end),
// each as long as its band is loud, and the whole disc flares on each kick. Draw it flat (scale z
// small), additively, without depth writes.
//   texture0 = "#spectrum", texture1 = "#fft", texture2 = "#fftsmoothed"
//   fogcolor    colour of the bars (the inner ring takes a warmer tint)
//   brightness  strength
//   texscale    bars on each half of the disc
#include "../include/vantorel.hlsl"
#include "../include/music.hlsl"
#define PATCH_TESSELLATION 1
#include "../include/quad_patch.hlsl"

Texture2D<float> spectrum : register(t0);
Texture2D<float> fft : register(t1);
Texture2D<float> fftSmoothed : register(t2);

struct DomainOut { float4 position : SV_Position; float2 g : TEXCOORD0; };

static const float Inner = 0.32; // of the disc's radius
static const float Reach = 0.62;

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = patchPoint(patch, uv).xy;
    DomainOut o;
    o.g = g;
    o.position = mul(float4(toWorld(float3(g, 0.5)), 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float2 p = i.g * 2 - 1;
    float r = length(p);
    float side = abs(atan2(p.y, p.x)) / PI; // 0 .. 1, the same on both halves
    float bars = max(texscale, 4);
    float place = side * bars;
    float bar = floor(place);
    float across = abs(frac(place) - 0.5) * 2; // 0 in the bar's middle, 1 at its edges
    float level = spectrumAt(spectrum, 2 * pow(150, bar / (bars - 1)));
    float kick = saturate((bandOnset(fft, fftSmoothed, 1, 7) - 0.012) * 28);
    float bass = smoothstep(0.03, 0.12, bandLevel(fftSmoothed, 1, 7));

    float outer = Inner + Reach * level * (0.85 + 0.15 * kick);
    float along = saturate((r - Inner) / max(outer - Inner, 0.001));
    float inBar = step(Inner, r) * step(r, outer) * smoothstep(0.8, 0.55, across);
    float3 barColour = fogColor.rgb * (1.2 - along) * (0.6 + 0.8 * kick);
    float ring = exp(-abs(r - Inner) * 60) * (0.25 + 1.2 * bass + 1.5 * kick);
    float halo = exp(-max(r - Inner, 0) * 7) * step(Inner, r) * 0.2 * (bass + kick);
    float3 colour = inBar * barColour + (ring + halo) * lerp(fogColor.rgb, float3(1, 0.55, 0.3), 0.5);
    return float4(colour * brightness * segmentFade() * saturate(1.4 - r), 1);
}
