// Instance, physical and logical device, descriptor layout and frame resources.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <cstring>
#include <iostream>
#include <string>

namespace vantorel::gpu {
namespace {

// Required whenever config.validation is set. createInstance throws if this layer is not
// installed.
constexpr const char* ValidationLayer = "VK_LAYER_KHRONOS_validation";
// 4u << 20 is 4,194,304 bytes (4 MiB) of constant-buffer space for each frame slot.
constexpr VkDeviceSize ConstantRingSize = 4u << 20;

// Counts each warning or error in the owning DeviceImpl's stats, which createInstance passes as
// user data, and prints the message. Lower severities are never requested by the messenger.
VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user) {
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        static_cast<DeviceImpl*>(user)->stats.validationMessages++;
        std::cerr << "Vulkan validation: " << data->pMessage << std::endl;
    }
    // Returning VK_FALSE lets the call that raised the message go on, as Vulkan requires of
    // application callbacks.
    return VK_FALSE;
}

// Uses the usual two-call enumeration: the first call gets the count, the second fills a vector of
// that size.
bool hasLayer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const auto& layer : layers) {
        if (std::strcmp(layer.layerName, name) == 0) {
            return true;
        }
    }
    return false;
}

bool hasDeviceExtension(VkPhysicalDevice device, const char* name) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    for (const auto& extension : extensions) {
        if (std::strcmp(extension.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

// Lower ranks are preferred: discrete GPUs first, then integrated, virtual, CPU, and any other
// type last.
int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
    default: return 4;
    }
}

} // namespace

// Turns any non-success result into an Error naming the call and the numeric VkResult, for example
// "(-1)" for VK_ERROR_OUT_OF_HOST_MEMORY.
void check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw Error(std::string("Vulkan call failed: ") + what + " (" + std::to_string(result) + ")");
    }
}

void DeviceImpl::createInstance() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Vantorel";
    // Requests 1.3 to match pickPhysicalDevice, which accepts only devices reporting at least 1.3.
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    if (config.surface) {
        // These pointers borrow config.surface's strings, which must stay alive until
        // vkCreateInstance returns.
        for (const std::string& name : config.surface->instanceExtensions) {
            extensions.push_back(name.c_str());
        }
    }
    if (config.validation) {
        // Validation is mandatory once requested: a missing layer throws instead of carrying on
        // without it.
        if (!hasLayer(ValidationLayer)) {
            throw Error("Device creation failed: the Vulkan validation layer is not installed");
        }
        layers.push_back(ValidationLayer);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        throw Error("Device creation failed");
    }
    if (config.validation) {
        VkDebugUtilsMessengerCreateInfoEXT messengerInfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        messengerInfo.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        messengerInfo.pfnUserCallback = onValidationMessage;
        messengerInfo.pUserData = this;
        // The messenger entry point belongs to an extension and must be looked up on the instance.
        // A null result is reported through check as VK_ERROR_EXTENSION_NOT_PRESENT.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        check(create ? create(instance, &messengerInfo, nullptr, &messenger) : VK_ERROR_EXTENSION_NOT_PRESENT,
              "vkCreateDebugUtilsMessengerEXT");
    }
}

void DeviceImpl::pickPhysicalDevice() {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    // Starts above every possible rank, so the first usable device is always taken.
    int bestRank = 1 << 30;
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(candidate, &props);
        VkPhysicalDeviceFeatures features;
        vkGetPhysicalDeviceFeatures(candidate, &features);
        // Without a window, any device qualifies here. With a window, a device also needs the
        // swapchain extension and a graphics family that can present to the surface.
        const bool presents = !config.surface || (hasDeviceExtension(candidate, VK_KHR_SWAPCHAIN_EXTENSION_NAME) &&
                                                  graphicsFamily(candidate).has_value());
        const bool usable = props.apiVersion >= VK_API_VERSION_1_3 && features.tessellationShader &&
                            features.geometryShader &&
                            hasDeviceExtension(candidate, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME) && presents;
        // The strict comparison keeps the first enumerated device among equal ranks. Example: with
        // two usable discrete GPUs, the first wins. An integrated GPU listed first is replaced by
        // a later usable discrete one.
        if (usable && deviceRank(props.deviceType) < bestRank) {
            bestRank = deviceRank(props.deviceType);
            physical = candidate;
            properties = props;
        }
    }
    if (physical == VK_NULL_HANDLE) {
        throw Error(std::string("Device creation failed: no Vulkan 1.3 device with tessellation, geometry shaders "
                                "and push descriptors") +
                    (config.surface ? " that can present to the window" : ""));
    }
    // Cached for memoryType, which searches these types on every allocation.
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);
}

// A queue family that draws and, with a window, presents to its surface.
std::optional<std::uint32_t> DeviceImpl::graphicsFamily(VkPhysicalDevice candidate) const {
    // Returns the first family that has graphics and, when a surface is configured, can present.
    // That single family serves both drawing and presentation.
    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, families.data());
    for (std::uint32_t i = 0; i < familyCount; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (!config.surface || supportsPresent(candidate, i))) {
            return i;
        }
    }
    return std::nullopt;
}

// Must run after pickPhysicalDevice. It repeats the family search on the chosen device, and
// pickPhysicalDevice has already checked that a suitable family exists when a surface is
// configured.
void DeviceImpl::createLogicalDevice() {
    const std::optional<std::uint32_t> family = graphicsFamily(physical);
    if (!family) {
        throw Error("Device creation failed: no graphics queue");
    }
    queueFamily = *family;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceFeatures available;
    vkGetPhysicalDeviceFeatures(physical, &available);
    // Tessellation and geometry are forced on because pickPhysicalDevice accepted only devices
    // with both. The other three follow what the device offers and are read later by
    // createPipeline and createSampler.
    enabledFeatures.tessellationShader = VK_TRUE;
    enabledFeatures.geometryShader = VK_TRUE;
    enabledFeatures.fillModeNonSolid = available.fillModeNonSolid;
    enabledFeatures.depthClamp = available.depthClamp;
    enabledFeatures.samplerAnisotropy = available.samplerAnisotropy;

    VkPhysicalDeviceVulkan13Features available13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 available2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    available2.pNext = &available13;
    vkGetPhysicalDeviceFeatures2(physical, &available2);
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // Vulkan 1.3 devices must support dynamic rendering, and createPipeline relies on it in place
    // of render passes.
    features13.dynamicRendering = VK_TRUE;
    // HLSL "discard" compiles to OpDemoteToHelperInvocation for Vulkan 1.3.
    features13.shaderDemoteToHelperInvocation = available13.shaderDemoteToHelperInvocation;
    // Push descriptors are needed on every device: pickPhysicalDevice checks for them and
    // createLayouts uses them. The swapchain extension is added only with a window.
    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (config.surface) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }
    // HLSL modules carry semantic decorations that need these where the driver has them.
    for (const char* optional : {VK_GOOGLE_HLSL_FUNCTIONALITY_1_EXTENSION_NAME, VK_GOOGLE_USER_TYPE_EXTENSION_NAME}) {
        if (hasDeviceExtension(physical, optional)) {
            extensions.push_back(optional);
        }
    }
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features13;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // Core features go through pEnabledFeatures, while the 1.3 features ride on pNext.
    // VkPhysicalDeviceFeatures2 is therefore not chained here.
    info.pEnabledFeatures = &enabledFeatures;
    if (vkCreateDevice(physical, &info, nullptr, &device) != VK_SUCCESS) {
        throw Error("Device creation failed");
    }
    vkGetDeviceQueue(device, queueFamily, 0, &queue);
    // The push-descriptor command is an extension function, so it is fetched from the device.
    // Without it, resources cannot be bound under this layout, so creation throws.
    pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(device, "vkCmdPushDescriptorSetKHR"));
    if (!pushDescriptorSet) {
        throw Error("Device creation failed: push descriptors unavailable");
    }
}

// One layout for every program, at the bindings of program_layout.h.
void DeviceImpl::createLayouts() {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    auto add = [&](std::uint32_t binding, VkDescriptorType type) {
        VkDescriptorSetLayoutBinding entry{};
        entry.binding = binding;
        entry.descriptorType = type;
        entry.descriptorCount = 1;
        // Each binding is visible to every graphics stage, so programs need not say which stage
        // reads it.
        entry.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        bindings.push_back(entry);
    };
    // Builds three runs of bindings starting at ConstantBindingBase, TextureBindingBase and
    // SamplerBindingBase. The runs must not overlap, because a binding number may appear only once
    // in a set layout.
    for (std::uint32_t i = 0; i < ConstantSlots; ++i) {
        add(ConstantBindingBase + i, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    }
    for (std::uint32_t i = 0; i < TextureSlots; ++i) {
        add(TextureBindingBase + i, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    }
    for (std::uint32_t i = 0; i < SamplerSlots; ++i) {
        add(SamplerBindingBase + i, VK_DESCRIPTOR_TYPE_SAMPLER);
    }
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // With the push-descriptor flag, no descriptor pool or set is allocated. Descriptors are
    // written into the command buffer through pushDescriptorSet instead.
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    // The layout has a single set and no push constants. createPipeline builds every pipeline with
    // this layout.
    check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout), "vkCreatePipelineLayout");
}

void DeviceImpl::createFrames() {
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // The reset flag lets each frame's command buffer be reset on its own, rather than only the
    // whole pool at once.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    check(vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool), "vkCreateCommandPool");
    for (FrameSlot& slot : frames) {
        VkCommandBufferAllocateInfo allocInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocInfo.commandPool = commandPool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        check(vkAllocateCommandBuffers(device, &allocInfo, &slot.commands), "vkAllocateCommandBuffers");
        // No flags are set, so each fence starts unsignalled.
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        check(vkCreateFence(device, &fenceInfo, nullptr, &slot.fence), "vkCreateFence");
        // Each slot's constant ring comes from makeBuffer, so it is host-mapped and sits in
        // buffers, where destroy() releases it with the rest.
        slot.constantRing = makeBuffer(BufferKind::Constant, ConstantRingSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        if (!slot.constantRing) {
            throw Error("Cannot create constant buffer");
        }
    }
}

// Also handles a device that was only partly created. Handles never made are VK_NULL_HANDLE, which
// Vulkan's destroy calls ignore, and the device, surface, messenger and instance are each checked
// before use.
void DeviceImpl::destroy() {
    if (device) {
        stopPipelineMaker();
        // Waits for all queued GPU work before destroying any object that work might still use.
        vkDeviceWaitIdle(device);
        submissionFinished(submissions);
        destroySwapChain();
        // Pipelines and shader modules go first, before the pipeline layout, descriptor set layout
        // and device they were built against.
        for (auto& [key, pipeline] : pipelines) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        for (auto& program : programs) {
            for (VkShaderModule module : program->modules) {
                vkDestroyShaderModule(device, module, nullptr);
            }
        }
        for (auto& sampler : samplers) {
            vkDestroySampler(device, sampler->sampler, nullptr);
        }
        for (auto& texture : textures) {
            vkDestroyImageView(device, texture->view, nullptr);
            vkDestroyImage(device, texture->image, nullptr);
            vkFreeMemory(device, texture->allocation.memory, nullptr);
        }
        for (auto& buffer : buffers) {
            vkDestroyBuffer(device, buffer->buffer, nullptr);
            vkFreeMemory(device, buffer->allocation.memory, nullptr);
        }
        for (FrameSlot& slot : frames) {
            vkDestroyFence(device, slot.fence, nullptr);
        }
        vkDestroyQueryPool(device, timestamps, nullptr);
        vkDestroyCommandPool(device, commandPool, nullptr);
        vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    // The surface and messenger are children of the instance rather than the device, so they are
    // destroyed after the device and before the instance, which goes last.
    if (swap.surface) {
        vkDestroySurfaceKHR(instance, swap.surface, nullptr);
    }
    if (messenger) {
        auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        destroyMessenger(instance, messenger, nullptr);
    }
    if (instance) {
        vkDestroyInstance(instance, nullptr);
    }
}

} // namespace vantorel::gpu
