// Bound boxes.
#include "include/constants.hlsl"

float4 VS(float3 position : POSITION) : SV_Position
{
    return mul(mul(float4(position, 1), world), viewProjection);
}

float4 PS() : SV_Target { return float4(1, 1, 0, 1); }
