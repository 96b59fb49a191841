// A rolling landscape displaced in the domain shader.
#include "../include/vantorel.hlsl"
#define PATCH_TESSELLATION 8
#include "../include/quad_patch.hlsl"

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; float3 normal : NORMAL; };

float height(float2 uv)
{
    float t = timeTicks * 0.02;
    return 0.08 * sin(uv.x * 12 + t) * cos(uv.y * 9 - t * 0.7) + 0.04 * sin(uv.x * 31 + uv.y * 17);
}

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float3 p = patchPoint(patch, uv);
    float e = 0.002;
    float h = height(p.xy);
    float3 n = normalize(float3(height(p.xy - float2(e, 0)) - height(p.xy + float2(e, 0)),
                                height(p.xy - float2(0, e)) - height(p.xy + float2(0, e)), 2 * e));
    float4 w = mul(float4(p.xy, 0.5 + h, 1), world);
    DomainOut o;
    o.worldPos = w.xyz;
    o.normal = normalize(mul(float4(n, 0), world).xyz);
    o.position = mul(w, viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 n = normalize(i.normal);
    float3 lit = ambientColor.rgb + light0Color.rgb * saturate(dot(n, normalize(light0Dir.xyz)))
               + light1Color.rgb * saturate(dot(n, normalize(light1Dir.xyz)));
    float3 base = lerp(float3(0.15, 0.35, 0.2), float3(0.8, 0.75, 0.6), saturate(i.worldPos.z / 60 + 0.5));
    float fog = saturate(length(i.worldPos - cameraPosition.xyz) / fogdist);
    float3 colour = lerp(base * lit, fogColor.rgb, fog);
    return float4(colour * segmentFade(), 1);
}
