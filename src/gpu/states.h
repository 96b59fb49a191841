/*
 * Plain value descriptions of rasterizer, depth, blend and sampler state and of primitive
 * topology. Each description struct gives every member a default and a defaulted three-way
 * comparison, so two descriptions compare member by member in declaration order, which lets them
 * serve as ordered cache keys.
 */
#pragma once

#include <compare>
#include <cstdint>

namespace vantorel::gpu {

// Plain state descriptions, compared by value; pipelines are cached by them.

enum class FillMode : std::uint8_t { Solid, Wireframe };
enum class CullMode : std::uint8_t { None, Back };

struct RasterizerDesc {
    FillMode fill = FillMode::Solid;
    CullMode cull = CullMode::Back;
    bool frontCounterClockwise = true;
    bool depthClip = false;
    auto operator<=>(const RasterizerDesc&) const = default;
};

enum class CompareOp : std::uint8_t { Never, Less, LessEqual, Always };

struct DepthStencilDesc {
    bool depthTest = true;
    bool depthWrite = true;
    CompareOp compare = CompareOp::Less;
    auto operator<=>(const DepthStencilDesc&) const = default;
};

enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, InvSrcAlpha };
enum class BlendOp : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendDesc {
    bool enabled = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendOp colorOp = BlendOp::Add;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    BlendOp alphaOp = BlendOp::Add;
    std::uint8_t writeMask = 0x0F;
    auto operator<=>(const BlendDesc&) const = default;
};

enum class AddressMode : std::uint8_t { Clamp, Wrap };

struct SamplerDesc {
    AddressMode address = AddressMode::Clamp;
    // A float member makes the defaulted comparison a partial ordering: a NaN anisotropy leaves
    // two descriptions unordered and unequal.
    float maxAnisotropy = 16;
    auto operator<=>(const SamplerDesc&) const = default;
};

enum class Topology : std::uint8_t { LineList = 0, TriangleList = 1, PatchList4 = 2 };

} // namespace vantorel::gpu
