/*
 * Decodes the editor's byte stream into EditorMessage values and encodes the two messages the
 * client sends, with every integer big-endian and 32 bits wide. readEditorMessage looks only at
 * the front of the buffer. It first rejects an unknown command byte, then waits until the
 * command's fixed payload has arrived, then decodes and checks it. A caller can therefore pass
 * whatever has been received so far and move forward by the returned size.
 */
#include "app/sync/rocket_messages.h"

#include <cmath>
#include <cstring>

namespace vantorel::rocket {
namespace {

// Big-endian, most significant byte first: the bytes 00 00 01 02 read as 258.
std::uint32_t readU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

// The reverse of readU32: 258 appends the bytes 00 00 01 02.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Bytes after the command byte.
std::size_t payloadSize(std::uint8_t command) {
    // SET_KEY carries track, row and value as three 4-byte integers plus one interpolation byte,
    // 13 in all. DELETE_KEY carries track and row (8), SET_ROW a row (4) and PAUSE one flag byte.
    // GET_TRACK never reaches this switch because knownCommand rejects it first.
    switch (static_cast<Command>(command)) {
    case Command::SetKey:
        return 13;
    case Command::DeleteKey:
        return 8;
    case Command::SetRow:
        return 4;
    case Command::Pause:
        return 1;
    case Command::SaveTracks:
        return 0;
    default:
        return 0;
    }
}

// GET_TRACK is left out because only the client sends it; coming from the editor, it counts as
// unknown.
bool knownCommand(std::uint8_t command) {
    return command == static_cast<std::uint8_t>(Command::SetKey) ||
           command == static_cast<std::uint8_t>(Command::DeleteKey) ||
           command == static_cast<std::uint8_t>(Command::SetRow) ||
           command == static_cast<std::uint8_t>(Command::Pause) ||
           command == static_cast<std::uint8_t>(Command::SaveTracks);
}

// Called only from checkPlace, which is only reached for these three commands.
const char* commandName(Command command) {
    switch (command) {
    case Command::SetKey:
        return "SET_KEY";
    case Command::DeleteKey:
        return "DELETE_KEY";
    case Command::SetRow:
        return "SET_ROW";
    default:
        return "message";
    }
}

ReadResult malformed(std::string problem) {
    return {ReadStatus::Malformed, 0, std::move(problem)};
}

// The track index and row of SET_KEY and DELETE_KEY, and the row of SET_ROW.
std::string checkPlace(const EditorMessage& message, std::uint32_t trackCount) {
    const std::string name = commandName(message.command);
    // SET_ROW names no track, so only its row is checked. For a track index of 1 with trackCount
    // 1, the text ends "(1 track)".
    if (message.command != Command::SetRow && message.track >= trackCount) {
        return name + " for track " + std::to_string(message.track) + ", which was never sent (" +
               std::to_string(trackCount) + (trackCount == 1 ? " track)" : " tracks)");
    }
    if (message.row >= RowLimit) {
        return name + " at row " + std::to_string(message.row) + ", at or above 2^31";
    }
    return {};
}

} // namespace

ReadResult readEditorMessage(std::span<const std::uint8_t> bytes, std::uint32_t trackCount,
                             EditorMessage& message) {
    if (bytes.empty()) {
        return {};
    }
    const std::uint8_t command = bytes[0];
    // This check comes before the length check, so a stray byte is rejected at once instead of
    // being waited on.
    if (!knownCommand(command)) {
        return malformed("unknown command byte " + std::to_string(command));
    }
    const std::size_t size = 1 + payloadSize(command);
    // On Incomplete, `message` is left untouched; the caller keeps the bytes and tries again once
    // more have arrived.
    if (bytes.size() < size) {
        return {};
    }
    message = EditorMessage{};
    message.command = static_cast<Command>(command);
    const std::uint8_t* payload = bytes.data() + 1;
    switch (message.command) {
    case Command::SetKey: {
        message.track = readU32(payload);
        message.row = readU32(payload + 4);
        const std::uint32_t bits = readU32(payload + 8);
        // The value travels as the float's bit pattern inside a big-endian integer, and copying
        // the bits keeps it exact.
        std::memcpy(&message.value, &bits, sizeof bits);
        // Interpolation is checked before track and row, so a SET_KEY that is wrong in both
        // reports the interpolation.
        if (payload[12] > static_cast<std::uint8_t>(Interpolation::Ramp)) {
            return malformed("SET_KEY with interpolation " + std::to_string(payload[12]) + ", above 3");
        }
        message.interpolation = static_cast<Interpolation>(payload[12]);
        break;
    }
    case Command::DeleteKey:
        message.track = readU32(payload);
        message.row = readU32(payload + 4);
        break;
    case Command::SetRow:
        message.row = readU32(payload);
        break;
    case Command::Pause:
        message.pause = payload[0] != 0;
        break;
    default:
        break;
    }
    if (message.command == Command::SetKey || message.command == Command::DeleteKey ||
        message.command == Command::SetRow) {
        if (std::string problem = checkPlace(message, trackCount); !problem.empty()) {
            return malformed(std::move(problem));
        }
    }
    if (message.command == Command::SetKey && !std::isfinite(message.value)) {
        return malformed("SET_KEY with a value that is not a finite number");
    }
    // The size includes the command byte, so a complete SET_KEY reports 14.
    return {ReadStatus::Message, size, {}};
}

// The name goes out as its length followed by its bytes, with no terminator.
void appendGetTrack(std::vector<std::uint8_t>& out, std::string_view name) {
    out.push_back(static_cast<std::uint8_t>(Command::GetTrack));
    appendU32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void appendSetRow(std::vector<std::uint8_t>& out, std::uint32_t row) {
    out.push_back(static_cast<std::uint8_t>(Command::SetRow));
    appendU32(out, row);
}

} // namespace vantorel::rocket
