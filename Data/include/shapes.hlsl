// Parametric surfaces over the grid, in unit-cube coordinates (the world matrix places the cube).
// Each maps grid coordinates g (0..1 in x and y) so that the grid's front (+Z) side faces outward.
#ifndef SHAPES_HLSL
#define SHAPES_HLSL
#include "vantorel.hlsl"

float3 spherePoint(float2 g)
{
    float theta = g.x * TAU;
    float phi = g.y * PI;
    return 0.5 + 0.5 * float3(sin(phi) * cos(theta), sin(phi) * sin(theta), -cos(phi));
}

// A ring whose cross-section stays round however the object is scaled: the tube radius is half
// the object's height ("scale" z), the outer radius half its width.
float3 torusPoint(float2 g)
{
    float r = 0.5 * length(world[2].xyz) / length(world[0].xyz);
    float theta = g.x * TAU;
    float phi = g.y * TAU;
    float ring = 0.5 - r + r * cos(phi);
    return float3(0.5 + ring * cos(theta), 0.5 + ring * sin(theta), 0.5 + 0.5 * sin(phi));
}

// A trefoil knot, scaled into the cube.
float3 knotCurve(float t)
{
    return float3(sin(t) + 2 * sin(2 * t), cos(t) - 2 * cos(2 * t), -sin(3 * t)) / 6.4;
}

// A tube of the given radius (unit-cube units) around the knot.
float3 tubePoint(float2 g, float radius)
{
    float t = g.x * TAU;
    float phi = g.y * TAU;
    float3 c = knotCurve(t);
    float3 tangent = normalize(knotCurve(t + 0.001) - knotCurve(t - 0.001));
    float3 n = normalize(cross(tangent, float3(0, 0, 1)));
    float3 b = cross(tangent, n);
    return 0.5 + c + radius * (n * cos(phi) - b * sin(phi));
}

#endif
