#include "app/authoring/overlay.h"

namespace vantorel {

// The release program plays the demo for its audience: it carries neither the overlay nor Dear
// ImGui. The authoring keys still work; Tab shows nothing.
std::unique_ptr<Overlay> createOverlay(gpu::Device&, platform::Window*) { return nullptr; }

} // namespace vantorel
