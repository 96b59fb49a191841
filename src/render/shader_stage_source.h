#pragma once

#include "assets/data_files.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace vantorel {

// Optional stages of a shader program; vertex and pixel stages are always built.
enum StageFlags : int { StageTessellation = 1, StageGeometry = 2 };

// The registered bytecode files of one program (nullptr for a stage not built).
struct ShaderBytecode {
    const DataFile* vertex = nullptr;
    const DataFile* pixel = nullptr;
    const DataFile* hull = nullptr;
    const DataFile* domain = nullptr;
    const DataFile* geometry = nullptr;
};

// Where the stage code of a shader program comes from. Either way the code is a data file
// registered under the program's name + "_vs", "_ps", "_hs", "_ds" or "_gs".
class ShaderStageSource {
public:
    virtual ~ShaderStageSource() = default;

    // The registered code of program `name`: vertex and pixel stage, hull and domain stage with
    // StageTessellation, geometry stage with StageGeometry. Throws Error on failure.
    virtual ShaderBytecode stages(const std::string& name, int flags, DataFiles& files) = 0;
};

// Takes every stage from the registry as it is, compiling nothing: the release program, whose
// registry serves the stage files of an export.
class RegisteredShaderStages : public ShaderStageSource {
public:
    ShaderBytecode stages(const std::string& name, int flags, DataFiles& files) override;
};

// The program's stage source, fixed when the program is linked: `vantorel` compiles HLSL files
// (progress lines to `console`, compiler messages to `diagnostics`); `vantorel-release` takes
// the registered stages.
std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics);

} // namespace vantorel
