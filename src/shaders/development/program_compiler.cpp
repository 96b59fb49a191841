// The development program compiles HLSL off the main thread for live reload.
#include "shaders/program_compiler.h"

#include "shaders/shader_compiler.h"

#include <sstream>

namespace vantorel {
namespace {

class HlslProgramCompiler : public ProgramCompiler {
public:
    void compile(const std::string& name, StageFlags flags, const std::filesystem::path& dataDirectory,
                 std::ostream& diagnostics, CompiledProgram& program) override {
        std::ostringstream progress; // start-up's progress lines are not repeated
        compiler_.compileProgram(name, flags, dataDirectory, progress, diagnostics, program);
    }

private:
    ShaderCompiler compiler_;
};

} // namespace

std::unique_ptr<ProgramCompiler> makeProgramCompiler() { return std::make_unique<HlslProgramCompiler>(); }

} // namespace vantorel
