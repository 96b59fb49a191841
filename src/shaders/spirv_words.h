#pragma once

// Walking the instructions of a SPIR-V module.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <spirv/unified1/spirv.hpp>

namespace vantorel::spirv {

// The words of the module header, before the first instruction.
inline constexpr std::size_t HeaderWords = 5;

// Throws Error on a module whose header or instruction lengths do not hold.
void checkInstructions(std::span<const std::uint32_t> words);

// Calls `visit(opcode, operands, offset)` for each instruction after the header, where `operands`
// are the words after the opcode word and `offset` is the opcode word's index. Throws Error on a
// module that is not SPIR-V or whose instruction lengths run past its end.
template <typename Visit> void forEachInstruction(std::span<const std::uint32_t> words, Visit&& visit) {
    checkInstructions(words);
    std::size_t offset = HeaderWords;
    while (offset < words.size()) {
        const std::uint32_t wordCount = words[offset] >> 16;
        visit(words[offset] & 0xffffu, words.subspan(offset + 1, wordCount - 1), offset);
        offset += wordCount;
    }
}

// The nul-terminated string literal at the start of `words`. Throws Error when it is not ended.
std::string literalString(std::span<const std::uint32_t> words);

// Throws Error when an instruction has fewer than `count` operands.
void need(std::span<const std::uint32_t> operands, std::size_t count);

} // namespace vantorel::spirv
