// A sphere shaped in the domain shader. texture0: surface colour (wrapped in longitude, turning
// with time at "jitter" turns per 100 ticks); "brightness" scales the lit colour; "saturation"
// adds a glowing rim of fogcolor.
#include "../include/shapes.hlsl"
#define PATCH_TESSELLATION 6
#include "../include/quad_patch.hlsl"

Texture2D surface : register(t0);

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; float3 normal : NORMAL; float2 uv : TEXCOORD1; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float2 g = gridPoint(patch, uv);
    float3 w = toWorld(spherePoint(g));
    DomainOut o;
    o.worldPos = w;
    o.normal = normalize(w - toWorld(float3(0.5, 0.5, 0.5)));
    o.uv = float2(g.x * texscale + timeTicks * jitter * 0.01, 1 - g.y);
    o.position = mul(float4(w, 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 n = normalize(i.normal);
    float3 albedo = loadBilinear(surface, i.uv, true).rgb;
    float3 colour = albedo * sceneLight(n, 0.15) * brightness;
    colour += fogColor.rgb * saturation * rim(n, i.worldPos, 3);
    return float4(colour, 1);
}
