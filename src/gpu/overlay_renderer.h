#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vantorel::gpu {

class Device;
struct OverlayRendererImpl;

// One overlay vertex: position in display pixels (y down), font texture coordinate, and colour
// as R, G, B, A bytes.
struct OverlayVertex {
    float x, y;
    float u, v;
    std::uint32_t rgba;
};
static_assert(sizeof(OverlayVertex) == 20);

// The RGBA8 font texture the overlay's draws sample.
struct OverlayFont {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::uint8_t* rgba = nullptr;
};

// A rectangle in display pixels that a draw is cut to.
struct OverlayClip {
    float left, top, right, bottom;
};

struct OverlayListStart {
    std::uint32_t firstVertex = 0;
    std::uint32_t firstIndex = 0;
};

// Draws 2-D user-interface triangles onto the back buffer, over whatever the frame drew there,
// blended by alpha and cut to clip rectangles, with its own program and vertex layout. It leaves
// the device's bindings as they were and must not outlive the device.
class OverlayRenderer {
public:
    // Throws Error when the program, pipeline or font texture cannot be made.
    OverlayRenderer(Device& device, const OverlayFont& font);
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Starts the overlay pass of this frame: positions span `displayWidth` x `displayHeight`
    // over the whole back buffer, and up to the counts given follow.
    void begin(float displayWidth, float displayHeight, std::uint32_t vertexCount, std::uint32_t indexCount);
    // Adds one list's vertices (bytes laid out as OverlayVertex) and 16-bit indices.
    OverlayListStart append(std::span<const std::byte> vertices, std::span<const std::uint16_t> indices);
    // Draws `indexCount` indices from `firstIndex`, each offset by `vertexOffset`, within `clip`.
    void draw(const OverlayClip& clip, std::uint32_t indexCount, std::uint32_t firstIndex, std::uint32_t vertexOffset);
    void end();

private:
    std::unique_ptr<OverlayRendererImpl> impl_;
};

} // namespace vantorel::gpu
