#pragma once

#include "assets/data_files.h"
#include "gpu/program_layout.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class ProgramCompiler;

// Optional stages of a shader program; vertex and pixel stages are always built.
enum class StageFlags : unsigned { None = 0, Tessellation = 1, Geometry = 2 };

constexpr StageFlags operator|(StageFlags a, StageFlags b) {
    return static_cast<StageFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool hasStages(StageFlags flags, StageFlags wanted) {
    return (static_cast<unsigned>(flags) & static_cast<unsigned>(wanted)) == static_cast<unsigned>(wanted);
}

// The stages a program with `flags` builds, in program order: vertex, pixel, then hull and
// domain with Tessellation, then geometry with Geometry.
struct StageList {
    std::array<gpu::ProgramStage, gpu::ProgramStageCount> stages{};
    std::size_t count = 0;

    const gpu::ProgramStage* begin() const { return stages.data(); }
    const gpu::ProgramStage* end() const { return stages.data() + count; }
};
StageList programStages(StageFlags flags);

// The registry name of one stage's code: the program name + "_vs", "_ps", "_hs", "_ds" or "_gs".
std::string stageFileName(const std::string& program, gpu::ProgramStage stage);

// The registered bytecode files of one program (nullptr for a stage not built).
struct ShaderBytecode {
    const DataFile* vertex = nullptr;
    const DataFile* pixel = nullptr;
    const DataFile* hull = nullptr;
    const DataFile* domain = nullptr;
    const DataFile* geometry = nullptr;
    // Data names the code was compiled from (the file and its includes); none when it was
    // taken from the registry as it is.
    std::vector<std::string> sources;

    const DataFile*& operator[](gpu::ProgramStage stage);
    const DataFile* operator[](gpu::ProgramStage stage) const;
};

// Where the stage code of a shader program comes from. Either way the code is a data file
// registered under the program's name + "_vs", "_ps", "_hs", "_ds" or "_gs".
class ShaderStageSource {
public:
    virtual ~ShaderStageSource() = default;

    // The registered code of program `name`: the stages of programStages(flags). Throws Error on
    // failure.
    virtual ShaderBytecode stages(const std::string& name, StageFlags flags, DataFiles& files) = 0;

    // Start-up knows which programs it will ask for before it asks: a source that compiles may
    // start on them now (nothing is registered or printed until stages() is called).
    virtual void prefetch(const std::string& /*name*/, StageFlags /*flags*/, const DataFiles& /*files*/) {}
    // Forgets the work started ahead and not asked for.
    virtual void dropPrefetched() {}
    // Names the graphics driver the programs are made on (gpu::Device::driverIdentity).
    virtual void setDriverIdentity(const std::string& /*identity*/) {}
    // A compiler for live reload, sharing what this source compiles with; none where the program
    // carries no compiler.
    virtual std::unique_ptr<ProgramCompiler> makeProgramCompiler();
};

// Takes every stage from the registry as it is, compiling nothing: the release program, whose
// registry serves the stage files of an export.
class RegisteredShaderStages : public ShaderStageSource {
public:
    ShaderBytecode stages(const std::string& name, StageFlags flags, DataFiles& files) override;
};

// The program's stage source, fixed when the program is linked: `vantorel` compiles HLSL files
// (progress lines to `console`, compiler messages to `diagnostics`) within the compile budget, on
// helpers side by side, keeping compiled stages in `cacheFolder` (none: not kept; a folder that
// cannot be written is one line on `diagnostics`); `vantorel-release` takes the registered stages.
std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics,
                                                       const std::optional<std::filesystem::path>& cacheFolder);

} // namespace vantorel
