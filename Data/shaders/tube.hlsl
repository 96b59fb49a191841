// A tube around a trefoil knot, shaped in the domain shader. Pulses of fogcolor travel along it
// ("jitter": speed); "brightness": pulse strength; texture0 (grey): surface grain, wrapped
// "texscale" times around. With texture1 = "#fft" and texture2 = "#fftsmoothed" it plays along:
// the tube swells and flashes on each kick and its light grows with the bass.
#include "../include/shapes.hlsl"
#include "../include/music.hlsl"
#define PATCH_TESSELLATION 6
#include "../include/quad_patch.hlsl"

Texture2D grain : register(t0);
Texture2D<float> fft : register(t1);
Texture2D<float> fftSmoothed : register(t2);

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; float3 normal : NORMAL; float2 g : TEXCOORD1; };

static const float Radius = 0.045;

// 21 .. 150 Hz: the kick drum and the bass.
float kick() { return saturate((bandOnset(fft, fftSmoothed, 1, 7) - 0.012) * 28); }
float bass() { return smoothstep(0.03, 0.12, bandLevel(fftSmoothed, 1, 7)); }

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float e = 0.001;
    float radius = Radius * (1 + 0.35 * kick());
    float3 w = toWorld(tubePoint(g, radius));
    float3 du = toWorld(tubePoint(g + float2(e, 0), radius)) - toWorld(tubePoint(g - float2(e, 0), radius));
    float3 dv = toWorld(tubePoint(g + float2(0, e), radius)) - toWorld(tubePoint(g - float2(0, e), radius));
    DomainOut o;
    o.worldPos = w;
    o.normal = normalize(cross(du, dv));
    o.g = g;
    o.position = mul(float4(w, 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 n = normalize(i.normal);
    float grainValue = loadBilinear(grain, i.g * float2(8, 1) * texscale, true).r;
    float3 metal = lerp(float3(0.10, 0.11, 0.14), float3(0.32, 0.30, 0.34), grainValue);
    float3 colour = metal * sceneLight(n, 0.2);
    float pulse = pow(0.5 + 0.5 * sin(i.g.x * TAU * 6 - timeTicks * jitter), 12);
    float seam = pow(0.5 + 0.5 * cos(i.g.y * TAU * 3), 40);
    float beat = kick();
    float glow = 0.6 + 0.9 * bass();
    colour += fogColor.rgb * brightness * (pulse * 1.5 * glow + seam * 0.6 * glow + 0.4 * rim(n, i.worldPos, 3));
    colour += fogColor.rgb * beat * (0.25 + 0.8 * rim(n, i.worldPos, 2));
    return float4(colour, 1);
}
