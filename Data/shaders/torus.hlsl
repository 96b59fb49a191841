// A torus shaped in the domain shader: an energy ring whose bands run around it. fogcolor is the
// glow colour, "brightness" its strength, "jitter" the speed of the bands, "blurfade" the ticks
// over which the glow comes up at the start of a segment (0: at once); lit by the scene.
#include "../include/shapes.hlsl"
#define PATCH_TESSELLATION 6
#include "../include/quad_patch.hlsl"

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; float3 normal : NORMAL; float2 g : TEXCOORD1; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float e = 0.002;
    float3 w = toWorld(torusPoint(g));
    float3 du = toWorld(torusPoint(g + float2(e, 0))) - toWorld(torusPoint(g - float2(e, 0)));
    float3 dv = toWorld(torusPoint(g + float2(0, e))) - toWorld(torusPoint(g - float2(0, e)));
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
    float bands = pow(0.5 + 0.5 * sin(i.g.x * TAU * 12 - timeTicks * jitter), 6);
    float3 base = float3(0.08, 0.09, 0.12) * sceneLight(n, 0.3);
    float ignite = blurfade > 0 ? smoothstep(0, blurfade, segmentTick) : 1;
    float3 glow = fogColor.rgb * brightness * ignite * (0.25 + bands + rim(n, i.worldPos, 2));
    return float4(base + glow, 1);
}
