// The immediate context: bindings, recording, draws, clears and presentation.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <chrono>
#include <cstring>

namespace vantorel::gpu {
namespace {

// Rounds up to the next multiple of `alignment`, which must be non-zero: 300 with alignment 256
// gives (300 + 255) / 256 * 256 = 512, while 0 and 512 stay as they are.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

// The steps run in dependency order: instance, surface, physical device, logical device, layouts,
// frame slots, then the frame timer. A throw from any of them tears down what was already made
// before it is rethrown.
Device::Device(const DeviceConfig& config) : impl_(std::make_unique<DeviceImpl>()) {
    DeviceImpl& d = *impl_;
    d.config = config;
    try {
        d.createInstance();
        d.createSurface();
        d.pickPhysicalDevice();
        d.createLogicalDevice();
        d.createLayouts();
        d.createFrames();
        d.createFrameTimer();
    } catch (...) {
        d.destroy();
        throw;
    }
    // The back buffer is an ordinary render-target texture of the configured size in B8G8R8A8, so
    // draws, clears and copies treat it like any other target.
    d.backBuffer = d.makeTexture({config.width, config.height, Format::B8G8R8A8Unorm, true, false});
    if (!d.backBuffer) {
        throw Error("swap chain getbuffer failed");
    }
    // These defaults stand in for empty bindings at draw time. The 1x1 all-zero texture fills
    // empty texture slots, the 256-byte constant buffer fills empty constant slots, and the
    // default sampler fills empty sampler slots. The readback buffer holds width * height * 4
    // bytes, one B8G8R8A8 pixel per texel of the back buffer.
    const std::uint32_t zero = 0;
    d.zeroTexture = createTexture({1, 1, Format::R8G8B8A8Unorm, false, false}, &zero, 4);
    d.zeroConstants = createBuffer(BufferKind::Constant, 256, nullptr);
    d.defaultSampler = createSampler(SamplerDesc{});
    d.readback = d.makeReadbackBuffer(config.width * config.height * 4);
    if (!d.zeroTexture || !d.zeroConstants || !d.defaultSampler || !d.readback) {
        throw Error("Device creation failed: cannot create default resources");
    }
    // A swap chain exists only when a surface was given; a headless device has none, and present()
    // then only submits.
    if (config.surface) {
        d.createSwapChain();
    }
    // Starts with a viewport covering the whole back buffer, so a caller that never sets one still
    // draws to all of it.
    setViewport(0, 0, static_cast<float>(config.width), static_cast<float>(config.height));
}

Device::~Device() { impl_->destroy(); }

Texture* Device::backBuffer() { return impl_->backBuffer; }
Format Device::backBufferFormat() const { return impl_->backBuffer->desc.format; }
std::uint32_t Device::width() const { return impl_->config.width; }
std::uint32_t Device::height() const { return impl_->config.height; }
Format Device::formatOf(const Texture* texture) { return texture ? texture->desc.format : Format::Undefined; }
std::uint32_t Device::sizeOf(const Buffer* buffer) {
    return buffer ? buffer->size : 0;
}
const DeviceStats& Device::stats() const { return impl_->stats; }

std::string Device::driverIdentity() const {
    const VkPhysicalDeviceProperties& p = impl_->properties;
    static constexpr char Digits[] = "0123456789abcdef";
    // The key joins the device name, the driver version in decimal and the 16-byte pipeline cache
    // UUID as 32 lowercase hex digits. Each byte becomes two digits, high nibble first, so a byte
    // of 0x3a adds "3a".
    std::string identity = std::string(p.deviceName) + ", driver " + std::to_string(p.driverVersion) + ", cache ";
    for (const std::uint8_t byte : p.pipelineCacheUUID) {
        identity += Digits[byte >> 4];
        identity += Digits[byte & 15];
    }
    return identity;
}

void Device::setVertexBuffer(Buffer* buffer) { impl_->bound.vertexBuffer = buffer; }
void Device::setIndexBuffer(Buffer* buffer) { impl_->bound.indexBuffer = buffer; }
void Device::setTopology(Topology topology) { impl_->bound.topology = topology; }
void Device::setProgram(const Program* program) { impl_->bound.program = program; }
void Device::setRasterizer(const RasterizerDesc& desc) { impl_->bound.rasterizer = desc; }

void Device::setConstantBuffer(int slot, Buffer* buffer) {
    // A slot outside [0, ConstantSlots) is silently ignored, as are out-of-range slots in the two
    // setters below.
    if (slot >= 0 && slot < ConstantSlots) {
        impl_->bound.constants[static_cast<std::size_t>(slot)] = buffer;
    }
}

void Device::setSampler(int slot, Sampler* sampler) {
    if (slot >= 0 && slot < SamplerSlots) {
        impl_->bound.samplers[static_cast<std::size_t>(slot)] = sampler;
    }
}

void Device::setShaderResource(int slot, Texture* texture) {
    if (slot < 0 || slot >= TextureSlots) {
        return;
    }
    // As in Direct3D, a texture bound as a target cannot be read at the same time.
    const bool isTarget = texture && (texture == impl_->bound.colorTarget || texture == impl_->bound.depthTarget);
    // A texture that is currently bound as a target is stored as null here, and the draw then
    // samples the zero texture in its place.
    impl_->bound.textures[static_cast<std::size_t>(slot)] = isTarget ? nullptr : texture;
}

void Device::setDepthStencil(const DepthStencilDesc* desc) {
    impl_->bound.depth = desc ? std::optional<DepthStencilDesc>(*desc) : std::nullopt;
}

void Device::setBlend(const BlendDesc* desc) {
    impl_->bound.blend = desc ? std::optional<BlendDesc>(*desc) : std::nullopt;
}

// The new targets are unbound from every texture slot that holds them, so no draw reads and writes
// the same image.
void Device::setRenderTargets(Texture* color, Texture* depth) {
    Bindings& b = impl_->bound;
    b.colorTarget = color;
    b.depthTarget = depth;
    for (Texture*& slot : b.textures) {
        if (slot && (slot == color || slot == depth)) {
            slot = nullptr;
        }
    }
}

void Device::setViewport(float x, float y, float width, float height) {
    // Negative height: y grows upwards in clip space, as in Direct3D.
    impl_->bound.viewport = VkViewport{x, y + height, width, -height, 0.0f, 1.0f};
}

// Clears happen outside rendering, on an image in transfer layout.
VkCommandBuffer DeviceImpl::prepareTransferTarget(Texture& target) {
    // commands() is called first so a command buffer is open. Open rendering is ended because
    // clear commands may only be recorded outside rendering.
    VkCommandBuffer cmd = commands();
    endRendering();
    transition(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    return cmd;
}

void Device::clearColor(Texture* target, const float rgba[4]) {
    if (!target) {
        return;
    }
    VkCommandBuffer cmd = impl_->prepareTransferTarget(*target);
    VkClearColorValue value;
    std::memcpy(value.float32, rgba, sizeof(value.float32));
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, target->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
}

void Device::clearDepth(Texture* target, float depth) {
    if (!target) {
        return;
    }
    VkCommandBuffer cmd = impl_->prepareTransferTarget(*target);
    const VkClearDepthStencilValue value{depth, 0};
    const VkImageSubresourceRange range{target->aspect, 0, 1, 0, 1};
    vkCmdClearDepthStencilImage(cmd, target->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    // The depth image changed, so its float colour copy must be refreshed before anything samples
    // it again.
    target->copyStale = true;
}

void Device::updateSubresource(Buffer* buffer, const void* data, std::uint32_t size) {
    if (!buffer) {
        return;
    }
    // Non-constant buffers are written straight into their mapped memory. The copy is clamped to
    // the buffer's size, so a larger `size` only truncates.
    if (buffer->kind != BufferKind::Constant) {
        // Vertex and index buffers are written before use and never while in flight.
        std::memcpy(buffer->allocation.mapped, data, std::min(size, buffer->size));
        return;
    }
    // Constant data first goes to a CPU-side copy, clamped to its length; bindConstants later
    // moves that copy into the frame's ring.
    std::memcpy(buffer->contents.data(), data, std::min<std::size_t>(size, buffer->contents.size()));
    buffer->boundFrame = 0; // copied into this frame's ring at the next draw
}

// Copies the buffer's contents into the current frame's ring, once per change and frame;
// prepareConstants has made room.
void DeviceImpl::bindConstants(Buffer& buffer) {
    // boundFrame equal to frameSerial means this buffer's current contents are already in this
    // frame's ring. A buffer bound in several slots or draws is therefore copied only once.
    if (buffer.boundFrame == frameSerial) {
        return;
    }
    FrameSlot& slot = frame();
    // Each copy starts at the device's uniform-offset alignment. For example, with ringOffset 100
    // and alignment 64 the copy lands at 128, and the ring then advances to 128 + size.
    const VkDeviceSize offset = alignUp(slot.ringOffset, properties.limits.minUniformBufferOffsetAlignment);
    std::memcpy(static_cast<std::uint8_t*>(slot.constantRing->allocation.mapped) + offset, buffer.contents.data(),
                buffer.size);
    slot.ringOffset = offset + buffer.size;
    buffer.boundBuffer = slot.constantRing->buffer;
    buffer.boundOffset = offset;
    buffer.boundFrame = frameSerial;
}

PipelineKey DeviceImpl::currentKey() const {
    PipelineDesc desc;
    desc.rasterizer = bound.rasterizer;
    desc.depth = bound.depth;
    desc.blend = bound.blend;
    desc.topology = bound.topology;
    // A missing target contributes Format::Undefined. Pipelines for colour-only, depth-only and
    // both-target passes are therefore kept apart in the cache.
    desc.colorFormat = bound.colorTarget ? bound.colorTarget->desc.format : Format::Undefined;
    desc.depthFormat = bound.depthTarget ? bound.depthTarget->desc.format : Format::Undefined;
    return pipelineKey(bound.program, desc);
}

VkPipeline DeviceImpl::pipelineFor(const PipelineKey& key) {
    // The lookup tries three sources in turn. The first is the table of pipelines already made.
    if (auto found = pipelines.find(key); found != pipelines.end()) {
        return found->second;
    }
    // The second is a background preparation: the call waits for the prepared pipelines and moves
    // them into the table, so the lookup that follows finds this key.
    if (isBeingPrepared(key)) {
        collectPreparedPipelines();
        return pipelines.at(key);
    }
    // The third is to create the pipeline on this thread. Its creation time and count go into
    // stats.
    const auto start = std::chrono::steady_clock::now();
    VkPipeline pipeline = createPipeline(key);
    stats.pipelineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pipelines.emplace(key, pipeline);
    stats.pipelinesCreated++;
    return pipeline;
}

// Resolves what a slot should sample. An empty slot samples the zero texture, and a texture with a
// float copy (depth) samples that copy, refreshed first if stale.
Texture* DeviceImpl::sampledTexture(Texture* texture) {
    if (!texture) {
        return zeroTexture;
    }
    if (texture->sampledCopy) {
        if (texture->copyStale) {
            refreshDepthCopy(*texture);
        }
        return texture->sampledCopy;
    }
    return texture;
}

// Depth cannot be filtered on every device: copy it into a float colour texture.
void DeviceImpl::refreshDepthCopy(Texture& depth) {
    // The depth aspect goes through the staging buffer into the colour copy, at the same size.
    VkCommandBuffer cmd = commands();
    endRendering();
    transition(depth, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
    region.imageExtent = {depth.desc.width, depth.desc.height, 1};
    vkCmdCopyImageToBuffer(cmd, depth.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, depth.copyStaging->buffer, 1,
                           &region);
    // This barrier makes the image-to-buffer copy's writes visible to the buffer-to-image copy
    // that reads them next.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
    Texture& copy = *depth.sampledCopy;
    transition(copy, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The same region is reused, with only the aspect switched from depth to colour for the
    // destination image.
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    vkCmdCopyBufferToImage(cmd, depth.copyStaging->buffer, copy.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    depth.copyStale = false;
}

void DeviceImpl::transition(Texture& texture, VkImageLayout layout) {
    // Only the layout recorded in `texture.layout` is consulted. Every layout change must
    // therefore go through here, or the recorded layout and the image's real layout drift apart.
    if (texture.layout == layout) {
        return;
    }
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // One broad barrier over all stages and memory accesses serves every kind of transition.
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = texture.layout;
    barrier.newLayout = layout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture.image;
    barrier.subresourceRange = {texture.aspect, 0, 1, 0, 1};
    // Callers end rendering before calling this, because a layout transition cannot be recorded
    // inside the rendering of the same image.
    vkCmdPipelineBarrier(commands(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    texture.layout = layout;
}

// Starts the frame slot's command buffer on first use in a frame. If the slot still holds an
// earlier submission, it first waits for that submission's fence and resets the constant ring.
VkCommandBuffer DeviceImpl::commands() {
    FrameSlot& slot = frame();
    if (!recording) {
        if (slot.submitted) {
            check(vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
            check(vkResetFences(device, 1, &slot.fence), "vkResetFences");
            slot.submitted = false;
            slot.ringOffset = 0;
            // Tells the rest of the device that this submission has finished on the GPU.
            submissionFinished(slot.submission);
        }
        // The timer's queries from the slot's previous use are read before the command buffer is
        // reset and reused.
        collectFrameTimer(slot);
        check(vkResetCommandBuffer(slot.commands, 0), "vkResetCommandBuffer");
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(slot.commands, &begin), "vkBeginCommandBuffer");
        recording = true;
        // A fresh command buffer has no pipeline bound. Clearing the cached handle makes the next
        // draw bind its pipeline again.
        boundPipeline = VK_NULL_HANDLE;
        startFrameTimer(slot);
    }
    return slot.commands;
}

void DeviceImpl::endRendering() {
    if (rendering) {
        vkCmdEndRendering(frame().commands);
        rendering = false;
    }
}

void DeviceImpl::beginRendering() {
    // Rendering already open on the same targets is left as it is, so consecutive draws to one
    // target share a single rendering instance.
    if (rendering && renderingColor == bound.colorTarget && renderingDepth == bound.depthTarget) {
        return;
    }
    endRendering();
    VkCommandBuffer cmd = commands();
    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.layerCount = 1;
    // The render area takes the colour target's size, or the depth target's size when there is no
    // colour target. Callers must bind at least one target; drawIndexed checks this.
    Texture* sizeSource = bound.colorTarget ? bound.colorTarget : bound.depthTarget;
    info.renderArea.extent = {sizeSource->desc.width, sizeSource->desc.height};
    if (bound.colorTarget) {
        transition(*bound.colorTarget, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        color.imageView = bound.colorTarget->view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // LOAD and STORE keep earlier clears and draws, since a clear is a separate transfer
        // command and not a load operation.
        color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &color;
    }
    if (bound.depthTarget) {
        transition(*bound.depthTarget, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
        depth.imageView = bound.depthTarget->view;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        info.pDepthAttachment = &depth;
    }
    vkCmdBeginRendering(cmd, &info);
    rendering = true;
    renderingColor = bound.colorTarget;
    renderingDepth = bound.depthTarget;
}

namespace {

VkWriteDescriptorSet descriptorWrite(std::uint32_t binding, VkDescriptorType type) {
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = type;
    return write;
}

} // namespace

// Everything a draw samples must be readable before rendering begins.
void DeviceImpl::prepareTextures(std::array<VkDescriptorImageInfo, TextureSlots>& images) {
    for (std::size_t i = 0; i < TextureSlots; ++i) {
        Texture* texture = sampledTexture(bound.textures[i]);
        // A transition is recorded only when the image is not yet readable; rendering ends first,
        // because the barrier cannot sit inside it.
        if (texture->layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
            endRendering();
            transition(*texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
        // No sampler goes in the image info, because samplers are bound through their own
        // descriptors.
        images[i] = {VK_NULL_HANDLE, texture->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
}

void DeviceImpl::prepareConstants(std::array<VkDescriptorBufferInfo, ConstantSlots>& constants) {
    // Room for every slot first, so that a full ring cannot move one slot's copy after another's.
    VkDeviceSize needed = 0;
    for (Buffer* buffer : bound.constants) {
        needed += (buffer ? buffer->size : zeroConstants->size) + properties.limits.minUniformBufferOffsetAlignment;
    }
    // If the ring cannot take them all, the frame is submitted and waited for. This empties the
    // ring and advances frameSerial, so every buffer is copied afresh.
    if (frame().ringOffset + needed > frame().constantRing->size) {
        submit(true);
    }
    for (std::size_t i = 0; i < ConstantSlots; ++i) {
        // An empty slot gets the 256-byte zero buffer.
        Buffer* buffer = bound.constants[i] ? bound.constants[i] : zeroConstants;
        bindConstants(*buffer);
        constants[i] = {buffer->boundBuffer, buffer->boundOffset, buffer->size};
    }
}

void DeviceImpl::pushDescriptors(VkCommandBuffer cmd, const std::array<VkDescriptorImageInfo, TextureSlots>& images,
                                 const std::array<VkDescriptorBufferInfo, ConstantSlots>& constants) {
    // samplerInfos is declared at function scope because the writes point into it until
    // pushDescriptorSet has consumed them.
    std::array<VkDescriptorImageInfo, SamplerSlots> samplerInfos{};
    // Each slot gets a descriptor write, even an empty one, at binding base + slot. The count is
    // ConstantSlots + TextureSlots + SamplerSlots.
    std::array<VkWriteDescriptorSet, ConstantSlots + TextureSlots + SamplerSlots> writes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < ConstantSlots; ++i) {
        writes[n] = descriptorWrite(ConstantBindingBase + static_cast<std::uint32_t>(i), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
        writes[n++].pBufferInfo = &constants[i];
    }
    for (std::size_t i = 0; i < TextureSlots; ++i) {
        writes[n] = descriptorWrite(TextureBindingBase + static_cast<std::uint32_t>(i), VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
        writes[n++].pImageInfo = &images[i];
    }
    for (std::size_t i = 0; i < SamplerSlots; ++i) {
        const Sampler* sampler = bound.samplers[i] ? bound.samplers[i] : defaultSampler;
        samplerInfos[i] = {sampler->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        writes[n] = descriptorWrite(SamplerBindingBase + static_cast<std::uint32_t>(i), VK_DESCRIPTOR_TYPE_SAMPLER);
        writes[n++].pImageInfo = &samplerInfos[i];
    }
    pushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, static_cast<std::uint32_t>(n),
                      writes.data());
}

void Device::drawIndexed(std::uint32_t indexCount) {
    DeviceImpl& d = *impl_;
    Bindings& b = d.bound;
    if (!b.program || !b.vertexBuffer || !b.indexBuffer || (!b.colorTarget && !b.depthTarget)) {
        return; // Direct3D draws nothing without a program, geometry or target
    }
    std::array<VkDescriptorImageInfo, TextureSlots> images{};
    std::array<VkDescriptorBufferInfo, ConstantSlots> constants{};
    // Textures and constants are prepared before rendering begins, because they may end rendering,
    // record copies, or submit and start a new command buffer.
    d.prepareTextures(images);
    d.prepareConstants(constants);

    VkCommandBuffer cmd = d.commands();
    d.beginRendering();
    // The pipeline key comes from the bindings at draw time. A pipeline not yet made is created or
    // awaited here.
    VkPipeline pipeline = d.pipelineFor(d.currentKey());
    if (pipeline != d.boundPipeline) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        d.boundPipeline = pipeline;
    }
    d.pushDescriptors(cmd, images, constants);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &b.vertexBuffer->buffer, &offset);
    // Indices are always read as 16-bit values from offset 0, with no base vertex.
    vkCmdBindIndexBuffer(cmd, b.indexBuffer->buffer, 0, VK_INDEX_TYPE_UINT16);
    vkCmdSetViewport(cmd, 0, 1, &b.viewport);
    const Texture* target = b.colorTarget ? b.colorTarget : b.depthTarget;
    // The scissor always covers the whole target, whatever the viewport.
    const VkRect2D scissor{{0, 0}, {target->desc.width, target->desc.height}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdDrawIndexed(cmd, indexCount, 1, 0, 0, 0);
    // With no depth state bound, the default state counts as writing depth. The depth copy is then
    // marked stale so the next sampling refreshes it.
    if (b.depthTarget && (!b.depth || b.depth->depthWrite)) {
        b.depthTarget->copyStale = true;
    }
    d.stats.draws++;
}

void DeviceImpl::submit(bool wait, VkSemaphore waitFor, VkSemaphore signal) {
    // Nothing is recorded, so there is nothing to submit.
    if (!recording) {
        return;
    }
    endRendering();
    FrameSlot& slot = frame();
    check(vkEndCommandBuffer(slot.commands), "vkEndCommandBuffer");
    VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = 1;
    info.pCommandBuffers = &slot.commands;
    // A wait semaphore holds back only the transfer stage of this submission.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    if (waitFor) {
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &waitFor;
        info.pWaitDstStageMask = &waitStage;
    }
    if (signal) {
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &signal;
    }
    check(vkQueueSubmit(queue, 1, &info, slot.fence), "vkQueueSubmit");
    slot.submitted = true;
    // Submissions are numbered in order; the slot remembers its number for submissionFinished.
    slot.submission = ++submissions;
    recording = false;
    // Waiting here resets the slot as commands() would. It also advances frameSerial so constants
    // are copied again into the emptied ring.
    if (wait) {
        check(vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
        check(vkResetFences(device, 1, &slot.fence), "vkResetFences");
        slot.submitted = false;
        slot.ringOffset = 0;
        frameSerial++;
        submissionFinished(slot.submission);
    }
}

void Device::present() {
    DeviceImpl& d = *impl_;
    // Makes sure a command buffer is open, so the timer stop and the submission have something to
    // record into even in a frame without draws.
    d.commands();
    d.stopFrameTimer(d.frame());
    if (d.swap.surface) {
        d.presentToWindow();
    } else {
        d.submit(false);
    }
    // Moves on to the next frame slot. Raising frameSerial makes every constant buffer copy itself
    // into the new slot's ring at its next draw.
    d.frameIndex = (d.frameIndex + 1) % FramesInFlight;
    d.frameSerial++;
}

std::vector<std::uint8_t> Device::readBackBuffer() {
    DeviceImpl& d = *impl_;
    Texture& back = *d.backBuffer;
    d.runOnce([&](VkCommandBuffer cmd) {
        d.transition(back, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {back.desc.width, back.desc.height, 1};
        // The copy fills the readback buffer made at construction, which holds width * height * 4
        // bytes of the back buffer.
        vkCmdCopyImageToBuffer(cmd, back.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d.readback->buffer, 1, &region);
    });
    const std::size_t pixels = std::size_t{back.desc.width} * back.desc.height;
    std::vector<std::uint8_t> rgba(pixels * 4);
    const auto* bgra = static_cast<const std::uint8_t*>(d.readback->allocation.mapped);
    // The back buffer is stored as B8G8R8A8, so bytes 0 and 2 of each pixel swap: BGRA bytes {10,
    // 20, 30, 255} become RGBA {30, 20, 10, 255}.
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4 + 0] = bgra[i * 4 + 2];
        rgba[i * 4 + 1] = bgra[i * 4 + 1];
        rgba[i * 4 + 2] = bgra[i * 4 + 0];
        rgba[i * 4 + 3] = bgra[i * 4 + 3];
    }
    return rgba;
}

} // namespace vantorel::gpu
