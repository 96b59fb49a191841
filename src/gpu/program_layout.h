#pragma once

// The contract between compiled shader programs and the device: the stages a program holds, in
// order, with their HLSL entry points, and where each register lands in the one descriptor set.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantorel::gpu {

// The stages of a program, in the order programs hold, compile and register them.
enum class ProgramStage { Vertex, Pixel, Hull, Domain, Geometry };
inline constexpr std::size_t ProgramStageCount = 5;

constexpr std::size_t stageIndex(ProgramStage stage) { return static_cast<std::size_t>(stage); }

// Entry point of each stage in an HLSL file, indexed by stageIndex.
inline constexpr std::array<const char*, ProgramStageCount> StageEntryPoints = {"VS", "PS", "HS", "DS", "GS"};

// Register slots per kind, and the binding of slot 0 of each kind: b<n> -> n, t<n> -> 16 + n,
// s<n> -> 32 + n. b0 holds the frame's constants, b1 the object's, b2 a program's Tracks block.
inline constexpr int ConstantSlots = 3;
inline constexpr int TracksSlot = 2;
inline constexpr int TextureSlots = 16;
inline constexpr int SamplerSlots = 2;
inline constexpr std::uint32_t ConstantBindingBase = 0;
inline constexpr std::uint32_t TextureBindingBase = 16;
inline constexpr std::uint32_t SamplerBindingBase = 32;

static_assert(ConstantBindingBase + ConstantSlots <= TextureBindingBase);
static_assert(TextureBindingBase + TextureSlots <= SamplerBindingBase);

} // namespace vantorel::gpu
