// The release program carries its shaders compiled and no compiler.
#include "shaders/program_compiler.h"

namespace vantorel {

std::unique_ptr<ProgramCompiler> makeProgramCompiler(const CompileBudget*) { return nullptr; }

} // namespace vantorel
