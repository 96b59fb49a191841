#pragma once

#include "gpu/device.h"
#include "shaders/development/stage_compile_messages.h"
#include "shaders/program_compiler.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

// What a program gives the graphics driver to do: a software driver (lavapipe) compiles it to
// machine code at the first draw, in time that grows with the instructions, and steeply with the
// texture reads (each a whole filtering routine). A few thousand turns of an unrolled loop keep
// it busy for minutes.
struct DriverWork {
    std::size_t words = 0;        // SPIR-V words of every stage together
    std::size_t textureReads = 0; // sample, fetch and gather instructions
};
DriverWork driverWorkOf(const CompiledProgram& program);

// Programs within this reach the driver as they are: the largest bundled one has about 6,400 words
// and 28 texture reads, and such a program is built in well under a second. A larger one is first
// built and drawn with once in a helper process, within DriverCheckBudget.
inline constexpr std::size_t DirectDriverWords = 8192;
inline constexpr std::size_t DirectDriverTextureReads = 32;
bool needsDriverCheck(const DriverWork& work);

// The budget of that check: a driver that needs longer would stall the first frame as long; the
// memory of a process with a device of its own.
inline constexpr CompileBudget DriverCheckBudget{2.0, (std::uint64_t{1} << 30) + SanitizerMemory};

// The helper's side of the check: a small headless device of its own (made at the first check)
// on which each program's pipeline is made and drawn with once.
class ProgramChecker {
public:
    ProgramChecker();
    ~ProgramChecker();
    ProgramChecker(const ProgramChecker&) = delete;
    ProgramChecker& operator=(const ProgramChecker&) = delete;

    // Empty when the program drew; else why not.
    std::string check(const ProgramCheckRequest& request);

private:
    struct Targets;
    std::unique_ptr<gpu::Device> device_;
    std::unique_ptr<Targets> targets_;
};

} // namespace vantorel
