// The development program compiles HLSL off the main thread for live reload.
#include "shaders/program_compiler.h"

#include "shaders/development/compiled_shader_stages.h"
#include "shaders/shader_compiler.h"

#include <sstream>

namespace vantorel {
namespace {

// Wraps a ShaderCompiler behind the ProgramCompiler interface; the constructors choose between
// default in-process settings, an explicit budget, and a shared helper pool.
class HlslProgramCompiler : public ProgramCompiler {
public:
    HlslProgramCompiler() = default;
    explicit HlslProgramCompiler(const CompileBudget& budget) : compiler_(budget) {}
    explicit HlslProgramCompiler(std::shared_ptr<StageCompilePool> pool) : compiler_(std::move(pool)) {}

    void compile(const std::string& name, StageFlags flags, const std::filesystem::path& dataDirectory,
                 std::ostream& diagnostics, CompiledProgram& program) override {
        // Progress goes to a local stream that is discarded when compile returns, while
        // diagnostics still reach the caller.
        std::ostringstream progress; // start-up's progress lines are not repeated
        compiler_.compileProgram(name, flags, dataDirectory, progress, diagnostics, program);
    }

    void compileAhead(const std::string& name, StageFlags flags, const std::filesystem::path& dataDirectory) override {
        // Passes true as the last argument, which the stage-source prefetch in
        // CompiledShaderStages does not.
        compiler_.prefetch(name, flags, dataDirectory, true);
    }

private:
    ShaderCompiler compiler_;
};

} // namespace

std::unique_ptr<ProgramCompiler> makeProgramCompiler(const CompileBudget* budget) {
    // A null budget gives the default-constructed compiler; otherwise the pointed-to budget goes
    // to the compiler's constructor.
    return budget ? std::make_unique<HlslProgramCompiler>(*budget) : std::make_unique<HlslProgramCompiler>();
}

std::unique_ptr<ProgramCompiler> makeProgramCompiler(std::shared_ptr<StageCompilePool> pool) {
    // A null pool falls back to compiling in this process.
    return pool ? std::make_unique<HlslProgramCompiler>(std::move(pool)) : std::make_unique<HlslProgramCompiler>();
}

} // namespace vantorel
