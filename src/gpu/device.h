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
    std::uint64_t pipelinesStaged = 0; // made off the main thread and adopted (live reload)
    std::uint64_t draws = 0;
    std::uint64_t validationMessages = 0;
};

// The states a pipeline is made for, besides its program.
struct PipelineDesc {
    RasterizerDesc rasterizer;
    std::optional<DepthStencilDesc> depth; // none: the default state; ignored without a depth format
    std::optional<BlendDesc> blend;        // none: opaque
    Topology topology = Topology::TriangleList;
    Format colorFormat = Format::Undefined;
    Format depthFormat = Format::Undefined;
    auto operator<=>(const PipelineDesc&) const = default;
};

struct StagedProgramParts;
struct StagedTextureParts;

// A program and the pipelines made for it off the main thread, not yet known to the device.
// Dropping it destroys what it holds.
class StagedProgram {
public:
    StagedProgram();
    ~StagedProgram();
    StagedProgram(StagedProgram&&) noexcept;
    StagedProgram& operator=(StagedProgram&&) noexcept;
    explicit operator bool() const { return parts_ != nullptr; }

private:
    friend class Device;
    std::unique_ptr<StagedProgramParts> parts_;
};

// A texture made and filled off the main thread, not yet uploaded nor known to the device.
class StagedTexture {
public:
    StagedTexture();
    ~StagedTexture();
    StagedTexture(StagedTexture&&) noexcept;
    StagedTexture& operator=(StagedTexture&&) noexcept;
    explicit operator bool() const { return parts_ != nullptr; }

private:
    friend class Device;
    std::unique_ptr<StagedTextureParts> parts_;
};

// A Direct3D-11-like device with an immediate context, on Vulkan. Resources live as long as
// the device; bindings stay in their slots until something else is bound there.
//
// Failures, one convention per kind of call:
// - Making a resource from the caller's data (create*, stageProgram, stageTexture): a null or
//   empty result. The data may be at fault (a size, a shader), so the caller reports it in its
//   own words ("Cannot create vertex buffer", the stage that failed, the texture's name).
// - Everything else (the constructor, pipelines, the context, recording and submitting work,
//   the upload a create* call submits, present, readback, adopting and replacing): throws
//   Error naming what failed. These are failures of the device, after which it cannot go on;
//   a call given an empty staged object or no target throws too.
class Device {
public:
    explicit Device(const DeviceConfig& config);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Buffer* createBuffer(BufferKind kind, std::uint32_t size, const void* initialData);
    Texture* createTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch);
    // A sampled texture whose whole contents updateTexture replaces while frames are drawn; it
    // keeps a staging buffer per frame in flight, so updates allocate nothing.
    Texture* createStreamingTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch);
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
    // Replaces the contents of a streaming texture: the copy is recorded into the frame now being
    // recorded, so the draws recorded after it read the new texels. False for a texture that is
    // not streaming or a row pitch below its rows.
    bool updateTexture(Texture* texture, const void* pixels, std::uint32_t rowPitch);
    void drawIndexed(std::uint32_t indexCount);

    // Copies all of `source` into `target` with its top-left corner at (x, y); the two share a
    // format and the copy fits inside `target`.
    void copyTexture(Texture* source, Texture* target, std::int32_t x, std::int32_t y);
    // Gives a render or depth target a new size, keeping its address (and so every binding of
    // it); its contents are undefined afterwards. False when the new image cannot be made.
    bool resizeTarget(Texture* target, std::uint32_t width, std::uint32_t height);

    // Starts making the pipeline the next draw with these states will need, ahead of time, on a
    // thread of the device's own (one per core): pipelines prepared one after another are made
    // side by side. A draw that needs one waits for it.
    void preparePipeline(const Program* program, const PipelineDesc& desc);
    // Waits for the pipelines being prepared and takes them into the device's tables; throws
    // Error naming the Vulkan call when one could not be made.
    void finishPipelines();

    // Live replacement. The stage* calls may run on any thread, also while the main thread
    // draws: they create Vulkan objects and touch none of the device's tables.
    // The program's modules; on failure `failedStage` is set as by createProgram.
    StagedProgram stageProgram(const ProgramStages& stages, ProgramStage* failedStage);
    // Adds the pipeline for `desc` to a staged program.
    void stagePipeline(StagedProgram& program, const PipelineDesc& desc);
    // The image, its memory and view, and the pixels in a staging buffer.
    StagedTexture stageTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch);

    // Main thread, between frames. The states of every pipeline made so far for `program`,
    // those being prepared included (it waits for them).
    std::vector<PipelineDesc> pipelinesOf(const Program* program) const;
    // A staged program becomes a device program, with its pipelines.
    Program* adoptProgram(StagedProgram staged);
    // `target` takes the staged program's modules and pipelines and keeps its address; its old
    // modules and pipelines are destroyed once the frames that used them have finished.
    void replaceProgram(Program* target, StagedProgram staged);
    // A staged texture becomes a device texture; its upload is recorded into the next frame.
    Texture* adoptTexture(StagedTexture staged);
    // `target` takes the staged texture's image (size and format included) and keeps its address,
    // so every binding of it sees the new one; the old image goes once its frames have finished.
    void replaceTexture(Texture* target, StagedTexture staged);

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
    // A readback the size of the back buffer. It lives as long as the device.
    Readback* createReadback();
    // Records a copy of the back buffer as it stands now into `readback`; it runs with the frame.
    void copyBackBuffer(Readback* readback);
    // Waits for the last copy into `readback` and returns its bytes: tightly packed rows in the
    // back buffer's format (B8G8R8A8). They stay valid until the next copy into it.
    std::span<const std::uint8_t> readbackPixels(Readback* readback);
    // Format of a texture (for pipeline preparation by callers).
    static Format formatOf(const Texture* texture);
    // Size in bytes of a buffer (0 for none).
    static std::uint32_t sizeOf(const Buffer* buffer);

    const DeviceStats& stats() const;
    // The device and driver, as a key for what is kept about them between runs: changes with
    // the driver's version.
    std::string driverIdentity() const;

private:
    friend class OverlayRenderer; // records its own pass into the frame
    std::unique_ptr<DeviceImpl> impl_;
};

} // namespace vantorel::gpu
