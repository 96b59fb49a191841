#pragma once

#include "assets/data_files.h"
#include "gpu/format.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vantorel {

// Largest width or height a texture may have: the 2-D size every device supports.
inline constexpr std::uint32_t MaxTextureSize = 16384;

// A decoded PNG ready for upload: tightly packed rows, 16-bit samples little-endian.
struct PngImage {
    std::uint32_t width = 0, height = 0;
    gpu::Format format = gpu::Format::Undefined;
    std::uint32_t rowPitch = 0;
    std::vector<std::uint8_t> pixels;
};

// Prints "Loading texture: " + file.name and decodes the file's bytes. Grey 8/16 stays one
// channel; RGB 8/16 and palette 8 become RGBA of the same depth (tRNS gives alpha); RGBA 8/16
// is kept. Throws Error with "PNG decoder error in " + name for any LodePNG failure,
// "Unsupported format in " + name for other colour types and depths, and
// "Unsupported texture size WxH in " + name above MaxTextureSize on either side.
PngImage decodePngImage(const DataFile& file, std::ostream& console);

} // namespace vantorel
