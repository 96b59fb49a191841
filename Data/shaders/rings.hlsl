// Planetary rings: a flat annulus shaped in the domain shader (grid x runs around, grid y
// outwards from "inner" to the rim). texture0: colour and opacity by radius (a row, left =
// inside); draw with blend = "normal", depthwrite = 0 and doubleface = 1. Lit from light0, with
// the planet's shadow on the far side (the planet's radius relative to the rings is "jitter").
#include "../include/vantorel.hlsl"
#define PATCH_TESSELLATION 4
#include "../include/quad_patch.hlsl"

Texture2D bands : register(t0);

static const float Inner = 0.55;

struct DomainOut { float4 position : SV_Position; float3 local : TEXCOORD0; float radius : TEXCOORD1; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float a = g.x * TAU;
    float r = lerp(Inner, 1, g.y);
    float3 local = float3(cos(a), sin(a), 0) * r;
    DomainOut o;
    o.local = local;
    o.radius = g.y;
    o.position = mul(float4(toWorld(0.5 + 0.5 * local), 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float4 band = loadBilinear(bands, float2(i.radius, 0.5), false);
    // The planet's shadow: points whose line towards light0 passes through the planet.
    float3 l = normalize(mul(world, float4(light0Dir.xyz, 0)).xyz);
    float along = dot(i.local, l);
    float across = length(i.local - along * l);
    float shadow = along < 0 ? smoothstep(jitter * 0.9, jitter * 1.05, across) : 1;
    float3 colour = band.rgb * (ambientColor.rgb + light0Color.rgb * (0.35 + 0.65 * shadow)) * brightness;
    return float4(colour, band.a * segmentFade());
}
