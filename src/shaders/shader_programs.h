#pragma once

#include "gpu/device.h"
#include "shaders/program_staging.h"
#include "shaders/shader_stage_source.h"
#include "shaders/tracks_block.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

struct ShaderProgram {
    gpu::Program* program = nullptr;
    bool hasTessellation = false;
    bool hasGeometry = false;
    std::vector<std::string> sources; // data names it was compiled from; none for registered code
    TracksBlock tracks;               // what its Tracks block (b2) holds; empty without one
    gpu::Buffer* tracksBuffer = nullptr; // bound at b2 when it draws; none without a block
};

// Shader programs by file name, built once from their registered stage code; the first
// request's stage flags decide. Entries are never replaced, except in a live run.
class ShaderProgramCache {
public:
    ShaderProgramCache(DataFiles& files, gpu::Device& device, std::unique_ptr<ShaderStageSource> stages);

    // Compiles each program's HLSL file from the registry's data folder (progress lines to
    // `console`, compiler messages to `diagnostics`). Only in builds that carry the compiler.
    ShaderProgramCache(DataFiles& files, gpu::Device& device, std::ostream& console, std::ostream& diagnostics);

    const ShaderProgram* getShaderProgram(const std::string& name, StageFlags stageFlags);
    // The end of start-up: work its source started ahead and nobody asked for is dropped.
    void dropPrefetched() { stages_->dropPrefetched(); }
    // A compiler for live reload that shares this cache's helpers; none without a compiler.
    std::unique_ptr<ProgramCompiler> makeProgramCompiler() { return stages_->makeProgramCompiler(); }
    const std::map<std::string, ShaderProgram>& programs() const { return programs_; }
    // Every program in the order it was first built (a replaced one keeps its place).
    const std::vector<const ShaderProgram*>& loadOrder() const { return loadOrder_; }

    // Allows installProgram; set for a live run only.
    void enableReplacement() { replaceable_ = true; }
    // Main thread, between frames. A staged program takes the place of the program of its name
    // under the same handle (the ShaderProgram record and its gpu::Program keep their addresses,
    // so objects holding them draw the new code), or becomes the entry of a name not built yet.
    // Its stage code replaces the registered NAME_vs ... files. Throws Error without
    // enableReplacement().
    const ShaderProgram* installProgram(StagedShaderProgram staged);
    // Time spent getting stage code so far: compiling HLSL, or reading the registered stages.
    double stageSeconds() const { return stageSeconds_; }

private:
    ShaderProgram buildShaderProgram(const std::string& name, StageFlags stageFlags);
    // The constant buffer for a Tracks block: `current` when the block fits it, else a new one;
    // none for an empty block.
    gpu::Buffer* tracksBufferFor(const TracksBlock& block, gpu::Buffer* current, const std::string& name);

    DataFiles& files_;
    gpu::Device& device_;
    std::unique_ptr<ShaderStageSource> stages_;
    std::map<std::string, ShaderProgram> programs_;
    std::vector<const ShaderProgram*> loadOrder_;
    double stageSeconds_ = 0;
    bool replaceable_ = false;
};

} // namespace vantorel
