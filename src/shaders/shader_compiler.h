#pragma once

#include "assets/data_files.h"
#include "gpu/program_layout.h"
#include "shaders/program_compiler.h"
#include "shaders/shader_stage_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class StageCompilePool;
struct SourceDigest;

// Compiles HLSL files from the data directory into registered SPIR-V stages.
// Keep one for the whole run: glslang builds its built-in symbol tables (about 20 ms) while any
// compiler object exists and frees them when the last one goes.
class ShaderCompiler {
public:
    // Compiles in this process, without a budget.
    ShaderCompiler();
    // Compiles each stage in a helper process within `budget` (see BudgetedStageCompiler), the
    // stages of a program side by side on helpers of its own: the program must serve as that
    // helper (serveShaderCompileHelper, first thing in main). Use each such compiler from one
    // thread at a time; any thread will do.
    explicit ShaderCompiler(const CompileBudget& budget);
    // The same on the helpers (and with the cache) of `pool`, which other compilers may share.
    explicit ShaderCompiler(std::shared_ptr<StageCompilePool> pool);
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Compiles Data/<name> for the entry point of each stage of programStages(flags), in that
    // order. Stage inputs and outputs are linked by semantic across the program. Each stage's code
    // is registered in `files` under its stageFileName as soon as it is compiled.
    // Progress lines go to `console`, the compiler's messages (with file and line) to
    // `diagnostics`. Throws Error("Cannot compile <stage> shader in " + name) at the first
    // failure ("Cannot compile pixel shader " + name for the pixel stage); a missing file fails
    // the vertex stage, and so does a registry that reads no data folder. The source and its
    // includes are read from files.dataDirectory() directly; they are not registered.
    ShaderBytecode compileStages(const std::string& name, StageFlags flags, DataFiles& files, std::ostream& console,
                                 std::ostream& diagnostics);

    // The same from `dataDirectory` (none: fails like a registry without a folder), registering
    // nothing: the words of each stage go to `program.stages` and, as each stage is done, to
    // `compiled`. `program.sources` receives the data names read — the file and every include at
    // any depth, also those that could not be opened — whether or not it throws. With helpers, a
    // program too large for the graphics driver to take as it is (needsDriverCheck) is first made
    // and drawn with in a helper; when that fails it throws "Cannot create pipeline in " + name.
    using StageCompiled = std::function<void(gpu::ProgramStage, const std::vector<std::uint32_t>&)>;
    void compileProgram(const std::string& name, StageFlags flags,
                        const std::optional<std::filesystem::path>& dataDirectory, std::ostream& console,
                        std::ostream& diagnostics, CompiledProgram& program, const StageCompiled& compiled = {});

    // One stage of Data/<name>, registered nowhere and not linked: its SPIR-V words, or nothing
    // after writing the reason to `diagnostics`. Without a data folder nothing compiles. The data
    // names read (the file and its includes, also those that could not be opened) are added to
    // `sources` when given, and with the digests of the bytes read to `digests`.
    std::optional<std::vector<std::uint32_t>>
    compileStage(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
                 gpu::ProgramStage stage, std::ostream& diagnostics, std::vector<std::string>* sources = nullptr,
                 std::vector<SourceDigest>* digests = nullptr);

    // Queues the stages of program `name` for `flags` on the helpers ahead of need, so that they
    // compile while the program does other work; compileProgram takes them. Nothing without
    // helpers.
    // With `fresh`, stages queued ahead earlier and not taken are dropped for the new ones. Safe
    // from any thread.
    void prefetch(const std::string& name, StageFlags flags, const std::filesystem::path& dataDirectory,
                  bool fresh = false);
    // Forgets what was queued ahead and not taken.
    void dropPrefetched();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;              // compiling here
    std::shared_ptr<StageCompilePool> pool_; // or in helpers
};

// What decides a compile's output besides the files: the compiler's version and options.
std::string shaderCompilerIdentity();

} // namespace vantorel
