#pragma once

#include "assets/png_image.h"

#include <iosfwd>
#include <map>
#include <string>

namespace vantorel {

namespace gpu {
class Device;
struct Texture;
} // namespace gpu

class DataFiles;

struct TextureRecord {
    gpu::Texture* texture = nullptr;
};

// Textures by name: PNG data files decoded once, and the device's own named targets.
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

private:
    DataFiles& files_;
    std::ostream& console_;
    gpu::Device* device_ = nullptr;
    std::map<std::string, TextureRecord> records_;
    TextureBudget budget_; // decoded bytes of the run's textures
    double loadSeconds_ = 0;
};

} // namespace vantorel
