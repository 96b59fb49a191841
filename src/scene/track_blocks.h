#pragma once

#include "gpu/device.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel {

class TrackSet;
struct ShaderProgram;

// The Tracks blocks of the loaded programs, each float tied to its track: what fills them every
// frame without allocating.
class TrackBlocks {
public:
    // Ties the blocks of `programs` (in load order) to the tracks of `tracks`, adding each track
    // the shaders read to its shader tracks. Call again when programs change.
    void bind(TrackSet& tracks, std::span<const ShaderProgram* const> programs);

    // Writes every block from the values `tracks` evaluated last (TrackSet::evaluate).
    void fill(const TrackSet& tracks, gpu::Device& device);

    std::size_t blockCount() const { return blocks_.size(); }

private:
    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t track = 0;
    };
    struct Block {
        gpu::Buffer* buffer = nullptr;
        std::vector<Slot> slots;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Block> blocks_;
};

} // namespace vantorel
