#include "app/sync/sync_address.h"

#include "decl/value_readers.h"
#include "error.h"

namespace vantorel {
namespace {

std::uint16_t portOf(const std::string& text, const std::string& whole) {
    const std::optional<std::int64_t> port = text.size() <= 5 ? readWholeNumber(text, 1, 65535) : std::nullopt;
    if (!port) {
        throw Error("Invalid -sync " + whole +
                    ": write HOST:PORT with a port from 1 to 65535, such as 127.0.0.1:1338");
    }
    return static_cast<std::uint16_t>(*port);
}

} // namespace

SyncAddress parseSyncAddress(const std::string& text) {
    SyncAddress address{text, {}, 0};
    std::size_t colon = std::string::npos;
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close != std::string::npos) {
            address.host = text.substr(1, close - 1);
            colon = close + 1;
        }
    } else {
        colon = text.rfind(':');
        if (colon != std::string::npos) {
            address.host = text.substr(0, colon);
        }
    }
    if (colon == std::string::npos || address.host.empty()) {
        throw Error("Invalid -sync " + text + ": write HOST:PORT, such as 127.0.0.1:1338");
    }
    address.port = portOf(text.substr(colon + 1), text);
    return address;
}

} // namespace vantorel
