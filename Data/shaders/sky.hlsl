// The sky: a sphere around the camera, seen from inside (draw it first with depthwrite = 0 and
// doubleface = 1). texture0: gradient from the zenith (top row) to the horizon (bottom row);
// a glow around the direction of light0 in fogcolor, "brightness" strong.
#include "../include/shapes.hlsl"
#define PATCH_TESSELLATION 4
#include "../include/quad_patch.hlsl"

Texture2D gradient : register(t0);

struct DomainOut { float4 position : SV_Position; float3 direction : TEXCOORD0; };

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float3 s = spherePoint(gridPoint(patch, uv));
    float3 w = toWorld(s);
    DomainOut o;
    o.direction = s - 0.5;
    o.position = mul(float4(w, 1), viewProjection);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 d = normalize(i.direction);
    float3 colour = loadBilinear(gradient, float2(0.5, 1 - saturate(d.z * 1.6)), false).rgb;
    colour *= 1 - 0.85 * smoothstep(0, 0.3, -d.z); // below the horizon the sky darkens
    float sun = saturate(dot(d, normalize(light0Dir.xyz)));
    colour += fogColor.rgb * brightness * (pow(sun, 8) * 0.35 + pow(sun, 400) * 3);
    return float4(colour, 1);
}
