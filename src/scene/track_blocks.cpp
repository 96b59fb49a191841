/*
 * Keeps one byte image per shader program that has a tracks buffer, with the byte offset of each
 * track's float in it. bind rebuilds these from scratch and registers each track as a shader
 * track. fill runs after TrackSet::evaluate, copies each track's value to its offsets and uploads
 * the images, so bind must run before fill.
 */
#include "scene/track_blocks.h"

#include "scene/track_set.h"
#include "shaders/shader_programs.h"

#include <cstring>

namespace vantorel {

void TrackBlocks::bind(TrackSet& tracks, std::span<const ShaderProgram* const> programs) {
    blocks_.clear();
    for (const ShaderProgram* program : programs) {
        // Programs with no tracks or no buffer get no block, so blockCount() can be smaller than
        // the number of programs.
        if (program->tracks.empty() || !program->tracksBuffer) {
            continue;
        }
        Block block;
        block.buffer = program->tracksBuffer;
        // Zeroed only here, so bytes that no slot covers are uploaded as zeros every frame.
        block.bytes.assign(program->tracks.size, 0);
        for (const TrackSlot& slot : program->tracks.slots) {
            block.slots.push_back({slot.offset, tracks.addShaderTrack(slot.track)});
        }
        blocks_.push_back(std::move(block));
    }
}

void TrackBlocks::fill(const TrackSet& tracks, gpu::Device& device) {
    for (Block& block : blocks_) {
        for (const Slot& slot : block.slots) {
            const float value = tracks.value(slot.track);
            // memcpy writes the float at any byte offset, aligned or not.
            std::memcpy(block.bytes.data() + slot.offset, &value, sizeof value);
        }
        device.updateSubresource(block.buffer, block.bytes.data(),
                                 static_cast<std::uint32_t>(block.bytes.size()));
    }
}

} // namespace vantorel
