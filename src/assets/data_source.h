#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantorel {

// The contents of one data file: bytes read into memory, which the registry then owns, or
// bytes that stay valid for the whole run (tables compiled into the program), used in place.
using DataContents = std::variant<std::vector<std::uint8_t>, std::span<const std::uint8_t>>;

// Where the data registry finds a file it has not registered yet.
class DataSource {
public:
    virtual ~DataSource() = default;

    // The whole contents of `name`. Throws Error("Cannot open " + name) when there is no such
    // file and Error("Cannot read " + name) when it cannot be read.
    virtual DataContents read(const std::string& name) const = 0;

    // Whether anything stands at `name`, readable or not: a missing optional file is no error,
    // but one that is there and cannot be read is.
    virtual bool exists(const std::string& name) const = 0;
};

} // namespace vantorel
