/*
 * Makes the overlay for this build: an ImGuiOverlay on the given device and window.
 */
#include "app/authoring/imgui_overlay.h"

namespace vantorel {

std::unique_ptr<Overlay> createOverlay(gpu::Device& device, platform::Window* window) {
    return std::make_unique<ImGuiOverlay>(device, window);
}

} // namespace vantorel
