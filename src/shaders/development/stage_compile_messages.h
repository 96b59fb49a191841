#pragma once

#include "gpu/program_layout.h"
#include "shaders/development/include_resolver.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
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

// Make a pipeline of these stages (SPIR-V by stageIndex, empty for a stage not built) on the
// helper's own device and draw once with it: the driver's work on a program, which can take far
// longer than compiling it, done where it can be stopped.
struct ProgramCheckRequest {
    std::array<std::vector<std::uint32_t>, gpu::ProgramStageCount> stages;
};

using HelperRequest = std::variant<StageCompileRequest, ProgramCheckRequest>;

// Compiled (or, for a check, done), failed with the reason in `diagnostics`, or out of memory.
enum class StageCompileOutcome : std::uint8_t { Compiled, Failed, OutOfMemory };

// The SPIR-V words when compiled, and the compiler's messages and the data names it read (the
// file and its includes) either way, with the digests of the bytes it read.
struct StageCompileAnswer {
    StageCompileOutcome outcome = StageCompileOutcome::Failed;
    std::string diagnostics;
    std::vector<std::string> sources;
    std::vector<SourceDigest> digests;
    std::vector<std::uint32_t> words;
};

std::vector<std::uint8_t> encodeRequest(const StageCompileRequest& request);
std::vector<std::uint8_t> encodeRequest(const ProgramCheckRequest& request);
std::optional<HelperRequest> decodeRequest(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> encodeAnswer(const StageCompileAnswer& answer);
std::optional<StageCompileAnswer> decodeAnswer(std::span<const std::uint8_t> message);

} // namespace vantorel
