#pragma once

#include "assets/data_files.h"
#include "gpu/format.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vantorel {

// Largest width or height a texture may have: the 2-D size every device supports.
inline constexpr std::uint32_t MaxTextureSize = 16384;

// Decoded bytes one texture may take, and all the textures of a run together.
inline constexpr std::uint64_t MaxTextureBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t MaxAllTexturesBytes = std::uint64_t{1} << 30;

// What textures may still take. Each decode checks the size its header states against both
// limits before it allocates anything, and counts the texture when it succeeds.
struct TextureBudget {
    std::uint64_t perTexture = MaxTextureBytes;
    std::uint64_t allTextures = MaxAllTexturesBytes;
    std::uint64_t used = 0;
};

// A decoded PNG ready for upload: tightly packed rows, 16-bit samples little-endian.
struct PngImage {
    std::uint32_t width = 0, height = 0;
    gpu::Format format = gpu::Format::Undefined;
    std::uint32_t rowPitch = 0;
    std::vector<std::uint8_t> pixels;
};

// Prints "Loading texture: " + file.name and decodes the file's bytes. Grey 8/16 stays one
// channel; RGB 8/16 and palette 8 become RGBA of the same depth (tRNS gives alpha); RGBA 8/16
// is kept. Throws Error with "PNG decoder error in " + name for any LodePNG failure and for a
// palette index beyond the palette, "Unsupported format in " + name for other colour types and
// depths, and "Unsupported texture size WxH in " + name above MaxTextureSize on either side or,
// followed by the limit, when the decoded pixels would not fit `budget`.
PngImage decodePngImage(const DataFile& file, std::ostream& console, TextureBudget& budget);

// One texture on its own: only the per-texture limit applies.
PngImage decodePngImage(const DataFile& file, std::ostream& console);

} // namespace vantorel
