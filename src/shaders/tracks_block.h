#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

// One float of a program's Tracks block: the track it shows and its byte offset in the block.
struct TrackSlot {
    std::string track;
    std::uint32_t offset = 0;
    bool operator==(const TrackSlot&) const = default;
};

// The constant block `Tracks` at register b2 as a program compiled it: a slot per float, in
// offset order, and its size rounded up to whole 16-byte rows. Empty for a program without it.
struct TracksBlock {
    std::vector<TrackSlot> slots;
    std::uint32_t size = 0;
    bool empty() const { return slots.empty(); }
    bool operator==(const TracksBlock&) const = default;
};

// The track a block member's component shows: a double underscore in the member's name stands
// for ':' (`cam__fov` is `cam:fov`); vectors add ".x", ".y", ".z", ".w" (componentCount > 1).
std::string trackName(const std::string& member, std::uint32_t component, std::uint32_t componentCount);

// The Tracks block one stage's SPIR-V reads at register b2; none when the stage reads none.
// Members are float, float2, float3 or float4; any other type, or a block at b2 with another
// name, throws Error naming `file`, the member and its type.
std::optional<TracksBlock> readTracksBlock(std::span<const std::uint32_t> words, const std::string& file);

// The block of a whole program from the blocks of its stages (a stage that does not read the
// block has none). Throws Error naming `file` when two stages place one track differently.
TracksBlock mergeTracksBlocks(const std::vector<TracksBlock>& stages, const std::string& file);

// The block of a program from the SPIR-V of each of its stages (empty for the stages it lacks).
TracksBlock programTracksBlock(std::span<const std::span<const std::uint8_t>> stages,
                               const std::string& file);

} // namespace vantorel
