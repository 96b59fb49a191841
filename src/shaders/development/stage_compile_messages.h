#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

// The messages between a program and its compile helper (BudgetedStageCompiler).

// Compile one stage of Data/<name> from `dataDirectory` (absolute; none when the data files do
// not come from a folder).
struct StageCompileRequest {
    std::optional<std::string> dataDirectory;
    std::string name;
    std::uint32_t stageIndex = 0; // gpu::stageIndex
};

enum class StageCompileOutcome : std::uint8_t { Compiled, Failed, OutOfMemory };

// The SPIR-V words when compiled, and the compiler's messages and the data names it read (the
// file and its includes) either way.
struct StageCompileAnswer {
    StageCompileOutcome outcome = StageCompileOutcome::Failed;
    std::string diagnostics;
    std::vector<std::string> sources;
    std::vector<std::uint32_t> words;
};

std::vector<std::uint8_t> encodeRequest(const StageCompileRequest& request);
std::optional<StageCompileRequest> decodeRequest(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> encodeAnswer(const StageCompileAnswer& answer);
std::optional<StageCompileAnswer> decodeAnswer(std::span<const std::uint8_t> message);

} // namespace vantorel
