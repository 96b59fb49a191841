#pragma once

// The messages of a Rocket sync editor and its client. Integers are big-endian, unsigned 32-bit.

#include "scene/track.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::rocket {

inline constexpr std::string_view ClientGreeting = "hello, synctracker!";
inline constexpr std::string_view EditorGreeting = "hello, demo!";

enum class Command : std::uint8_t {
    SetKey = 0,
    DeleteKey = 1,
    GetTrack = 2,
    SetRow = 3,
    Pause = 4,
    SaveTracks = 5
};

// One message from the editor.
struct EditorMessage {
    Command command = Command::SetRow;
    std::uint32_t track = 0; // SetKey, DeleteKey: the track's index on this connection
    std::uint32_t row = 0;   // SetKey, DeleteKey, SetRow
    float value = 0;         // SetKey
    Interpolation interpolation = Interpolation::Step; // SetKey
    bool pause = false;                                // Pause: true pauses, false plays
};

enum class ReadStatus { Message, Incomplete, Malformed };

struct ReadResult {
    ReadStatus status = ReadStatus::Incomplete;
    std::size_t size = 0; // bytes the message took (Message)
    std::string problem;  // what was wrong (Malformed)
};

// Reads the message at the start of `bytes`, from an editor that was sent `trackCount` tracks:
// Incomplete until all its bytes have arrived; Malformed for an unknown command byte, a track
// index never sent, a value that is not finite, a row at or above 2^31 or an interpolation above
// 3. Allocates nothing unless the message is malformed.
ReadResult readEditorMessage(std::span<const std::uint8_t> bytes, std::uint32_t trackCount,
                             EditorMessage& message);

// Appends a GET_TRACK (the track's name) or a SET_ROW to `out`.
void appendGetTrack(std::vector<std::uint8_t>& out, std::string_view name);
void appendSetRow(std::vector<std::uint8_t>& out, std::uint32_t row);

} // namespace vantorel::rocket
