#pragma once

#include "shaders/development/stage_compile_messages.h"
#include "shaders/shader_compiler.h"

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

namespace platform {
class HelperProcess;
}

// Compiles stages within a budget of processor time and memory. glslang cannot be interrupted,
// and a thread cannot be stopped without leaving its memory and locks behind, so each compile
// runs in a helper process that can be: a fresh copy of this program (platform::HelperProcess,
// started by posix_spawn, which is safe from any thread of a threaded program), kept for the
// compiles that follow and started again after one that it did not survive. When the budget
// runs out the helper is stopped and a line naming the budget goes to `diagnostics`.
class BudgetedStageCompiler {
public:
    explicit BudgetedStageCompiler(const CompileBudget& budget);
    ~BudgetedStageCompiler();
    BudgetedStageCompiler(const BudgetedStageCompiler&) = delete;
    BudgetedStageCompiler& operator=(const BudgetedStageCompiler&) = delete;

    // As ShaderCompiler::compileStage. A compile the budget stopped adds only the file itself to
    // `sources`: the includes it had read are not known. `digests`, when given, receives the
    // files the compile read with the digests of their bytes. Setting `abandoned` (from any
    // thread) stops the helper and ends the compile as failed.
    std::optional<std::vector<std::uint32_t>>
    compile(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
            gpu::ProgramStage stage, std::ostream& diagnostics, std::vector<std::string>* sources,
            std::vector<SourceDigest>* digests = nullptr, const std::atomic<bool>* abandoned = nullptr);

    // Makes a pipeline of the program Data/<name> and draws once with it on the helper's own
    // device (see ProgramCheckRequest). False after a line naming the file and the reason.
    bool checkProgram(const std::string& name, const ProgramCheckRequest& request, std::ostream& diagnostics);

private:
    // The helper, started when there is none or the last one ended; nullptr after a line saying
    // it could not be started.
    platform::HelperProcess* helper(const std::string& sourceName, std::ostream& diagnostics);

    CompileBudget budget_;
    std::unique_ptr<platform::HelperProcess> helper_;
};

// The helper's side: answers compile requests on `channel` with a compiler of its own until the
// program closes the channel; returns the exit status.
int serveStageCompiles(int channel);

} // namespace vantorel
