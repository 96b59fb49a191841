/*
 * Turns the requests and answers that pass between a program and its compile helper into byte
 * messages, and back. Each field is a 32-bit number in the machine's byte order, a text (its
 * length, then its bytes) or a word list (its count, then its words), and every request starts
 * with its kind. Decoding goes through FieldReader, which fails for good at the first field that
 * runs past the end. Each count is checked against the bytes left before anything is allocated,
 * and a message is accepted only when every field fits and no bytes follow.
 */
#include "shaders/development/stage_compile_messages.h"

#include "gpu/program_layout.h"

#include <cstring>

namespace vantorel {
namespace {

// Numbers in the machine's own byte order: both ends are the same program.
void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(value));
}

// For example, "ab" becomes six bytes: the number 2, then 'a' and 'b'.
void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads fields from a message, failing for good at the first that does not fit in it.
class FieldReader {
public:
    // After a failed read, ok_ stays false and every later read gives zero or an empty text, so
    // callers check once, at the end, with complete.
    explicit FieldReader(std::span<const std::uint8_t> message) : rest_(message) {}

    std::uint32_t number() {
        std::uint32_t value = 0;
        copy(&value, sizeof(value));
        return value;
    }
    std::string text() {
        const std::uint32_t size = number();
        // The length is checked against the bytes left before the string is built, so a corrupt
        // length cannot cause a huge allocation.
        if (!ok_ || size > rest_.size()) {
            ok_ = false;
            return {};
        }
        std::string value(reinterpret_cast<const char*>(rest_.data()), size);
        rest_ = rest_.subspan(size);
        return value;
    }
    void copy(void* into, std::size_t size) {
        if (!ok_ || size > rest_.size()) {
            ok_ = false;
            return;
        }
        // A zero-length copy skips memcpy, since its pointers may then be null, as an empty
        // vector's data can be.
        if (size > 0) {
            std::memcpy(into, rest_.data(), size);
        }
        rest_ = rest_.subspan(size);
    }
    // Every field was there, and nothing follows them.
    bool complete() const { return ok_ && rest_.empty(); }
    std::size_t left() const { return rest_.size(); }

private:
    std::span<const std::uint8_t> rest_;
    bool ok_ = true;
};

void putWords(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& words) {
    putNumber(out, static_cast<std::uint32_t>(words.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    out.insert(out.end(), bytes, bytes + words.size() * sizeof(std::uint32_t));
}

// False when the count cannot be right: each item takes at least `least` bytes.
bool fits(std::uint32_t count, const FieldReader& reader, std::size_t least) { return count <= reader.left() / least; }

// fits is checked before resize. With 10 bytes left, a count of 2 passes and a count of 3 fails,
// so a corrupt count never sizes the vector beyond the message, and count times 4 cannot overflow.
bool readWords(FieldReader& reader, std::vector<std::uint32_t>& words) {
    const std::uint32_t count = reader.number();
    if (!fits(count, reader, sizeof(std::uint32_t))) {
        return false;
    }
    words.resize(count);
    reader.copy(words.data(), count * sizeof(std::uint32_t));
    return true;
}

// No kind is 0, so a message that starts with 0 is refused.
enum class RequestKind : std::uint32_t { CompileStage = 1, CheckProgram = 2 };

} // namespace

std::vector<std::uint8_t> encodeRequest(const StageCompileRequest& request) {
    std::vector<std::uint8_t> out;
    putNumber(out, static_cast<std::uint32_t>(RequestKind::CompileStage));
    // The folder text is written even when there is none, as an empty text, so the later fields
    // sit in the same places either way.
    putNumber(out, request.dataDirectory ? 1 : 0);
    putText(out, request.dataDirectory.value_or(std::string()));
    putText(out, request.name);
    putNumber(out, request.stageIndex);
    return out;
}

std::vector<std::uint8_t> encodeRequest(const ProgramCheckRequest& request) {
    std::vector<std::uint8_t> out;
    putNumber(out, static_cast<std::uint32_t>(RequestKind::CheckProgram));
    // Every stage index gets a list, an empty one (count 0) for a stage not built, so the decoder
    // reads exactly ProgramStageCount lists.
    for (const std::vector<std::uint32_t>& words : request.stages) {
        putWords(out, words);
    }
    return out;
}

namespace {

std::optional<HelperRequest> decodeCheck(FieldReader& reader) {
    ProgramCheckRequest request;
    for (std::vector<std::uint32_t>& words : request.stages) {
        if (!readWords(reader, words)) {
            return std::nullopt;
        }
    }
    // Bytes left over after the last stage make the message invalid.
    if (!reader.complete()) {
        return std::nullopt;
    }
    return request;
}

} // namespace

std::optional<HelperRequest> decodeRequest(std::span<const std::uint8_t> message) {
    FieldReader reader(message);
    const std::uint32_t kind = reader.number();
    if (kind == static_cast<std::uint32_t>(RequestKind::CheckProgram)) {
        return decodeCheck(reader);
    }
    if (kind != static_cast<std::uint32_t>(RequestKind::CompileStage)) {
        return std::nullopt;
    }
    StageCompileRequest request;
    // Any flag other than 1 means no folder. The folder text is read either way, to move past it.
    const bool fromFolder = reader.number() == 1;
    std::string folder = reader.text();
    if (fromFolder) {
        request.dataDirectory = std::move(folder);
    }
    request.name = reader.text();
    request.stageIndex = reader.number();
    // Only stage indices below ProgramStageCount are passed on.
    if (!reader.complete() || request.stageIndex >= gpu::ProgramStageCount) {
        return std::nullopt;
    }
    return request;
}

// The field order must match decodeAnswer: outcome, diagnostics, source names, name-and-digest
// pairs, then the words.
std::vector<std::uint8_t> encodeAnswer(const StageCompileAnswer& answer) {
    std::vector<std::uint8_t> out;
    putNumber(out, static_cast<std::uint32_t>(answer.outcome));
    putText(out, answer.diagnostics);
    putNumber(out, static_cast<std::uint32_t>(answer.sources.size()));
    for (const std::string& source : answer.sources) {
        putText(out, source);
    }
    putNumber(out, static_cast<std::uint32_t>(answer.digests.size()));
    for (const SourceDigest& digest : answer.digests) {
        putText(out, digest.name);
        putText(out, digest.sha256);
    }
    putWords(out, answer.words);
    return out;
}

std::optional<StageCompileAnswer> decodeAnswer(std::span<const std::uint8_t> message) {
    FieldReader reader(message);
    StageCompileAnswer answer;
    const std::uint32_t outcome = reader.number();
    answer.diagnostics = reader.text();
    const std::uint32_t sources = reader.number();
    // Each name takes at least its length field.
    if (sources > reader.left() / sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < sources; ++i) {
        answer.sources.push_back(reader.text());
    }
    const std::uint32_t digests = reader.number();
    // A digest is two texts, so each one takes at least two length fields, 8 bytes.
    if (!fits(digests, reader, 2 * sizeof(std::uint32_t))) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < digests; ++i) {
        std::string name = reader.text();
        answer.digests.push_back({std::move(name), reader.text()});
    }
    // An outcome is accepted only up to OutOfMemory, the last value of StageCompileOutcome.
    if (outcome > static_cast<std::uint32_t>(StageCompileOutcome::OutOfMemory) || !readWords(reader, answer.words)) {
        return std::nullopt;
    }
    answer.outcome = static_cast<StageCompileOutcome>(outcome);
    if (!reader.complete()) {
        return std::nullopt;
    }
    return answer;
}

} // namespace vantorel
