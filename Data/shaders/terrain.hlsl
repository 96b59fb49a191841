// Terrain displaced in the domain shader from a height map.
// texture0: heights (grey), texture1: rock detail (grey, wrapped "texscale" times across),
// texture2: colour ramp by height (a row, left = low). "brightness" scales the lit colour.
#include "../include/vantorel.hlsl"
#define PATCH_TESSELLATION 6
#include "../include/quad_patch.hlsl"

Texture2D heights : register(t0);
Texture2D detail : register(t1);
Texture2D ramp : register(t2);

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; float3 normal : NORMAL; float3 g : TEXCOORD1; };

float3 terrainPoint(float2 g)
{
    return float3(g, loadBilinear(heights, g, false).r);
}

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float e = 1.0 / 128;
    float3 p = terrainPoint(g);
    float3 du = toWorld(terrainPoint(g + float2(e, 0))) - toWorld(terrainPoint(g - float2(e, 0)));
    float3 dv = toWorld(terrainPoint(g + float2(0, e))) - toWorld(terrainPoint(g - float2(0, e)));
    float3 w = toWorld(p);
    DomainOut o;
    o.worldPos = w;
    o.normal = normalize(cross(du, dv));
    o.g = p;
    o.position = mul(float4(w, 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 n = normalize(i.normal);
    float rock = loadBilinear(detail, i.g.xy * texscale, true).r;
    float slope = 1 - saturate(n.z);
    float h = saturate(i.g.z + (rock - 0.5) * 0.12 + slope * 0.35);
    float3 albedo = loadBilinear(ramp, float2(h, 0.5), false).rgb;
    albedo *= 0.7 + 0.3 * rock;
    return float4(albedo * sceneLight(n, 0.1) * brightness, 1);
}
