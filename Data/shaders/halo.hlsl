// The energy ring of torus.hlsl (same attributes), pulsing with the sync track halo:pulse: the
// ring's light times 1 + halo:pulse (0 without keys: torus.hlsl's ring).
#define PS steadyPS
#include "torus.hlsl"
#undef PS

cbuffer Tracks : register(b2)
{
    float halo__pulse;
};

float4 PS(DomainOut i) : SV_Target
{
    float4 colour = steadyPS(i);
    return float4(colour.rgb * max(1 + halo__pulse, 0), colour.a);
}
