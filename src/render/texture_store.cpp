/*
 * Serves textures by name from one map. Device targets come in through addTexture, and PNG data
 * files are loaded on their first getTexture. setDevice must run before any name not already in
 * the map is requested, or getTexture throws. Each successful PNG load adds its time to
 * loadSeconds.
 */
#include "render/texture_store.h"

#include "assets/data_files.h"
#include "assets/png_image.h"
#include "error.h"
#include "gpu/device.h"

#include <chrono>

namespace vantorel {

void TextureStore::addTexture(const std::string& name, gpu::Texture* texture) {
    // emplace does not overwrite, so a second texture under an existing name is ignored.
    records_.emplace(name, TextureRecord{texture});
}

const TextureRecord* TextureStore::getTexture(const std::string& name) {
    if (const auto found = records_.find(name); found != records_.end()) {
        return &found->second;
    }
    // The timer covers reading, decoding and uploading. A throw skips the loadSeconds_ update, so
    // only successful loads are counted.
    const auto start = std::chrono::steady_clock::now();
    const DataFile& file = files_.getDataFile(name);
    const PngImage image = decodePngImage(file, console_, budget_);
    gpu::Texture* texture =
        device_ ? device_->createTexture({image.width, image.height, image.format, false, false}, image.pixels.data(),
                                         image.rowPitch)
                : nullptr;
    if (!texture) {
        throw Error("Cannot create shader resource view in " + name);
    }
    loadSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // std::map nodes never move, so the returned pointer stays valid as more textures are added.
    return &records_.emplace(name, TextureRecord{texture}).first->second;
}

} // namespace vantorel
