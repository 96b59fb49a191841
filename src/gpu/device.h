#pragma once

#include "gpu/format.h"
#include "gpu/program_layout.h"
#include "gpu/states.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::gpu {

struct Buffer;
struct Texture;
struct Sampler;
struct Program;
struct Readback;
struct DeviceImpl;

enum class BufferKind { Vertex, Index, Constant };

struct TextureDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Format format = Format::Undefined;
    bool renderTarget = false;
    bool depthTarget = false;
};

// SPIR-V of each stage of one program, indexed by stageIndex; empty for the stages it lacks.
struct ProgramStages {
    std::array<std::span<const std::uint8_t>, ProgramStageCount> code;

    std::span<const std::uint8_t>& operator[](ProgramStage stage) { return code[stageIndex(stage)]; }
    std::span<const std::uint8_t> operator[](ProgramStage stage) const { return code[stageIndex(stage)]; }
};

// A window to present to: the instance extensions its surface needs and how to make it.
struct PresentationSurface {
    std::vector<std::string> instanceExtensions;
    bool verticalSync = false; // present with FIFO (vertical sync) instead of the fastest mode
    // Creates the surface on the instance (a VkInstance) and returns it (a VkSurfaceKHR), or nullptr.
    std::function<void*(void* instance)> createSurface;
};

enum class PresentMode { Immediate, Mailbox, Fifo };

struct DeviceConfig {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool validation = false; // Khronos validation layer; messages go to standard error
    // Without a surface the device is headless: present() only submits the frame.
    const PresentationSurface* surface = nullptr;
};

struct DeviceStats {
    std::uint64_t pipelinesCreated = 0;
    double pipelineSeconds = 0; // time spent creating them
    std::uint64_t draws = 0;
    std::uint64_t validationMessages = 0;
};

// A Direct3D-11-like device with an immediate context, on Vulkan. Resources live as long as
// the device; bindings stay in their slots until something else is bound there.
class Device {
public:
    explicit Device(const DeviceConfig& config);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Creation returns nullptr on failure; callers report it with their own message.
    Buffer* createBuffer(BufferKind kind, std::uint32_t size, const void* initialData);
    Texture* createTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch);
    Sampler* createSampler(const SamplerDesc& desc);
    // On failure `failedStage` names the stage whose module could not be created.
    Program* createProgram(const ProgramStages& stages, ProgramStage* failedStage);

    Texture* backBuffer();
    Format backBufferFormat() const;
    std::uint32_t width() const;
    std::uint32_t height() const;

    // Immediate context.
    void setVertexBuffer(Buffer* buffer);
    void setIndexBuffer(Buffer* buffer);
    void setTopology(Topology topology);
    void setProgram(const Program* program);
    void setConstantBuffer(int slot, Buffer* buffer);
    void setSampler(int slot, Sampler* sampler);
    void setShaderResource(int slot, Texture* texture);
    void setRasterizer(const RasterizerDesc& desc);
    void setDepthStencil(const DepthStencilDesc* desc); // nullptr: the default state
    void setBlend(const BlendDesc* desc);               // nullptr: opaque
    void setRenderTargets(Texture* color, Texture* depth);
    void setViewport(float x, float y, float width, float height);
    void clearColor(Texture* target, const float rgba[4]);
    void clearDepth(Texture* target, float depth);
    void updateSubresource(Buffer* buffer, const void* data, std::uint32_t size);
    void drawIndexed(std::uint32_t indexCount);

    // Creates the pipeline the next draw with these states would need, ahead of time.
    void preparePipeline(const Program* program, const RasterizerDesc& rasterizer,
                         const DepthStencilDesc* depth, const BlendDesc* blend, Topology topology,
                         Format colorFormat, Format depthFormat);

    // Ends the frame: submits the recorded work and shows the back buffer in the window, if any.
    void present();
    // How frames reach the window (Immediate: no vertical sync); none when headless.
    std::optional<PresentMode> presentMode() const;
    // GPU time of whole frames from timestamp queries, while enabled, where the device has them:
    // that of the latest frame whose queries have been read, none before the first or without.
    void setGpuTiming(bool enabled);
    std::optional<double> gpuFrameMilliseconds() const;
    // Waits for the GPU and returns the back buffer as tightly packed 8-bit RGBA rows.
    std::vector<std::uint8_t> readBackBuffer();

    // Asynchronous readback: host-visible copies of the back buffer, one per frame in flight.
    // A readback the size of the back buffer; nullptr on failure. It lives as long as the device.
    Readback* createReadback();
    // Records a copy of the back buffer as it stands now into `readback`; it runs with the frame.
    void copyBackBuffer(Readback* readback);
    // Waits for the last copy into `readback` and returns its bytes: tightly packed rows in the
    // back buffer's format (B8G8R8A8). They stay valid until the next copy into it.
    std::span<const std::uint8_t> readbackPixels(Readback* readback);
    // Format of a texture (for pipeline preparation by callers).
    static Format formatOf(const Texture* texture);

    const DeviceStats& stats() const;

private:
    friend class OverlayRenderer; // records its own pass into the frame
    std::unique_ptr<DeviceImpl> impl_;
};

} // namespace vantorel::gpu
