/*
 * Turns HLSL files from the data folder into SPIR-V one stage at a time, either on the calling
 * thread through Impl (a shaderc compiler with fixed options and include callbacks) or through a
 * StageCompilePool that runs compiles on helper threads and may answer from a cache.
 * compileProgram asks for every stage a StageFlags value names, in programStages order. It links
 * the stages by semantic, hands each one's words to a callback, and may have the pool check the
 * whole program on a driver. shaderCompilerIdentity puts into text every version and option that
 * decides the compiled code.
 */
#include "shaders/shader_compiler.h"

#include "assets/data_paths.h"

#include "error.h"
#include "printable_text.h"
#include "shaders/development/include_resolver.h"
#include "shaders/development/program_check.h"
#include "shaders/development/stage_compile_pool.h"
#include "shaders/spirv_semantics.h"

#include <glslang/build_info.h>
#include <shaderc/shaderc.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace vantorel {

namespace {
namespace fs = std::filesystem;

// The compiler's kind of each stage, indexed by gpu::stageIndex.
constexpr std::array<shaderc_shader_kind, gpu::ProgramStageCount> StageKinds = {
    shaderc_vertex_shader, shaderc_fragment_shader, shaderc_tess_control_shader, shaderc_tess_evaluation_shader,
    shaderc_geometry_shader};

// Changes whenever something besides the compiler's version and the options below changes the
// code compiled from the same files: cached stages of another format are not used.
constexpr int CompiledCodeFormat = 1;

// The failure of each stage's compilation, followed by the file name.
constexpr std::array<const char*, gpu::ProgramStageCount> CompileFailures = {
    "Cannot compile vertex shader in ", "Cannot compile pixel shader ", "Cannot compile hull shader in ",
    "Cannot compile domain shader in ", "Cannot compile geometry shader in "};

// Answers one include for shaderc. The IncludeAnswer owns the strings the result points into, and
// it passes to shaderc until releaseInclude frees it. The include depth is passed on, and the
// include type argument is ignored.
shaderc_include_result* includeCallback(void* userData, const char* requested, int, const char* requesting,
                                        std::size_t depth) {
    auto answer = std::make_unique<IncludeAnswer>();
    try {
        resolveInclude(*static_cast<IncludeContext*>(userData), requested, requesting, depth, *answer);
    } catch (const std::exception& error) {
        // An empty source name tells shaderc the include failed, and the content then carries the
        // message it reports. A failure in resolveInclude thus becomes a compile error, not an
        // exception thrown through shaderc's C code.
        answer->sourceName.clear();
        answer->content = std::string("cannot include \"") + requested + "\": " + error.what();
    }
    answer->result.source_name = answer->sourceName.data();
    answer->result.source_name_length = answer->sourceName.size();
    answer->result.content = answer->content.data();
    answer->result.content_length = answer->content.size();
    // user_data is how releaseInclude finds the whole answer again from the result pointer shaderc
    // hands back.
    answer->result.user_data = answer.get();
    return &answer.release()->result;
}

// Deleting the answer also frees the name and content the result pointed into, which is why this
// waits for shaderc's release call.
void releaseInclude(void*, shaderc_include_result* result) {
    delete static_cast<IncludeAnswer*>(result->user_data);
}

// Writes the compiler's message text line by line, each line naming a file.
void writeMessages(std::ostream& diagnostics, const std::string& sourceName, const char* messages) {
    // A null message list is read as empty.
    std::istringstream lines(messages != nullptr ? messages : "");
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        // Lines that already start with SourcePrefix name their own file; the others get the stage
        // file's name, so every written line names a file.
        if (!line.starts_with(SourcePrefix)) {
            diagnostics << sourceName << ": ";
        }
        diagnostics << line << '\n';
    }
    diagnostics.flush();
}

// Release functions for unique_ptr, so the compiler, the options and each compilation result are
// freed on every return path.
struct CompilerDeleter {
    void operator()(shaderc_compiler_t compiler) const { shaderc_compiler_release(compiler); }
};
struct OptionsDeleter {
    void operator()(shaderc_compile_options_t options) const { shaderc_compile_options_release(options); }
};
struct ResultDeleter {
    void operator()(shaderc_compilation_result_t result) const { shaderc_result_release(result); }
};

} // namespace

// The HLSL front end with the options every stage shares.
class ShaderCompiler::Impl {
public:
    // If the options cannot be created, nothing is set on them. A missing compiler or options
    // object is then reported by compile, not here.
    Impl() : compiler_(shaderc_compiler_initialize()), options_(shaderc_compile_options_initialize()) {
        if (!options_) {
            return;
        }
        shaderc_compile_options_t options = options_.get();
        shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
        shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                               shaderc_env_version_vulkan_1_3);
        shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_zero);
        shaderc_compile_options_set_hlsl_functionality1(options, true);
        // Bindings of each kind start at their own base from gpu's program layout.
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, gpu::ConstantBindingBase);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, gpu::TextureBindingBase);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, gpu::SamplerBindingBase);
        // Resources without a register take the first free one of their kind, as in Direct3D.
        shaderc_compile_options_set_auto_bind_uniforms(options, true);
        // The callbacks receive the address of includes_, so one IncludeContext serves every
        // compile through this object; compile replaces its contents before each one.
        shaderc_compile_options_set_include_callbacks(options, includeCallback, releaseInclude, &includes_);
    }

    // The SPIR-V words of `stage` in Data/<name>, or nothing after writing the reason.
    std::optional<std::vector<std::uint32_t>> compile(const std::optional<fs::path>& dataFolder,
                                                      const std::string& name, gpu::ProgramStage stage,
                                                      std::ostream& diagnostics,
                                                      std::vector<std::string>* sources,
                                                      std::vector<SourceDigest>* digests) {
        // The checks run cheapest first, and each failure writes one line naming the stage file.
        // When sources and digests are not null, they collect every file the compile read, the
        // stage file first.
        const char* entry = gpu::StageEntryPoints[gpu::stageIndex(stage)];
        const std::string sourceName = SourcePrefix + name;
        if (!compiler_ || !options_) {
            diagnostics << sourceName << ": error: the HLSL compiler could not be started" << std::endl;
            return std::nullopt;
        }
        if (!dataFolder) {
            diagnostics << sourceName << ": error: the data files are not read from a folder" << std::endl;
            return std::nullopt;
        }
        const fs::path& dataDirectory = *dataFolder;
        if (!isSafeDataName(dataDirectory, name)) {
            diagnostics << sourceName << ": error: the name must stay inside the data directory" << std::endl;
            return std::nullopt;
        }
        // The name is recorded in normal form before reading, so a file that cannot be opened is
        // still listed, and its digest is noted with the failed read too. For example,
        // "x/./a.hlsl" is noted as "x/a.hlsl".
        const std::string normalName = fs::path(name).lexically_normal().generic_string();
        noteSource(sources, normalName);
        const std::optional<std::string> source = readSourceText(dataDirectory / fs::path(name));
        noteDigest(digests, normalName, source);
        if (!source) {
            diagnostics << sourceName << ": error: cannot open file" << std::endl;
            return std::nullopt;
        }
        // A new context per compile starts a new include count and points the callbacks at this
        // call's lists, so included files are appended after the stage file.
        includes_ = IncludeContext{dataDirectory};
        includes_.sources = sources;
        includes_.digests = digests;
        const std::unique_ptr<shaderc_compilation_result, ResultDeleter> result(
            shaderc_compile_into_spv(compiler_.get(), source->data(), source->size(),
                                     StageKinds[gpu::stageIndex(stage)], sourceName.c_str(), entry,
                                     options_.get()));
        if (!result) {
            diagnostics << sourceName << ": error: the HLSL compiler gave no result" << std::endl;
            return std::nullopt;
        }
        const shaderc_compilation_status status = shaderc_result_get_compilation_status(result.get());
        const std::size_t length = shaderc_result_get_length(result.get());
        if (status != shaderc_compilation_status_success) {
            writeMessages(diagnostics, sourceName, shaderc_result_get_error_message(result.get()));
            diagnostics << sourceName << ": error: entry point " << entry;
            // When more includes were resolved than allowed, the failure is reported as the
            // include budget being exceeded, not as bad code.
            if (includes_.resolved > MaxIncludesPerCompile) {
                diagnostics << " exceeded the include budget (" << MaxIncludesPerCompile << " includes)"
                            << std::endl;
            } else {
                diagnostics << " failed to compile" << std::endl;
            }
            return std::nullopt;
        }
        // SPIR-V is a sequence of 32-bit words, so an empty or ragged result is refused. For
        // example, 22 bytes are refused, while 20 bytes give 5 words.
        if (length == 0 || length % sizeof(std::uint32_t) != 0) {
            diagnostics << sourceName << ": error: the HLSL compiler returned " << length << " bytes of code"
                        << std::endl;
            return std::nullopt;
        }
        std::vector<std::uint32_t> words(length / sizeof(std::uint32_t));
        // The bytes are copied out because result releases them when this returns.
        std::memcpy(words.data(), shaderc_result_get_bytes(result.get()), length);
        return words;
    }

private:
    std::unique_ptr<shaderc_compiler, CompilerDeleter> compiler_;
    std::unique_ptr<shaderc_compile_options, OptionsDeleter> options_;
    IncludeContext includes_;
};

// Without a pool, every stage compiles on the calling thread through impl_. The pool constructors
// leave impl_ empty, and each use of impl_ is reached only when pool_ is absent.
ShaderCompiler::ShaderCompiler() : impl_(std::make_unique<Impl>()) {}

// A pool of its own, with no cache, whose helpers are started with this budget.
ShaderCompiler::ShaderCompiler(const CompileBudget& budget)
    : pool_(std::make_shared<StageCompilePool>(budget, nullptr)) {}

ShaderCompiler::ShaderCompiler(std::shared_ptr<StageCompilePool> pool) : pool_(std::move(pool)) {}

ShaderCompiler::~ShaderCompiler() = default;

namespace {

// The stages of one program on their way: queued on the helpers, or compiled here when asked.
// Those nobody waits for any more are abandoned.
class StageWork {
public:
    // Every stage is submitted at once, so with a pool the later stages compile (or come from a
    // prefetch) while the caller waits for the first.
    StageWork(StageCompilePool* pool, ShaderCompiler& here, const std::optional<fs::path>& dataDirectory,
              const std::string& name, StageFlags flags)
        : pool_(pool), here_(here), dataDirectory_(dataDirectory), name_(name) {
        if (pool_) {
            for (const gpu::ProgramStage stage : programStages(flags)) {
                jobs_.push_back(pool_->submit(dataDirectory, name, stage));
            }
        }
    }
    // Each job is abandoned, taken or not, so the pool skips those still queued when
    // compileProgram leaves early by an exception. For a job already finished, the flag is never
    // read again.
    ~StageWork() {
        for (const auto& job : jobs_) {
            StageCompilePool::abandon(*job);
        }
    }
    StageWork(const StageWork&) = delete;
    StageWork& operator=(const StageWork&) = delete;

    // The `index`th stage of the program (`stage`), compiled.
    StageCompile take(std::size_t index, gpu::ProgramStage stage) {
        // index is the stage's position in programStages(flags), the order in which the
        // constructor submitted the jobs.
        if (pool_) {
            return StageCompilePool::wait(*jobs_[index]);
        }
        StageCompile result;
        std::ostringstream diagnostics;
        // On this path no digests are collected, only the names of the files read.
        result.words = here_.compileStage(dataDirectory_, name_, stage, diagnostics, &result.sources);
        result.diagnostics = std::move(diagnostics).str();
        return result;
    }

private:
    StageCompilePool* pool_;
    ShaderCompiler& here_;
    // These refer to the caller's arguments, so a StageWork must not outlive the call that made
    // it.
    const std::optional<fs::path>& dataDirectory_;
    const std::string& name_;
    std::vector<std::shared_ptr<StageCompilePool::Job>> jobs_;
};

} // namespace

void ShaderCompiler::compileProgram(const std::string& name, StageFlags flags,
                                    const std::optional<fs::path>& dataDirectory, std::ostream& console,
                                    std::ostream& diagnostics, CompiledProgram& program,
                                    const StageCompiled& compiled) {
    console << "Compiling shader: " << printable(name) << std::endl;
    StageWork work(pool_.get(), *this, dataDirectory, name, flags);
    spirv::SemanticLinker linker;
    std::size_t index = 0;
    for (const gpu::ProgramStage stage : programStages(flags)) {
        const char* entry = gpu::StageEntryPoints[gpu::stageIndex(stage)];
        const char* failure = CompileFailures[gpu::stageIndex(stage)];
        console << "Compiling shader: " << SourcePrefix << printable(name) << " entry point " << entry << std::endl;
        // Stages are taken in the order they were submitted, so index names this stage's job.
        StageCompile result = work.take(index++, stage);
        // Diagnostics and the files read are passed on before a failure is thrown, so a program
        // that fails still lists every file its compiles read.
        diagnostics << result.diagnostics << std::flush;
        for (const std::string& source : result.sources) {
            noteSource(&program.sources, source);
        }
        if (!result.words) {
            throw Error(failure + name);
        }
        try {
            // Each stage is linked by semantic to those before it. A mismatch is written as a
            // diagnostic and reported as that stage's compile failure.
            linker.link(*result.words);
        } catch (const Error& error) {
            diagnostics << SourcePrefix << name << ": error: entry point " << entry
                        << " cannot be linked by semantic: " << error.text() << std::endl;
            throw Error(failure + name);
        }
        // The callback sees the words before they are moved into program.
        if (compiled) {
            compiled(stage, *result.words);
        }
        program.stages[gpu::stageIndex(stage)] = std::move(*result.words);
    }
    // The driver check runs only with a pool and only for programs whose driver work needs it. A
    // failed check fails the whole program.
    if (pool_ && needsDriverCheck(driverWorkOf(program)) && !pool_->checkProgram(name, program, diagnostics)) {
        throw Error("Cannot create pipeline in " + name);
    }
}

// Without a pool this does nothing. With one, it starts jobs that a later submit of the same
// folder, name and stage picks up, and fresh replaces one already started.
void ShaderCompiler::prefetch(const std::string& name, StageFlags flags, const fs::path& dataDirectory,
                              bool fresh) {
    if (pool_) {
        for (const gpu::ProgramStage stage : programStages(flags)) {
            pool_->prefetch(dataDirectory, name, stage, fresh);
        }
    }
}

void ShaderCompiler::dropPrefetched() {
    if (pool_) {
        pool_->dropPrefetched();
    }
}

// Each compiled stage is written as a data file named by stageFileName, and bytecode points at
// that file. The size is given in bytes: 300 words give 1200.
ShaderBytecode ShaderCompiler::compileStages(const std::string& name, StageFlags flags, DataFiles& files,
                                             std::ostream& console, std::ostream& diagnostics) {
    ShaderBytecode bytecode;
    CompiledProgram program;
    compileProgram(name, flags, files.dataDirectory(), console, diagnostics, program,
                   [&](gpu::ProgramStage stage, const std::vector<std::uint32_t>& words) {
                       const std::string fileName = stageFileName(name, stage);
                       files.createDataFile(fileName, words.data(),
                                            static_cast<std::uint32_t>(words.size() * sizeof(std::uint32_t)));
                       bytecode[stage] = &files.getDataFile(fileName);
                   });
    bytecode.sources = std::move(program.sources);
    return bytecode;
}

std::optional<std::vector<std::uint32_t>>
ShaderCompiler::compileStage(const std::optional<fs::path>& dataDirectory, const std::string& name,
                             gpu::ProgramStage stage, std::ostream& diagnostics, std::vector<std::string>* sources,
                             std::vector<SourceDigest>* digests) {
    // With a pool, the stage goes through submit, so a prefetched job for it is used; digests are
    // not filled on this path.
    if (pool_) {
        StageCompile result = StageCompilePool::wait(*pool_->submit(dataDirectory, name, stage));
        diagnostics << result.diagnostics << std::flush;
        for (const std::string& source : result.sources) {
            noteSource(sources, source);
        }
        return std::move(result.words);
    }
    return impl_->compile(dataDirectory, name, stage, diagnostics, sources, digests);
}

// Names the shaderc, glslang and SPIR-V versions, every option Impl's constructor sets, the
// include limits and CompiledCodeFormat. An option changed in Impl but not here would leave this
// text the same for different code.
std::string shaderCompilerIdentity() {
    unsigned int spirvVersion = 0;
    unsigned int spirvRevision = 0;
    shaderc_get_spv_version(&spirvVersion, &spirvRevision);
    std::ostringstream identity;
    identity << "shaderc " << VANTOREL_SHADERC_VERSION << ", glslang " << GLSLANG_VERSION_MAJOR << '.'
             << GLSLANG_VERSION_MINOR << '.' << GLSLANG_VERSION_PATCH << GLSLANG_VERSION_FLAVOR << ", SPIR-V "
             << spirvVersion << '.' << spirvRevision << "; HLSL for Vulkan 1.3, no optimisation, "
             << "functionality1, automatic bindings from " << gpu::ConstantBindingBase << '/'
             << gpu::TextureBindingBase << '/' << gpu::SamplerBindingBase << ", includes at most "
             << MaxIncludesPerCompile << " and " << MaxIncludeDepth << " deep; code format " << CompiledCodeFormat;
    return identity.str();
}

} // namespace vantorel
