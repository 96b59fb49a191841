// Rocket editor messages: readEditorMessage over a stream of bytes as the client reads it, with
// the number of tracks sent from the first byte.
#include "app/sync/rocket_messages.h"
#include "fuzz_support.h"

#include <cmath>

using namespace vantorel;
using vantorel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte gives a track count from 0 to 255; all later bytes form the message stream.
    const std::uint32_t trackCount = data[0];
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    rocket::EditorMessage message;
    while (!bytes.empty()) {
        const rocket::ReadResult result = rocket::readEditorMessage(bytes, trackCount, message);
        if (result.status == rocket::ReadStatus::Incomplete) {
            // An Incomplete result is allowed only with fewer than 14 bytes left, which means no
            // message may need more bytes than that.
            check(bytes.size() < 14, "a whole message reads as incomplete");
            break;
        }
        if (result.status == rocket::ReadStatus::Malformed) {
            check(!result.problem.empty(), "a malformed message says what is wrong");
            break;
        }
        // Each accepted message consumes at least one byte, so the loop always moves forward and
        // ends.
        check(result.size >= 1 && result.size <= bytes.size(), "message size within the bytes");
        if (message.command == rocket::Command::SetKey) {
            check(message.track < trackCount && message.row < RowLimit && std::isfinite(message.value) &&
                      static_cast<std::uint8_t>(message.interpolation) <= 3,
                  "an accepted SET_KEY is in range");
        }
        if (message.command == rocket::Command::DeleteKey) {
            check(message.track < trackCount && message.row < RowLimit, "an accepted DELETE_KEY is in range");
        }
        if (message.command == rocket::Command::SetRow) {
            check(message.row < RowLimit, "an accepted SET_ROW is in range");
        }
        bytes = bytes.subspan(result.size);
    }
    return 0;
}
