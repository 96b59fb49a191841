// GPU time per frame: a timestamp when a frame's commands begin and one before it is submitted,
// read back when its frame slot comes round again.
#include "gpu/vulkan_device.h"

namespace vantorel::gpu {

// Timing stays off, with `timestamps` left null, when the queue family has no valid timestamp bits
// or the period is not positive. Each frame slot owns two queries: 2*i for the start and 2*i+1 for
// the end. Example: 36 valid bits give a mask with the low 36 bits set.
void DeviceImpl::createFrameTimer() {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    const std::uint32_t validBits = queueFamily < count ? families[queueFamily].timestampValidBits : 0;
    if (validBits == 0 || properties.limits.timestampPeriod <= 0) {
        return;
    }
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = 2 * FramesInFlight;
    if (vkCreateQueryPool(device, &info, nullptr, &timestamps) != VK_SUCCESS) {
        timestamps = VK_NULL_HANDLE;
        return;
    }
    timestampNanoseconds = properties.limits.timestampPeriod;
    timestampMask = validBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << validBits) - 1;
}

void DeviceImpl::startFrameTimer(FrameSlot& slot) {
    // A slot whose results are still unread is not restarted, so its pair is never reset before it
    // is collected.
    if (!timestamps || !timingEnabled || slot.timerStarted || slot.timerPending) {
        return;
    }
    const auto first = static_cast<std::uint32_t>(2 * frameIndex);
    // Queries must be reset before they are written again, so the reset is recorded into the same
    // commands.
    vkCmdResetQueryPool(slot.commands, timestamps, first, 2);
    vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, timestamps, first);
    slot.timerStarted = true;
}

void DeviceImpl::stopFrameTimer(FrameSlot& slot) {
    if (!slot.timerStarted) {
        return;
    }
    // Rendering is ended so the end stamp comes after all of the frame's draws.
    endRendering();
    vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, timestamps,
                        static_cast<std::uint32_t>(2 * frameIndex + 1));
    slot.timerStarted = false;
    slot.timerPending = true;
}

// Without a wait flag, results that are not yet available return VK_NOT_READY and leave the last
// value unchanged. The masked difference survives a counter wrap: with 36 bits, going from 2^36-10
// to 5 gives 15 ticks. Ticks times nanoseconds per tick times 1e-6 gives milliseconds.
void DeviceImpl::collectFrameTimer(FrameSlot& slot) {
    if (!slot.timerPending) {
        return;
    }
    slot.timerPending = false;
    std::uint64_t ticks[2] = {0, 0};
    const auto first = static_cast<std::uint32_t>(2 * frameIndex);
    if (vkGetQueryPoolResults(device, timestamps, first, 2, sizeof(ticks), ticks, sizeof(ticks[0]),
                              VK_QUERY_RESULT_64_BIT) != VK_SUCCESS) {
        return;
    }
    const std::uint64_t elapsed = ((ticks[1] & timestampMask) - (ticks[0] & timestampMask)) & timestampMask;
    // A reading that arrives after timing was switched off is dropped, so the reset value stays
    // empty.
    if (timingEnabled) {
        gpuFrameMilliseconds = static_cast<double>(elapsed) * timestampNanoseconds * 1e-6;
    }
}

void Device::setGpuTiming(bool enabled) {
    impl_->timingEnabled = enabled;
    if (!enabled) {
        impl_->gpuFrameMilliseconds.reset();
    }
}

std::optional<double> Device::gpuFrameMilliseconds() const { return impl_->gpuFrameMilliseconds; }

} // namespace vantorel::gpu
