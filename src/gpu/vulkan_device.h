#pragma once

// Internal to src/gpu: the Vulkan objects behind Device.

#include "gpu/device.h"
#include "gpu/program_layout.h"

#include <vulkan/vulkan.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vantorel::gpu {

inline constexpr int FramesInFlight = 2;

// Throws Error naming the call when a Vulkan call fails.
void check(VkResult result, const char* what);

struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

struct Buffer {
    std::optional<BufferKind> kind; // none: the device's own copy space (readback, texture upload)
    std::uint32_t size = 0;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
    // Constant buffers: the bytes last written, and where the current frame's copy lives.
    std::vector<std::uint8_t> contents;
    VkBuffer boundBuffer = VK_NULL_HANDLE;
    VkDeviceSize boundOffset = 0;
    std::uint64_t boundFrame = 0;
};

struct Texture {
    TextureDesc desc;
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    Allocation allocation;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    // Depth textures are sampled through a float copy made after they were written.
    Texture* sampledCopy = nullptr;
    Buffer* copyStaging = nullptr;
    bool copyStale = true;
    // Streaming textures: one staging buffer per frame slot, and the frame of the last update.
    std::array<Buffer*, FramesInFlight> streamStaging{};
    std::uint64_t streamedFrame = 0;
};

struct Sampler {
    VkSampler sampler = VK_NULL_HANDLE;
};

struct Program {
    std::array<VkShaderModule, ProgramStageCount> modules{}; // indexed by stageIndex
};

// A pipeline's program and states, made only by pipelineKey so that equal pipelines have equal
// keys.
struct PipelineKey {
    const Program* program = nullptr;
    PipelineDesc desc;
    auto operator<=>(const PipelineKey&) const = default;
};

struct FrameSlot {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    Buffer* constantRing = nullptr;
    VkDeviceSize ringOffset = 0;
    bool submitted = false;
    bool timerStarted = false; // the frame's first timestamp is recorded
    bool timerPending = false; // both timestamps are submitted, not read yet
    std::uint64_t submission = 0; // the number of its last submit
};

// A host-visible copy of the back buffer and the submit that fills it.
struct Readback {
    Buffer* buffer = nullptr;
    std::size_t slot = 0;
    std::uint64_t submission = 0;
    bool pending = false;
};

struct DeviceImpl;
struct PipelineMaker;

struct StagedProgramParts {
    DeviceImpl* owner = nullptr;
    std::unique_ptr<Program> program;
    std::vector<std::pair<PipelineKey, VkPipeline>> pipelines; // keyed by `program`
    double pipelineSeconds = 0;
};

struct StagedTextureParts {
    DeviceImpl* owner = nullptr;
    std::unique_ptr<Texture> texture; // created, not yet written
    std::unique_ptr<Buffer> pixels;   // tightly packed rows, host visible
};

// Objects no frame may use any more, destroyed once the submissions up to `afterSubmission`
// have finished.
struct RetiredObjects {
    std::uint64_t afterSubmission = 0;
    std::function<void(VkDevice)> destroy;
};

// The window's swap chain: the back buffer is copied into an acquired image at present.
struct SwapChain {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    std::vector<VkImage> images;
    std::vector<VkSemaphore> rendered; // per image: the frame's copy is done
    std::array<VkSemaphore, FramesInFlight> acquired{};
    bool stale = false; // out of date or suboptimal: recreated before the next frame
};

struct Bindings {
    Buffer* vertexBuffer = nullptr;
    Buffer* indexBuffer = nullptr;
    Topology topology = Topology::TriangleList;
    const Program* program = nullptr;
    std::array<Buffer*, ConstantSlots> constants{};
    std::array<Sampler*, SamplerSlots> samplers{};
    std::array<Texture*, TextureSlots> textures{};
    RasterizerDesc rasterizer;
    std::optional<DepthStencilDesc> depth;
    std::optional<BlendDesc> blend;
    Texture* colorTarget = nullptr;
    Texture* depthTarget = nullptr;
    VkViewport viewport{};
};

struct DeviceImpl {
    DeviceConfig config;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkPhysicalDeviceFeatures enabledFeatures{};
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;

    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<Sampler>> samplers;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::unique_ptr<Readback>> readbacks;
    std::map<PipelineKey, VkPipeline> pipelines;
    // Pipelines being made ahead of need on threads of their own (preparePipeline); started at
    // the first, they reach `pipelines` when collected.
    std::unique_ptr<PipelineMaker> pipelineMaker;

    Texture* backBuffer = nullptr;
    Texture* zeroTexture = nullptr;
    Buffer* zeroConstants = nullptr;
    Sampler* defaultSampler = nullptr;
    Buffer* readback = nullptr;

    std::array<FrameSlot, FramesInFlight> frames{};
    int frameIndex = 0;
    std::uint64_t frameSerial = 1;
    std::uint64_t submissions = 0; // queue submissions made so far
    bool recording = false;
    bool rendering = false;
    Texture* renderingColor = nullptr;
    Texture* renderingDepth = nullptr;
    VkPipeline boundPipeline = VK_NULL_HANDLE;

    Bindings bound;
    DeviceStats stats;
    SwapChain swap;

    VkQueryPool timestamps = VK_NULL_HANDLE; // two per frame slot; none without timestamp support
    double timestampNanoseconds = 0;         // per timestamp tick
    std::uint64_t timestampMask = 0;
    bool timingEnabled = false;
    std::optional<double> gpuFrameMilliseconds;
    std::uint64_t finishedSubmissions = 0;  // every submission up to this one has finished
    std::vector<RetiredObjects> retired;

    // device_setup.cpp
    void createInstance();
    void pickPhysicalDevice();
    std::optional<std::uint32_t> graphicsFamily(VkPhysicalDevice candidate) const;
    void createLogicalDevice();
    void createLayouts();
    void createFrames();
    void destroy();
    DeviceImpl();
    ~DeviceImpl();

    // swap_chain.cpp
    bool supportsPresent(VkPhysicalDevice candidate, std::uint32_t family) const;
    void createSurface();
    void createSwapChain();
    void destroySwapChain();
    void presentToWindow();

    // device_resources.cpp
    std::uint32_t memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags wanted) const;
    bool allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted, bool map,
                  Allocation& allocation);
    Buffer* makeBuffer(BufferKind kind, std::uint32_t size, VkBufferUsageFlags usage);
    Texture* makeTexture(const TextureDesc& desc);
    // Create the Vulkan objects of a record that is not (yet) in the device's lists; on failure
    // what was made stays in the record for destroyBufferObjects / destroyTextureObjects.
    bool createBufferObjects(Buffer& buffer, VkBufferUsageFlags usage);
    bool createTextureObjects(Texture& texture);
    // The modules of a program's stages; on failure names the stage, and keeps what was made.
    bool createModules(Program& program, const ProgramStages& stages, ProgramStage* failedStage);
    bool uploadTexture(Texture& texture, const void* pixels, std::uint32_t rowPitch);
    void runOnce(const std::function<void(VkCommandBuffer)>& record);

    // device_context.cpp
    FrameSlot& frame() { return frames[static_cast<std::size_t>(frameIndex)]; }
    VkCommandBuffer commands();
    void endRendering();
    void beginRendering();
    void transition(Texture& texture, VkImageLayout layout);
    VkCommandBuffer prepareTransferTarget(Texture& target);
    Texture* sampledTexture(Texture* texture);
    void refreshDepthCopy(Texture& depth);
    void bindConstants(Buffer& buffer);
    void prepareTextures(std::array<VkDescriptorImageInfo, TextureSlots>& images);
    void prepareConstants(std::array<VkDescriptorBufferInfo, ConstantSlots>& constants);
    void pushDescriptors(VkCommandBuffer cmd, const std::array<VkDescriptorImageInfo, TextureSlots>& images,
                         const std::array<VkDescriptorBufferInfo, ConstantSlots>& constants);
    VkPipeline pipelineFor(const PipelineKey& key);
    PipelineKey currentKey() const;
    void submit(bool wait, VkSemaphore waitFor = VK_NULL_HANDLE, VkSemaphore signal = VK_NULL_HANDLE);

    // frame_timer.cpp
    void createFrameTimer();
    void startFrameTimer(FrameSlot& slot);   // the slot's commands have just begun
    void stopFrameTimer(FrameSlot& slot);    // the frame is about to be submitted
    void collectFrameTimer(FrameSlot& slot); // the slot's fence has signalled
    // readback.cpp
    Buffer* makeReadbackBuffer(std::uint32_t size);
    void waitForSubmission(std::size_t slot, std::uint64_t submission);

    // device_pipelines.cpp
    VkPipeline createPipeline(const PipelineKey& key);
    // pipeline_maker.cpp
    void preparePipeline(const PipelineKey& key);
    bool isBeingPrepared(const PipelineKey& key) const;
    // Waits for the pipelines being made and puts them in the table; throws the first failure.
    void collectPreparedPipelines();
    void stopPipelineMaker(); // before the device goes

    // device_staging.cpp
    // Queues `destroy` until every submission so far, and the one being recorded, has finished.
    void retire(std::function<void(VkDevice)> destroy);
    // Notes that the submission `submission` and all before it have finished; destroys what waited.
    void submissionFinished(std::uint64_t submission);
    void uploadPixels(Texture& texture, Buffer& pixels);
};

// What sets one graphics pipeline apart; the rest every pipeline here shares: one viewport and
// scissor, both set per draw, one sample, dynamic rendering.
struct GraphicsPipelineStates {
    std::span<const VkPipelineShaderStageCreateInfo> stages;
    const VkPipelineVertexInputStateCreateInfo* vertexInput = nullptr;
    const VkPipelineInputAssemblyStateCreateInfo* assembly = nullptr;
    const VkPipelineTessellationStateCreateInfo* tessellation = nullptr; // none without patches
    const VkPipelineRasterizationStateCreateInfo* raster = nullptr;
    const VkPipelineDepthStencilStateCreateInfo* depth = nullptr;
    const VkPipelineColorBlendStateCreateInfo* blend = nullptr;
    const VkPipelineRenderingCreateInfo* rendering = nullptr;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

// Throws Error when Vulkan cannot make it.
VkPipeline createGraphicsPipeline(VkDevice device, const GraphicsPipelineStates& states);

// The key of `program` with `desc`; a depth state without a depth target is dropped.
PipelineKey pipelineKey(const Program* program, const PipelineDesc& desc);
void destroyBufferObjects(VkDevice device, const Buffer& buffer);
void destroyTextureObjects(VkDevice device, const Texture& texture);
void destroyProgramModules(VkDevice device, const Program& program);

VkFormat toVkFormat(Format format);
std::uint32_t bytesPerPixel(Format format);

} // namespace vantorel::gpu
