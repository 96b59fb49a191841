#pragma once

#include "shaders/shader_compiler.h"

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
    // `sources`: the includes it had read are not known.
    std::optional<std::vector<std::uint32_t>>
    compile(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
            gpu::ProgramStage stage, std::ostream& diagnostics, std::vector<std::string>* sources);

private:
    CompileBudget budget_;
    std::unique_ptr<platform::HelperProcess> helper_;
};

// The helper's side: answers compile requests on `channel` with a compiler of its own until the
// program closes the channel; returns the exit status.
int serveStageCompiles(int channel);

} // namespace vantorel
