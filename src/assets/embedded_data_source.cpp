/*
 * Indexes the three parallel tables of an export by name and serves each file as a span over the
 * table's own bytes.
 */
#include "assets/embedded_data_source.h"

#include "error.h"

#include <limits>

namespace vantorel {

EmbeddedDataSource::EmbeddedDataSource(std::size_t count, const char* const* names,
                                       const unsigned char* const* bytes, const std::size_t* sizes) {
    for (std::size_t i = 0; i < count; ++i) {
        files_.emplace(names[i], std::span<const std::uint8_t>(bytes[i], sizes[i]));
    }
}

DataContents EmbeddedDataSource::read(const std::string& name) const {
    const auto found = files_.find(name);
    if (found == files_.end()) {
        throw Error("Cannot open " + name);
    }
    // A span longer than 4294967295 bytes is refused, since DataFile::size holds 32 bits.
    if (found->second.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("File too large (4 GiB or more): " + name);
    }
    return found->second;
}

} // namespace vantorel
