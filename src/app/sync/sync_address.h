#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// Where -sync connects: HOST:PORT as given, and its parts.
struct SyncAddress {
    std::string text;
    std::string host;
    std::uint16_t port = 0;
};

// Reads HOST:PORT ("[::1]:1338" for an IPv6 address); throws "Invalid -sync ..." otherwise.
SyncAddress parseSyncAddress(const std::string& text);

} // namespace vantorel
