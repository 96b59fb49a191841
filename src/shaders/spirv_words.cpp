/*
 * Checks a SPIR-V module's header and instruction lengths and decodes operand data for the
 * instruction walker. checkInstructions runs first, so the walker never reads past the words.
 */
#include "shaders/spirv_words.h"

#include "error.h"

namespace vantorel::spirv {

void checkInstructions(std::span<const std::uint32_t> words) {
    if (words.size() < HeaderWords || words[0] != spv::MagicNumber) {
        throw Error("not a SPIR-V module");
    }
    std::size_t offset = HeaderWords;
    while (offset < words.size()) {
        // The high half-word counts the whole instruction including the opcode word; zero would
        // never advance the offset.
        const std::uint32_t wordCount = words[offset] >> 16;
        if (wordCount == 0 || wordCount > words.size() - offset) {
            throw Error("malformed SPIR-V instruction at word " + std::to_string(offset));
        }
        offset += wordCount;
    }
}

// Characters are packed four per word, low byte first; the first zero byte ends the string.
std::string literalString(std::span<const std::uint32_t> words) {
    std::string text;
    for (const std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            const char c = static_cast<char>((word >> shift) & 0xffu);
            if (c == '\0') {
                return text;
            }
            text.push_back(c);
        }
    }
    throw Error("unterminated SPIR-V string literal");
}

void need(std::span<const std::uint32_t> operands, std::size_t count) {
    if (operands.size() < count) {
        throw Error("truncated SPIR-V instruction");
    }
}

} // namespace vantorel::spirv
