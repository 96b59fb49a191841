#pragma once

#include "assets/data_source.h"

#include <cstddef>
#include <functional>
#include <map>

namespace vantorel {

// Serves the data files of a build export compiled into the program (filelist.h's tables),
// in place: the bytes are never copied.
class EmbeddedDataSource : public DataSource {
public:
    // `count` entries of the three parallel tables: name, bytes and size of each file. The
    // tables must live as long as the program; a name listed twice keeps its first entry.
    EmbeddedDataSource(std::size_t count, const char* const* names, const unsigned char* const* bytes,
                       const std::size_t* sizes);

    DataContents read(const std::string& name) const override;
    bool exists(const std::string& name) const override { return files_.contains(name); }

private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> files_;
};

} // namespace vantorel
