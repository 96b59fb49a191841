#pragma once

#include "assets/png_image.h"
#include "gpu/device.h"

#include <iosfwd>
#include <map>
#include <string>

namespace vantorel {

class DataFiles;
struct DataFile;

struct TextureRecord {
    gpu::Texture* texture = nullptr;
};

// Textures by name: PNG data files decoded once, and the device's own named targets. Records are
// never replaced, except in a live run.
class TextureStore {
public:
    TextureStore(DataFiles& files, std::ostream& console) : files_(files), console_(console) {}

    void setDevice(gpu::Device* device) { device_ = device; }
    // Keeps the first record stored under a name.
    void addTexture(const std::string& name, gpu::Texture* texture);
    // The record for `name`, loading and decoding the PNG data file on first use.
    const TextureRecord* getTexture(const std::string& name);
    // Time spent reading, decoding and uploading PNG files so far.
    double loadSeconds() const { return loadSeconds_; }
    const std::map<std::string, TextureRecord>& records() const { return records_; }

    // Allows installTexture; set for a live run only.
    void enableReplacement() { replaceable_ = true; }
    // Main thread, between frames. A staged texture takes the place of the PNG texture `name`
    // under the same handle (the record and its gpu::Texture keep their addresses, so every object
    // and binding holding them sees the new image), or becomes the record of a name not loaded
    // yet. Throws Error without enableReplacement().
    const TextureRecord* installTexture(const std::string& name, gpu::StagedTexture staged);

private:
    DataFiles& files_;
    std::ostream& console_;
    gpu::Device* device_ = nullptr;
    std::map<std::string, TextureRecord> records_;
    TextureBudget budget_; // decoded bytes of the run's textures
    double loadSeconds_ = 0;
    bool replaceable_ = false;
};

// Decodes the PNG `file` (progress line to `console`) and stages it on `device`, as getTexture
// would load it, off the main thread. Throws the errors getTexture gives.
gpu::StagedTexture stageTextureFile(gpu::Device& device, const DataFile& file, std::ostream& console);

} // namespace vantorel
