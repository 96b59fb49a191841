// Textures loaded off the main thread and installed between frames (live reload).
#include "assets/data_files.h"
#include "assets/png_image.h"
#include "error.h"
#include "render/texture_store.h"

namespace vantorel {

// Decodes the file and stages it on the device without touching any TextureStore, so it can run
// off the main thread. The error text matches getTexture's.
gpu::StagedTexture stageTextureFile(gpu::Device& device, const DataFile& file, std::ostream& console) {
    const PngImage image = decodePngImage(file, console);
    gpu::StagedTexture staged =
        device.stageTexture({image.width, image.height, image.format, false, false}, image.pixels.data(), image.rowPitch);
    if (!staged) {
        throw Error("Cannot create shader resource view in " + file.name);
    }
    return staged;
}

const TextureRecord* TextureStore::installTexture(const std::string& name, gpu::StagedTexture staged) {
    // The live-run check comes first, so outside a live run every call throws this message.
    if (!replaceable_) {
        throw Error("Textures are replaced only in a live run: " + name);
    }
    // Names starting with '#' belong to device targets such as "#colorbuffer" and the music
    // textures, so they are refused.
    if (!device_ || name.starts_with('#')) {
        throw Error("Cannot replace texture " + name);
    }
    if (const auto found = records_.find(name); found != records_.end()) {
        // The existing record and texture pointer are kept and only the image behind them changes.
        device_->replaceTexture(found->second.texture, std::move(staged));
        return &found->second;
    }
    // A name not yet loaded gets a new record from the adopted texture. std::map keeps the
    // returned address valid across later insertions.
    return &records_.emplace(name, TextureRecord{device_->adoptTexture(std::move(staged))}).first->second;
}

} // namespace vantorel
