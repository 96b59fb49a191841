/*
 * Splits a -sync argument into host and port and accepts a bracketed IPv6 host. Anything else
 * throws Error with a usage example.
 */
#include "app/sync/sync_address.h"

#include "error.h"

namespace vantorel {
namespace {

std::uint16_t portOf(const std::string& text, const std::string& whole) {
    // Allowing at most five digits keeps std::stol in range; the range check then rejects "0",
    // "65536" and an empty port.
    const bool digits =
        !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::stol(text) : 0;
    if (port < 1 || port > 65535) {
        throw Error("Invalid -sync " + whole +
                    ": write HOST:PORT with a port from 1 to 65535, such as 127.0.0.1:1338");
    }
    return static_cast<std::uint16_t>(port);
}

} // namespace

SyncAddress parseSyncAddress(const std::string& text) {
    SyncAddress address{text, {}, 0};
    std::size_t colon = std::string::npos;
    if (text.starts_with('[')) {
        // "[::1]:1338" gives host "::1" and the colon just after the bracket. "[::1]" alone
        // contains no "]:" and is rejected.
        const std::size_t close = text.find("]:");
        if (close != std::string::npos) {
            address.host = text.substr(1, close - 1);
            colon = close + 1;
        }
    } else {
        // The split is at the last colon, so an unbracketed "::1:1338" reads as host "::1" and
        // port 1338.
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
