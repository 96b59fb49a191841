#pragma once

#include <string>

namespace vantorel {

namespace gpu {
class Device;
}

// Writes the back buffer as it was last presented to `path` as an 8-bit RGB PNG, replacing
// what stands there (a link is not followed); throws "Cannot write " + path.
void writeSnapshot(gpu::Device& device, const std::string& path);

} // namespace vantorel
