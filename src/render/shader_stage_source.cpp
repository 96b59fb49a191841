/*
 * Takes a program's precompiled stages from the data file registry by name suffix. Vertex and
 * pixel stages are always taken, hull and domain with StageTessellation, and geometry with
 * StageGeometry. Stages not requested stay null.
 */
#include "render/shader_stage_source.h"

namespace vantorel {

ShaderBytecode RegisteredShaderStages::stages(const std::string& name, int flags, DataFiles& files) {
    ShaderBytecode code;
    code.vertex = &files.getDataFile(name + "_vs");
    code.pixel = &files.getDataFile(name + "_ps");
    if ((flags & StageTessellation) != 0) {
        code.hull = &files.getDataFile(name + "_hs");
        code.domain = &files.getDataFile(name + "_ds");
    }
    if ((flags & StageGeometry) != 0) {
        code.geometry = &files.getDataFile(name + "_gs");
    }
    return code;
}

} // namespace vantorel
