#pragma once

#include "gpu/program_layout.h"

#include <cstdint>
#include <span>
#include <string>

namespace vantorel {

// After the device was asked to create program `name` (`created`; else `failedStage` names the
// stage whose module failed): throws "Cannot create <stage> shader in NAME" for a failed vertex
// stage, "Cannot create input layout in NAME" when the vertex stage reads more than POSITION0
// from the vertex buffer, then "Cannot create <stage> shader in NAME" for any other failed stage.
void checkProgramCreated(bool created, gpu::ProgramStage failedStage, std::span<const std::uint8_t> vertexCode,
                         const std::string& name);

} // namespace vantorel
