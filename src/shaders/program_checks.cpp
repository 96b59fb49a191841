/*
 * Turns the device's answer to a program creation into the error text start-up gives, and checks
 * that the vertex stage reads nothing from the vertex buffer but POSITION0. checkProgramCreated
 * reports in a fixed order: a failed vertex stage first, then an input layout that does not fit,
 * then any other failed stage. fitsInputLayout reads the vertex code's interface with the SPIR-V
 * reader.
 */
#include "shaders/program_checks.h"

#include "error.h"
#include "shaders/spirv_semantics.h"

#include <cstring>
#include <vector>

namespace vantorel {
namespace {

// Any stage not listed here, Geometry included, falls to the geometry text.
const char* createFailureText(gpu::ProgramStage stage) {
    switch (stage) {
    case gpu::ProgramStage::Vertex: return "Cannot create vertex shader in ";
    case gpu::ProgramStage::Pixel: return "Cannot create pixel shader in ";
    case gpu::ProgramStage::Hull: return "Cannot create hull shader in ";
    case gpu::ProgramStage::Domain: return "Cannot create domain shader in ";
    default: return "Cannot create geometry shader in ";
    }
}

// The input layout has one element, POSITION0 (three floats): the vertex stage may read nothing
// else from the vertex buffer. System values need no element.
bool fitsInputLayout(std::span<const std::uint8_t> vertexCode) {
    // A trailing partial word is dropped; copying into words also gives the reader aligned 32-bit
    // words.
    std::vector<std::uint32_t> words(vertexCode.size() / 4);
    std::memcpy(words.data(), vertexCode.data(), words.size() * 4);
    try {
        for (const spirv::InterfaceVariable& variable : spirv::readInterface(words).variables) {
            // Outputs and built-in system values take no vertex buffer element.
            if (variable.output || variable.builtIn) {
                continue;
            }
            const spirv::Semantic semantic = spirv::parseSemantic(variable.semantic);
            // For example an input with semantic TEXCOORD0, or POSITION1, fails the layout.
            if (semantic.name != "POSITION" || semantic.index != 0 || variable.locationCount != 1) {
                return false;
            }
        }
    } catch (const Error&) {
        // Interface code the reader cannot parse counts as not fitting, so it is reported as an
        // input layout error.
        return false;
    }
    return true;
}

} // namespace

void checkProgramCreated(bool created, gpu::ProgramStage failedStage, std::span<const std::uint8_t> vertexCode,
                         const std::string& name) {
    if (!created && failedStage == gpu::ProgramStage::Vertex) {
        throw Error(createFailureText(failedStage) + name);
    }
    if (!fitsInputLayout(vertexCode)) {
        throw Error("Cannot create input layout in " + name);
    }
    // Reached only when the layout fits, so a bad layout is reported ahead of a failed pixel,
    // hull, domain or geometry stage.
    if (!created) {
        throw Error(createFailureText(failedStage) + name);
    }
}

} // namespace vantorel
