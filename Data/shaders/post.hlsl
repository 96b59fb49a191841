// Full-screen pass: the scene's colour with a vignette.
#include "../include/vantorel.hlsl"

Texture2D sceneColour : register(t0);
Texture2D sceneDepth : register(t1);

struct ControlPoint { float3 position : POSITION; };
struct PatchConstants { float edges[4] : SV_TessFactor; float inside[2] : SV_InsideTessFactor; };
struct DomainOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };

ControlPoint VS(float3 position : POSITION) { ControlPoint p; p.position = position; return p; }

PatchConstants PatchFactors(InputPatch<ControlPoint, 4> patch)
{
    PatchConstants c;
    c.edges[0] = c.edges[1] = c.edges[2] = c.edges[3] = 1;
    c.inside[0] = c.inside[1] = 1;
    return c;
}

[domain("quad")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(4)]
[patchconstantfunc("PatchFactors")]
ControlPoint HS(InputPatch<ControlPoint, 4> patch, uint i : SV_OutputControlPointID) { return patch[i]; }

[domain("quad")]
DomainOut DS(PatchConstants c, float2 uv : SV_DomainLocation, const OutputPatch<ControlPoint, 4> patch)
{
    float3 a = lerp(patch[0].position, patch[1].position, uv.x);
    float3 b = lerp(patch[3].position, patch[2].position, uv.x);
    float2 p = lerp(a, b, uv.y).xy;
    DomainOut o;
    o.position = float4(p * 2 - 1, 0, 1);
    o.uv = float2(p.x, 1 - p.y);
    return o;
}

float4 PS(DomainOut i) : SV_Target
{
    float3 colour = sceneColour.SampleLevel(samplerClamp, i.uv, 0).rgb;
    float2 d = i.uv - 0.5;
    float vignette = saturate(1.2 - dot(d, d) * 1.6);
    return float4(colour * vignette, 1);
}
