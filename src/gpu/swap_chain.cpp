// The window's swap chain. Frames are drawn into the offscreen back buffer; present copies it
// into the acquired swap-chain image, so the rest of the device never sees the window.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <algorithm>

namespace vantorel::gpu {
namespace {

// Enumerates in the usual two calls, count then contents, and throws when the list is empty.
// B8G8R8A8 is searched across the whole list before R8G8B8A8, and the first listed entry is the
// last resort; the colour space returned is whichever the chosen entry carries.
VkSurfaceFormatKHR chooseSurfaceFormat(VkPhysicalDevice physical, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
    if (formats.empty()) {
        throw Error("Device creation failed: the window offers no surface format");
    }
    // The back buffer is B8G8R8A8 UNORM: the same or its RGBA twin copies without a colour change.
    for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
        for (const VkSurfaceFormatKHR& format : formats) {
            if (format.format == wanted) {
                return format;
            }
        }
    }
    return formats.front();
}

// Immediate (no vertical sync) where available, else mailbox, else the always present FIFO;
// FIFO when vertical sync is asked for.
VkPresentModeKHR choosePresentMode(VkPhysicalDevice physical, VkSurfaceKHR surface, bool verticalSync) {
    if (verticalSync) {
        return VK_PRESENT_MODE_FIFO_KHR;
    }
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
    // The initializer list sets the preference, not the driver's order: a surface listing both
    // modes gets immediate.
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}) {
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) {
            return wanted;
        }
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkSemaphore createSemaphore(VkDevice device) {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    check(vkCreateSemaphore(device, &info, nullptr, &semaphore), "vkCreateSemaphore");
    return semaphore;
}

// Covers only mip 0, layer 0 of the colour aspect, with transfer as both source and destination
// stage, so it suits just the layout changes around the present blit; ignored queue families mean
// no ownership transfer.
void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                  VkAccessFlags dstAccess) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

} // namespace

// Reads swap.surface, so createSurface must have run first; a failed query counts the same as no
// support.
bool DeviceImpl::supportsPresent(VkPhysicalDevice candidate, std::uint32_t family) const {
    VkBool32 supported = VK_FALSE;
    return vkGetPhysicalDeviceSurfaceSupportKHR(candidate, family, swap.surface, &supported) == VK_SUCCESS &&
           supported == VK_TRUE;
}

void DeviceImpl::createSurface() {
    // Without a window configuration no surface is made and swap.surface stays null, which
    // presentMode reports as no present mode.
    if (!config.surface) {
        return;
    }
    void* surface = config.surface->createSurface ? config.surface->createSurface(instance) : nullptr;
    if (!surface) {
        throw Error("Device creation failed: cannot create a Vulkan surface for the window");
    }
    swap.surface = reinterpret_cast<VkSurfaceKHR>(surface);
}

void DeviceImpl::createSwapChain() {
    VkSurfaceCapabilitiesKHR caps;
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, swap.surface, &caps),
          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    // Swap chain images are written only by the blit at present, so transfer-destination use is
    // the one usage asked for, and the surface must offer it.
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
        throw Error("Device creation failed: the window's images cannot be copied to");
    }
    const VkSurfaceFormatKHR format = chooseSurfaceFormat(physical, swap.surface);
    VkExtent2D extent = caps.currentExtent;
    // A current width of UINT32_MAX means the surface takes its size from the swap chain, so the
    // configured window size is used.
    if (extent.width == UINT32_MAX) {
        extent = {config.width, config.height};
    }
    swap.extent = extent;
    if (extent.width == 0 || extent.height == 0) {
        swap.stale = true; // minimised: nothing to present to until the window is back
        return;
    }
    // At least two images, capped when the surface sets a maximum (zero means none): minimum 3,
    // maximum 8 gives 3; minimum 1, maximum 1 gives 1.
    std::uint32_t imageCount = std::max(caps.minImageCount, 2u);
    if (caps.maxImageCount > 0) {
        imageCount = std::min(imageCount, caps.maxImageCount);
    }
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = swap.surface;
    info.minImageCount = imageCount;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Opaque when offered; otherwise x & -x keeps the lowest set bit of the supported mask, for
    // example 0b1010 gives 0b0010, so a single flag is passed.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                         -caps.supportedCompositeAlpha);
    info.presentMode = choosePresentMode(physical, swap.surface, config.surface->verticalSync);
    info.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(device, &info, nullptr, &swap.swapchain) != VK_SUCCESS) {
        throw Error("Device creation failed: cannot create the swap chain");
    }
    swap.format = format.format;
    swap.presentMode = info.presentMode;
    std::uint32_t count = 0;
    // The image count is read back rather than assumed from minImageCount; each image gets its own
    // rendered semaphore because present waits per image index.
    vkGetSwapchainImagesKHR(device, swap.swapchain, &count, nullptr);
    swap.images.resize(count);
    vkGetSwapchainImagesKHR(device, swap.swapchain, &count, swap.images.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        swap.rendered.push_back(createSemaphore(device));
    }
    // Acquire semaphores belong to frame slots, not images, since one must be handed to
    // vkAcquireNextImageKHR before the image index is known.
    for (VkSemaphore& semaphore : swap.acquired) {
        semaphore = createSemaphore(device);
    }
    swap.stale = false;
}

// Clears the image list without destroying its entries, since they belong to the swap chain;
// Vulkan ignores null handles here, so this also follows a createSwapChain that stopped at a zero
// extent.
void DeviceImpl::destroySwapChain() {
    for (VkSemaphore semaphore : swap.rendered) {
        vkDestroySemaphore(device, semaphore, nullptr);
    }
    for (VkSemaphore& semaphore : swap.acquired) {
        vkDestroySemaphore(device, semaphore, nullptr);
        semaphore = VK_NULL_HANDLE;
    }
    swap.rendered.clear();
    swap.images.clear();
    if (swap.swapchain) {
        vkDestroySwapchainKHR(device, swap.swapchain, nullptr);
        swap.swapchain = VK_NULL_HANDLE;
    }
}

// Copies the back buffer into the next window image and queues it for display. A window that
// changed under the swap chain gets a new one; until then frames are only submitted.
void DeviceImpl::presentToWindow() {
    if (swap.stale) {
        // Waits for the whole device because the old chain's images and semaphores may still be
        // used by earlier submissions.
        check(vkDeviceWaitIdle(device), "vkDeviceWaitIdle");
        destroySwapChain();
        createSwapChain();
        // Still minimised: the frame is submitted and nothing is presented; stale stays true, so
        // the next present tries again.
        if (!swap.swapchain) {
            submit(false);
            return;
        }
    }
    VkSemaphore acquired = swap.acquired[static_cast<std::size_t>(frameIndex)];
    std::uint32_t index = 0;
    const VkResult acquire = vkAcquireNextImageKHR(device, swap.swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index);
    // No image was acquired, so the frame is submitted without the acquire semaphore and the chain
    // is rebuilt at the next present.
    if (acquire == VK_ERROR_OUT_OF_DATE_KHR) {
        swap.stale = true;
        submit(false);
        return;
    }
    // Suboptimal still yields an image, so the frame is presented and the chain is marked stale
    // afterwards.
    if (acquire != VK_SUBOPTIMAL_KHR) {
        check(acquire, "vkAcquireNextImageKHR");
    }
    endRendering();
    VkCommandBuffer cmd = frame().commands;
    Texture& back = *backBuffer;
    transition(back, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const VkImage image = swap.images[index];
    // Starting from UNDEFINED discards the image's old contents, which the blit then overwrites
    // across the full extent.
    imageBarrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    VkImageBlit region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // Source and destination sizes may differ, so the blit scales: a 1280 x 720 back buffer into a
    // 1920 x 1080 window repeats pixels under nearest filtering.
    region.srcOffsets[1] = {static_cast<std::int32_t>(back.desc.width), static_cast<std::int32_t>(back.desc.height), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffsets[1] = {static_cast<std::int32_t>(swap.extent.width), static_cast<std::int32_t>(swap.extent.height),
                            1};
    vkCmdBlitImage(cmd, back.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &region, VK_FILTER_NEAREST);
    imageBarrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                 VK_ACCESS_TRANSFER_WRITE_BIT, 0);
    VkSemaphore rendered = swap.rendered[index];
    // The submit waits on the acquire semaphore and signals this image's rendered semaphore, which
    // the present below then waits on.
    submit(false, acquired, rendered);

    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &rendered;
    info.swapchainCount = 1;
    info.pSwapchains = &swap.swapchain;
    info.pImageIndices = &index;
    const VkResult presented = vkQueuePresentKHR(queue, &info);
    // Suboptimal from either call leads to a rebuild at the next present rather than an error.
    if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR || acquire == VK_SUBOPTIMAL_KHR) {
        swap.stale = true;
    } else {
        check(presented, "vkQueuePresentKHR");
    }
}

std::optional<PresentMode> Device::presentMode() const {
    if (!impl_->swap.surface) {
        return std::nullopt;
    }
    switch (impl_->swap.presentMode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
    default: return PresentMode::Fifo;
    }
}

} // namespace vantorel::gpu
