// Programs, pipelines and textures made off the main thread, handed to the device between
// frames, and the deferred destruction of what they replace.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <chrono>
#include <cstring>

namespace vantorel::gpu {

// Destroys the buffer handle, then frees the memory bound to it. It runs directly from a dropped
// staged texture, and from retired callbacks once no submission can still use the buffer.
void destroyBufferObjects(VkDevice device, const Buffer& buffer) {
    vkDestroyBuffer(device, buffer.buffer, nullptr);
    vkFreeMemory(device, buffer.allocation.memory, nullptr);
}

// Destroys the view before the image it refers to, then frees the image's memory. The retired
// callbacks pass copies of a Texture taken before the live one was overwritten, so only the old
// handles are destroyed.
void destroyTextureObjects(VkDevice device, const Texture& texture) {
    vkDestroyImageView(device, texture.view, nullptr);
    vkDestroyImage(device, texture.image, nullptr);
    vkFreeMemory(device, texture.allocation.memory, nullptr);
}

// Only the shader modules are destroyed; the Program object itself is left to its owner.
void destroyProgramModules(VkDevice device, const Program& program) {
    for (VkShaderModule module : program.modules) {
        vkDestroyShaderModule(device, module, nullptr);
    }
}

StagedProgram::StagedProgram() = default;
StagedProgram::StagedProgram(StagedProgram&&) noexcept = default;

// The old parts go into the local `dropped` rather than being overwritten. When `dropped` goes out
// of scope, the destructor below destroys the pipelines and modules this object held before it
// takes `other`'s.
StagedProgram& StagedProgram::operator=(StagedProgram&& other) noexcept {
    if (this != &other) {
        StagedProgram dropped;
        dropped.parts_ = std::move(parts_);
        parts_ = std::move(other.parts_);
    }
    return *this;
}

// A stage that was adopted reaches here with nothing left to destroy. adoptPipelines clears the
// pipeline list, and adoptProgram moves `program` out while replaceProgram resets it. A stage that
// is dropped unadopted destroys its pipelines and modules at once.
StagedProgram::~StagedProgram() {
    if (!parts_) {
        return;
    }
    // The owner is set by stageProgram, so a staged program must not outlive the device that made
    // it.
    VkDevice device = parts_->owner->device;
    for (const auto& [key, pipeline] : parts_->pipelines) {
        vkDestroyPipeline(device, pipeline, nullptr);
    }
    if (parts_->program) {
        destroyProgramModules(device, *parts_->program);
    }
}

StagedTexture::StagedTexture() = default;
StagedTexture::StagedTexture(StagedTexture&&) noexcept = default;

// This works like StagedProgram's move assignment: the previous image and staging buffer are
// routed through the destructor below.
StagedTexture& StagedTexture::operator=(StagedTexture&& other) noexcept {
    if (this != &other) {
        StagedTexture dropped;
        dropped.parts_ = std::move(parts_);
        parts_ = std::move(other.parts_);
    }
    return *this;
}

// adoptTexture moves `texture` out and resets `pixels`, and replaceTexture resets both, so an
// adopted stage destroys nothing here. An unadopted stage frees its image and staging buffer
// immediately, since nothing was ever recorded against them.
StagedTexture::~StagedTexture() {
    if (!parts_) {
        return;
    }
    VkDevice device = parts_->owner->device;
    if (parts_->texture) {
        destroyTextureObjects(device, *parts_->texture);
    }
    if (parts_->pixels) {
        destroyBufferObjects(device, *parts_->pixels);
    }
}

// The tag is the submission after which the callback may run. Example: with submissions = 7 and a
// frame being recorded, the tag is 8; with no recording it is 7, the last submit that could have
// used the object.
void DeviceImpl::retire(std::function<void(VkDevice)> destroy) {
    // A recording under way becomes the next submission and may use what is retired.
    retired.push_back({submissions + (recording ? 1 : 0), std::move(destroy)});
}

void DeviceImpl::submissionFinished(std::uint64_t submission) {
    // Taking the maximum keeps the count from going backwards if an older submission is reported
    // late.
    finishedSubmissions = std::max(finishedSubmissions, submission);
    auto kept = retired.begin();
    // This is an in-place remove_if that also runs each callback that is due. Survivors are
    // compacted to the front in their original order. Example: entries tagged 5, 9, 6 with 6
    // finished run the 5 and 6 callbacks and keep only the one tagged 9.
    for (auto entry = retired.begin(); entry != retired.end(); ++entry) {
        if (entry->afterSubmission <= finishedSubmissions) {
            entry->destroy(device);
        } else {
            // While nothing has been dropped yet, `kept` equals `entry`, and the self-move is
            // skipped.
            if (kept != entry) {
                *kept = std::move(*entry);
            }
            ++kept;
        }
    }
    retired.erase(kept, retired.end());
}

// Records the copy into the frame being recorded, ahead of its draws.
void DeviceImpl::uploadPixels(Texture& texture, Buffer& pixels) {
    // The copy goes into the command buffer that commands() returns. Rendering is ended first
    // because copy commands must be recorded outside a rendering pass.
    VkCommandBuffer cmd = commands();
    endRendering();
    transition(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region{};
    // Only mip 0, layer 0 is copied. bufferRowLength of 0 means tightly packed rows, which matches
    // the packing that stageTexture writes.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture.desc.width, texture.desc.height, 1};
    vkCmdCopyBufferToImage(cmd, pixels.buffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    transition(texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Stages only build into a fresh parts struct. If createModules fails, `staged` is destroyed on
// return, which destroys any modules already made, and an empty stage is returned.
StagedProgram Device::stageProgram(const ProgramStages& stages, ProgramStage* failedStage) {
    StagedProgram staged;
    staged.parts_ = std::make_unique<StagedProgramParts>();
    staged.parts_->owner = impl_.get();
    staged.parts_->program = std::make_unique<Program>();
    if (!impl_->createModules(*staged.parts_->program, stages, failedStage)) {
        return {};
    }
    return staged;
}

// Throws Error on an empty stage. Pipelines are keyed to the staged Program's own address;
// adoptPipelines rewrites the key to the program that finally holds the modules.
void Device::stagePipeline(StagedProgram& staged, const PipelineDesc& desc) {
    if (!staged) {
        throw Error("stagePipeline: no staged program");
    }
    StagedProgramParts& parts = *staged.parts_;
    const PipelineKey key = pipelineKey(parts.program.get(), desc);
    // A desc staged twice is ignored, found by a linear search of this stage's pipelines.
    for (const auto& [made, pipeline] : parts.pipelines) {
        if (made == key) {
            return;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const VkPipeline pipeline = impl_->createPipeline(key);
    // Creation time accumulates here and is added to the device's stats only on adoption.
    parts.pipelineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    parts.pipelines.emplace_back(key, pipeline);
}

// Returns an empty stage for null pixels, a render or depth target, a rowPitch shorter than one
// packed row, or a zero size. Sizes are computed in 64 bits, and anything over UINT32_MAX bytes is
// rejected so it fits Buffer::size. Example: width 100 at 4 bytes per pixel gives tightPitch 400;
// a rowPitch of 512 is accepted, and 112 bytes of each source row are skipped.
StagedTexture Device::stageTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch) {
    const std::uint64_t tightPitch = std::uint64_t{desc.width} * bytesPerPixel(desc.format);
    const std::uint64_t size = tightPitch * desc.height;
    if (!pixels || desc.renderTarget || desc.depthTarget || rowPitch < tightPitch || size == 0 ||
        size > UINT32_MAX) {
        return {};
    }
    StagedTexture staged;
    staged.parts_ = std::make_unique<StagedTextureParts>();
    StagedTextureParts& parts = *staged.parts_;
    parts.owner = impl_.get();
    parts.texture = std::make_unique<Texture>();
    parts.texture->desc = desc;
    parts.pixels = std::make_unique<Buffer>();
    parts.pixels->size = static_cast<std::uint32_t>(size);
    if (!impl_->createTextureObjects(*parts.texture) ||
        !impl_->createBufferObjects(*parts.pixels, VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
        return {};
    }
    // The staging buffer is written through its mapped pointer, one packed row per source row. `y
    // * tightPitch` is computed in 64 bits because tightPitch is 64-bit.
    auto* out = static_cast<std::uint8_t*>(parts.pixels->allocation.mapped);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t y = 0; y < desc.height; ++y) {
        std::memcpy(out + y * tightPitch, in + std::uint64_t{y} * rowPitch, tightPitch);
    }
    return staged;
}

// Collecting first blocks until every prepared pipeline is made, and rethrows the first creation
// error. The descs come back in the order the pipelines table iterates.
std::vector<PipelineDesc> Device::pipelinesOf(const Program* program) const {
    impl_->collectPreparedPipelines(); // those being made count too
    std::vector<PipelineDesc> descs;
    for (const auto& [key, pipeline] : impl_->pipelines) {
        if (key.program != program) {
            continue;
        }
        descs.push_back(key.desc);
    }
    return descs;
}

namespace {

// Moves the staged pipelines into the device's table under `program`.
void adoptPipelines(DeviceImpl& device, StagedProgramParts& parts, const Program* program) {
    // If the table already holds the rewritten key, the staged pipeline is destroyed and the
    // existing one kept. The stats count every staged pipeline, duplicates included.
    for (auto& [stagedKey, pipeline] : parts.pipelines) {
        PipelineKey key = stagedKey;
        key.program = program;
        if (!device.pipelines.emplace(key, pipeline).second) {
            vkDestroyPipeline(device.device, pipeline, nullptr);
        }
    }
    device.stats.pipelinesStaged += parts.pipelines.size();
    device.stats.pipelineSeconds += parts.pipelineSeconds;
    // Clearing the list stops the StagedProgram destructor from destroying pipelines the table now
    // owns.
    parts.pipelines.clear();
}

} // namespace

// The address is taken before ownership moves into `programs`. The Program object does not move,
// so the returned pointer stays valid.
Program* Device::adoptProgram(StagedProgram staged) {
    if (!staged) {
        throw Error("adoptProgram: no staged program");
    }
    StagedProgramParts& parts = *staged.parts_;
    Program* program = parts.program.get();
    impl_->programs.push_back(std::move(parts.program));
    adoptPipelines(*impl_, parts, program);
    return program;
}

// `*target` is overwritten in place, so every Program* held elsewhere now sees the new modules.
// Collecting can throw before anything has changed. Old pipelines are removed from the table at
// once, but they are destroyed only after in-flight submissions finish.
void Device::replaceProgram(Program* target, StagedProgram staged) {
    if (!staged || !target) {
        throw Error("replaceProgram: no program");
    }
    DeviceImpl& d = *impl_;
    d.collectPreparedPipelines(); // none is being made with the modules about to go
    std::vector<VkPipeline> oldPipelines;
    for (auto entry = d.pipelines.begin(); entry != d.pipelines.end();) {
        if (entry->first.program == target) {
            oldPipelines.push_back(entry->second);
            entry = d.pipelines.erase(entry);
        } else {
            ++entry;
        }
    }
    // This copy of the old handles lets the retired callback destroy the old modules after
    // `*target` has been overwritten.
    const Program oldModules = *target;
    StagedProgramParts& parts = *staged.parts_;
    *target = *parts.program;
    // Resetting makes the stage's destructor skip the modules that `*target` now holds.
    parts.program.reset();
    adoptPipelines(d, parts, target);
    d.retire([oldPipelines = std::move(oldPipelines), oldModules](VkDevice device) {
        for (VkPipeline pipeline : oldPipelines) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        destroyProgramModules(device, oldModules);
    });
}

// The upload is recorded into the current frame. The staging buffer is copied into the retired
// callback and then reset, so it outlives the copy that reads it.
Texture* Device::adoptTexture(StagedTexture staged) {
    if (!staged) {
        throw Error("adoptTexture: no staged texture");
    }
    DeviceImpl& d = *impl_;
    StagedTextureParts& parts = *staged.parts_;
    Texture* texture = parts.texture.get();
    d.textures.push_back(std::move(parts.texture));
    d.uploadPixels(*texture, *parts.pixels);
    d.retire([pixels = *std::move(parts.pixels)](VkDevice device) { destroyBufferObjects(device, pixels); });
    parts.pixels.reset();
    return texture;
}

// Only a plain sampled texture can be replaced; targets and textures with a sampled copy are
// rejected. The old objects are captured by value before any field changes. The fields are then
// overwritten one by one, so pointers to `target` stay valid and uncopied fields such as
// sampledCopy are kept.
void Device::replaceTexture(Texture* target, StagedTexture staged) {
    if (!staged || !target || target->sampledCopy || target->desc.renderTarget || target->desc.depthTarget) {
        throw Error("replaceTexture: only a staged texture can replace a sampled texture");
    }
    DeviceImpl& d = *impl_;
    StagedTextureParts& parts = *staged.parts_;
    Texture& fresh = *parts.texture;
    d.uploadPixels(fresh, *parts.pixels);
    d.retire([old = *target, pixels = *std::move(parts.pixels)](VkDevice device) {
        destroyTextureObjects(device, old);
        destroyBufferObjects(device, pixels);
    });
    parts.pixels.reset();
    target->desc = fresh.desc;
    target->vkFormat = fresh.vkFormat;
    target->image = fresh.image;
    target->allocation = fresh.allocation;
    target->view = fresh.view;
    target->layout = fresh.layout;
    target->aspect = fresh.aspect;
    // With both parts reset, the stage's destructor destroys nothing that `target` now uses.
    parts.texture.reset();
}

} // namespace vantorel::gpu
