#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel {

// The byte order of 4-byte pixels handed to the writer; the fourth byte is dropped.
enum class PixelOrder { Rgba, Bgra };

// Writes 8-bit RGB PNG files fast (libpng, zlib level 1 with run-length matching, the Sub
// filter on every row): made for many large frames, not for the smallest file. One writer per
// thread; it keeps its row buffer between frames.
class PngWriter {
public:
    // Encodes `pixels`, `height` tightly packed rows of `width` 4-byte pixels, into `png`
    // (replacing its contents, keeping its capacity). Throws Error("Cannot encode PNG") on failure.
    void encode(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, PixelOrder order,
                std::vector<std::uint8_t>& png);

private:
    std::vector<std::uint8_t> row_;
};

} // namespace vantorel
