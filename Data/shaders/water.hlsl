// A flat, slightly rippled water sheet; use blend = "normal" and depthwrite = 0 so the river bed
// shows through. fogcolor: the water's tint; "saturation": its opacity; reflects light0.
#include "../include/vantorel.hlsl"
#define PATCH_TESSELLATION 2
#include "../include/quad_patch.hlsl"

struct DomainOut { float4 position : SV_Position; float3 worldPos : TEXCOORD0; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float3 w = toWorld(float3(patchPoint(patch, uv).xy, 0.5));
    DomainOut o;
    o.worldPos = w;
    o.position = mul(float4(w, 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float2 p = i.worldPos.xy * 0.02;
    float t = timeTicks * 0.05;
    float3 n = normalize(float3(0.06 * sin(p.x * 3 + t) + 0.04 * sin(p.y * 5.1 - t * 1.3),
                                0.06 * cos(p.y * 3.7 + t * 0.8) + 0.04 * cos(p.x * 4.3 + t), 1));
    float3 v = normalize(cameraPosition.xyz - i.worldPos);
    float3 r = reflect(-v, n);
    float glint = pow(saturate(dot(r, normalize(light0Dir.xyz))), 60);
    float fresnel = 0.2 + 0.8 * pow(1 - saturate(v.z), 4);
    float3 colour = fogColor.rgb * (ambientColor.rgb + 0.5 * light0Color.rgb) + light0Color.rgb * glint * 2;
    return float4(colour, saturate(saturation * fresnel + glint));
}
