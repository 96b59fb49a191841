// The overlay's draw path: its own program, vertex layout, per-frame geometry and font texture,
// recorded into the frame's commands after everything else the frame drew on the back buffer.
#include "gpu/overlay_renderer.h"

#include "error.h"
#include "gpu/device.h"
#include "gpu/overlay_pipeline.h"
#include "gpu/vulkan_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorel::gpu {
namespace {

// SPIR-V of src/gpu/overlay_shader.hlsl, compiled when the program is built.
const std::uint32_t VertexCode[] = {
#include "gpu/overlay_vs.inc"
};
const std::uint32_t PixelCode[] = {
#include "gpu/overlay_ps.inc"
};

// A floor on each new buffer, so a frame of a few vertices still gets 64 KiB and small growth does
// not reallocate every frame.
constexpr VkDeviceSize MinimumBufferBytes = 64 * 1024;

// Filled by beginRendering so that display point (0,0) maps to clip (-1,-1) and (width,height)
// maps to (1,1).
struct PixelsToClip {
    float scale[2];
    float offset[2];
};

// `bytes` is the code size in bytes, as Vulkan requires, not the count of words; the result goes
// through check.
VkShaderModule createModule(VkDevice device, const std::uint32_t* code, std::size_t bytes) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = bytes;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

} // namespace

// A host-visible buffer of one frame slot that grows when a frame needs more.
struct OverlayBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
    // Zero until the first reserve and again after release, so the next reserve allocates.
    VkDeviceSize capacity = 0;
};

struct OverlayRendererImpl {
    // The destructor uses this device, so the device must outlive the renderer.
    DeviceImpl& d;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule pixelModule = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    Texture* font = nullptr;
    Sampler* sampler = nullptr;
    // Indexed by the device's frame index, so one slot is written while other slots may still be
    // read by frames in flight.
    std::array<OverlayBuffer, FramesInFlight> vertexBuffers{};
    std::array<OverlayBuffer, FramesInFlight> indexBuffers{};

    // The pass being recorded.
    bool active = false;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // Back-buffer pixels per display unit, set by begin and used by draw to scale clip rectangles.
    float clipScaleX = 1, clipScaleY = 1;
    // Room is what begin reserved for this frame and Count is what append has written; append
    // keeps Count within Room.
    std::uint32_t vertexRoom = 0, indexRoom = 0;
    std::uint32_t vertexCount = 0, indexCount = 0;

    explicit OverlayRendererImpl(DeviceImpl& device) : d(device) {}
    ~OverlayRendererImpl();

    void createLayout();
    void reserve(OverlayBuffer& buffer, VkDeviceSize bytes, VkBufferUsageFlags usage);
    void release(OverlayBuffer& buffer);
    void beginRendering(float displayWidth, float displayHeight);
};

OverlayRendererImpl::~OverlayRendererImpl() {
    // Waits until no frame still reads the buffers or pipeline; Vulkan accepts null handles in
    // these destroy calls, so slots and objects never created need no test.
    vkDeviceWaitIdle(d.device);
    for (std::size_t i = 0; i < FramesInFlight; ++i) {
        release(vertexBuffers[i]);
        release(indexBuffers[i]);
    }
    vkDestroyPipeline(d.device, pipeline, nullptr);
    vkDestroyPipelineLayout(d.device, layout, nullptr);
    vkDestroyShaderModule(d.device, vertexModule, nullptr);
    vkDestroyShaderModule(d.device, pixelModule, nullptr);
}

// The device's descriptor layout (t0 at 16, s0 at 32) and the pixels-to-clip push constants.
void OverlayRendererImpl::createLayout() {
    // The range is declared for the vertex stage only, matching the stage flag used when
    // beginRendering pushes the constants.
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(PixelsToClip)};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    // Reuses the device's set layout so the push-descriptor writes at TextureBindingBase and
    // SamplerBindingBase fit it.
    info.pSetLayouts = &d.setLayout;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    check(vkCreatePipelineLayout(d.device, &info, nullptr, &layout), "vkCreatePipelineLayout");
}

void OverlayRendererImpl::release(OverlayBuffer& buffer) {
    vkDestroyBuffer(d.device, buffer.buffer, nullptr);
    vkFreeMemory(d.device, buffer.allocation.memory, nullptr);
    // Clearing the struct zeroes the capacity, so the next reserve always creates a new buffer.
    buffer = {};
}

// Called once the slot's previous frame has finished on the GPU, so its buffer may be replaced.
void OverlayRendererImpl::reserve(OverlayBuffer& buffer, VkDeviceSize bytes, VkBufferUsageFlags usage) {
    if (bytes <= buffer.capacity) {
        return;
    }
    // Old contents are not kept: append refills the buffer each frame after begin.
    release(buffer);
    const VkDeviceSize capacity = std::max({bytes, buffer.capacity * 2, MinimumBufferBytes});
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = capacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    check(vkCreateBuffer(d.device, &info, nullptr, &buffer.buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(d.device, buffer.buffer, &requirements);
    // append copies through the mapped pointer, so the memory must be host visible, and coherent
    // memory needs no flush before the GPU reads it.
    if (!d.allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true,
                    buffer.allocation)) {
        throw Error("Cannot create the overlay's vertex buffer");
    }
    check(vkBindBufferMemory(d.device, buffer.buffer, buffer.allocation.memory, 0), "vkBindBufferMemory");
    buffer.capacity = capacity;
}

void OverlayRendererImpl::beginRendering(float displayWidth, float displayHeight) {
    Texture& back = *d.backBuffer;
    // Rendering needs the back buffer in color-attachment layout first.
    d.transition(back, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = back.view;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Loading keeps what the frame already drew, so the overlay lands on top of it.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea.extent = {back.desc.width, back.desc.height};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    vkCmdBeginRendering(cmd, &info);

    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    d.boundPipeline = VK_NULL_HANDLE; // the context binds its own again at its next draw
    // The viewport covers the whole back buffer while the constants work in display units: a
    // 1280-wide display on a 2560-wide back buffer still spans clip -1 to 1, so the overlay scales
    // up.
    const VkViewport viewport{0, 0, static_cast<float>(back.desc.width), static_cast<float>(back.desc.height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const PixelsToClip transform{{2 / displayWidth, 2 / displayHeight}, {-1, -1}};
    vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(transform), &transform);

    // The font texture and sampler are pushed with every pass, so they need no descriptor set kept
    // between frames.
    const VkDescriptorImageInfo image{VK_NULL_HANDLE, font->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo samplerInfo{sampler->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    std::array<VkWriteDescriptorSet, 2> writes{};
    writes[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[0].dstBinding = TextureBindingBase;
    writes[0].descriptorCount = 1;
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    writes[0].pImageInfo = &image;
    writes[1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[1].dstBinding = SamplerBindingBase;
    writes[1].descriptorCount = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[1].pImageInfo = &samplerInfo;
    d.pushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, static_cast<std::uint32_t>(writes.size()),
                        writes.data());

    // The same slot that begin reserved and append fills. Binding before append writes is enough
    // because the GPU reads the data only when the commands run.
    const auto slot = static_cast<std::size_t>(d.frameIndex);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &vertexBuffers[slot].buffer, &offset);
    vkCmdBindIndexBuffer(cmd, indexBuffers[slot].buffer, 0, VK_INDEX_TYPE_UINT16);
}

OverlayRenderer::OverlayRenderer(Device& device, const OverlayFont& font)
    : impl_(std::make_unique<OverlayRendererImpl>(*device.impl_)) {
    OverlayRendererImpl& o = *impl_;
    // Rows are tightly packed RGBA, so the row pitch is width * 4 bytes.
    o.font = device.createTexture({font.width, font.height, Format::R8G8B8A8Unorm, false, false}, font.rgba,
                                  font.width * 4);
    o.sampler = device.createSampler({AddressMode::Clamp, 1});
    if (!o.font || !o.sampler) {
        throw Error("Cannot create the overlay's font texture");
    }
    o.vertexModule = createModule(o.d.device, VertexCode, sizeof(VertexCode));
    o.pixelModule = createModule(o.d.device, PixelCode, sizeof(PixelCode));
    o.createLayout();
    // The pipeline's attachment format is taken from the back buffer when the renderer is made.
    o.pipeline = createOverlayPipeline(o.d, o.layout, o.vertexModule, o.pixelModule, o.d.backBuffer->vkFormat);
}

OverlayRenderer::~OverlayRenderer() = default;

void OverlayRenderer::begin(float displayWidth, float displayHeight, std::uint32_t vertexCount,
                            std::uint32_t indexCount) {
    OverlayRendererImpl& o = *impl_;
    o.cmd = o.d.commands(); // waits for this slot's previous frame: its buffers are free
    // Dynamic rendering cannot nest, so any pass the device has open is closed before this one
    // begins.
    o.d.endRendering();
    const auto slot = static_cast<std::size_t>(o.d.frameIndex);
    // The byte sizes are computed in VkDeviceSize so that a large count cannot wrap 32 bits.
    o.reserve(o.vertexBuffers[slot], VkDeviceSize{vertexCount} * sizeof(OverlayVertex),
              VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    o.reserve(o.indexBuffers[slot], VkDeviceSize{indexCount} * sizeof(std::uint16_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    o.vertexRoom = vertexCount;
    o.indexRoom = indexCount;
    o.vertexCount = o.indexCount = 0;
    // A display size of zero or below is raised to 1, so the divisions here and in beginRendering
    // stay finite.
    const float width = std::max(displayWidth, 1.0f);
    const float height = std::max(displayHeight, 1.0f);
    // Example: a 2560x1440 back buffer with a 1280x720 display gives a scale of 2, so a clip edge
    // at 100 becomes pixel 200.
    o.clipScaleX = static_cast<float>(o.d.backBuffer->desc.width) / width;
    o.clipScaleY = static_cast<float>(o.d.backBuffer->desc.height) / height;
    o.beginRendering(width, height);
    o.active = true;
}

OverlayListStart OverlayRenderer::append(std::span<const std::byte> vertices, std::span<const std::uint16_t> indices) {
    OverlayRendererImpl& o = *impl_;
    // The caller passes these counts to draw as firstIndex and vertexOffset for the list appended
    // here.
    const OverlayListStart start{o.vertexCount, o.indexCount};
    // A partial vertex at the end of the byte span is dropped by the division.
    const auto vertexCount = static_cast<std::uint32_t>(vertices.size() / sizeof(OverlayVertex));
    const auto indexCount = static_cast<std::uint32_t>(indices.size());
    // Subtracting instead of adding keeps the room test from wrapping, because Count never exceeds
    // Room.
    if (!o.active || vertexCount > o.vertexRoom - o.vertexCount || indexCount > o.indexRoom - o.indexCount) {
        return start; // beyond what begin() made room for: its draws are skipped
    }
    const auto slot = static_cast<std::size_t>(o.d.frameIndex);
    // Copies into mapped memory at the current counts; coherent memory makes the data visible
    // without a flush.
    auto* vertexBytes = static_cast<std::byte*>(o.vertexBuffers[slot].allocation.mapped);
    std::memcpy(vertexBytes + std::size_t{o.vertexCount} * sizeof(OverlayVertex), vertices.data(),
                std::size_t{vertexCount} * sizeof(OverlayVertex));
    auto* indexWords = static_cast<std::uint16_t*>(o.indexBuffers[slot].allocation.mapped);
    std::memcpy(indexWords + o.indexCount, indices.data(), indices.size_bytes());
    o.vertexCount += vertexCount;
    o.indexCount += indexCount;
    return start;
}

void OverlayRenderer::draw(const OverlayClip& clip, std::uint32_t indexCount, std::uint32_t firstIndex,
                           std::uint32_t vertexOffset) {
    OverlayRendererImpl& o = *impl_;
    // The index range must lie within what append wrote; comparing against indexCount - firstIndex
    // keeps the sum from wrapping.
    if (!o.active || indexCount == 0 || firstIndex > o.indexCount || indexCount > o.indexCount - firstIndex ||
        vertexOffset >= o.vertexCount) {
        return;
    }
    const float width = static_cast<float>(o.d.backBuffer->desc.width);
    const float height = static_cast<float>(o.d.backBuffer->desc.height);
    // Clip rectangles arrive in display units. Scaling and clamping keep the scissor inside the
    // attachment, and the test below drops empty rectangles, and NaN ones too, because every
    // comparison with NaN is false.
    const float left = std::clamp(clip.left * o.clipScaleX, 0.0f, width);
    const float top = std::clamp(clip.top * o.clipScaleY, 0.0f, height);
    const float right = std::clamp(clip.right * o.clipScaleX, 0.0f, width);
    const float bottom = std::clamp(clip.bottom * o.clipScaleY, 0.0f, height);
    if (!(right > left) || !(bottom > top)) {
        return;
    }
    // Left and top round down while right and bottom round up, so partly covered pixels stay in: a
    // clip from 10.5 to 20.2 gives a scissor at 10 that is 11 wide.
    const auto x0 = static_cast<std::int32_t>(left);
    const auto y0 = static_cast<std::int32_t>(top);
    const auto x1 = static_cast<std::int32_t>(std::ceil(right));
    const auto y1 = static_cast<std::int32_t>(std::ceil(bottom));
    const VkRect2D scissor{{x0, y0}, {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
    vkCmdSetScissor(o.cmd, 0, 1, &scissor);
    // vertexOffset is added to every index, so 16-bit indices can reach lists placed past vertex
    // 65535 in the shared buffer.
    vkCmdDrawIndexed(o.cmd, indexCount, 1, firstIndex, static_cast<std::int32_t>(vertexOffset), 0);
}

void OverlayRenderer::end() {
    OverlayRendererImpl& o = *impl_;
    // Only a pass opened by begin is closed, so calling end twice or without begin records
    // nothing.
    if (o.active) {
        vkCmdEndRendering(o.cmd);
        o.active = false;
    }
}

} // namespace vantorel::gpu
