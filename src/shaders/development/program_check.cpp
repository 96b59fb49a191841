/*
 * Measures how much work a compiled program would give the graphics driver and, for a program over
 * the direct limits, tries it on a small private device. driverWorkOf totals the SPIR-V words and
 * texture-read instructions of all stages, and needsDriverCheck compares those totals with the
 * limits. ProgramChecker::check makes its device and fixed geometry on the first call. For each
 * request it then builds the program, draws one quad or patch into a 4 by 4 target and reads back,
 * which waits for the driver. Any Error thrown on the way becomes the returned reason.
 */
#include "shaders/development/program_check.h"

#include "error.h"
#include "shaders/spirv_words.h"

#include <span>

namespace vantorel {
namespace {

constexpr std::uint32_t CheckSize = 4;

bool isTextureRead(std::uint32_t opcode) {
    // Uses the SPIR-V opcode numbering, in which the image sample, fetch, gather and read
    // instructions form two contiguous ranges, one plain and one sparse.
    return (opcode >= spv::OpImageSampleImplicitLod && opcode <= spv::OpImageRead) ||
           (opcode >= spv::OpImageSparseSampleImplicitLod && opcode <= spv::OpImageSparseRead);
}

std::span<const std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
    // Views the words as bytes in host order without copying; the span is valid only while the
    // vector lives.
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * sizeof(std::uint32_t)};
}

} // namespace

DriverWork driverWorkOf(const CompiledProgram& program) {
    DriverWork work;
    for (const std::vector<std::uint32_t>& words : program.stages) {
        // Empty stages add zero words and are skipped before instruction walking.
        work.words += words.size();
        if (words.empty()) {
            continue; // a stage the program lacks
        }
        spirv::forEachInstruction(words, [&](std::uint32_t opcode, auto, std::size_t) {
            work.textureReads += isTextureRead(opcode) ? 1 : 0;
        });
    }
    return work;
}

bool needsDriverCheck(const DriverWork& work) {
    return work.words > DirectDriverWords || work.textureReads > DirectDriverTextureReads;
}

struct ProgramChecker::Targets {
    gpu::Texture* color = nullptr;
    gpu::Texture* depth = nullptr;
    gpu::Buffer* vertices = nullptr;
    gpu::Buffer* indices = nullptr;
};

ProgramChecker::ProgramChecker() = default;
ProgramChecker::~ProgramChecker() = default;

std::string ProgramChecker::check(const ProgramCheckRequest& request) {
    try {
        if (!device_) {
            // Made on the first call, so a helper that never checks a program never opens a
            // device; targets_ is set up alongside it.
            device_ = std::make_unique<gpu::Device>(gpu::DeviceConfig{CheckSize, CheckSize, false, nullptr});
            targets_ = std::make_unique<Targets>();
            // Four corners of the unit square at depth 0.5, three floats each. The indices give
            // two triangles for a plain draw, and their first four form one four-point patch when
            // a hull stage is present.
            const float corners[] = {0, 0, 0.5f, 1, 0, 0.5f, 1, 1, 0.5f, 0, 1, 0.5f};
            const std::uint16_t patch[] = {0, 1, 2, 3, 0, 2};
            targets_->vertices = device_->createBuffer(gpu::BufferKind::Vertex, sizeof(corners), corners);
            targets_->indices = device_->createBuffer(gpu::BufferKind::Index, sizeof(patch), patch);
            targets_->color = device_->createTexture(
                {CheckSize, CheckSize, gpu::Format::B8G8R8A8Unorm, true, false}, nullptr, 0);
            targets_->depth = device_->createTexture(
                {CheckSize, CheckSize, gpu::Format::D24UnormS8Uint, false, true}, nullptr, 0);
            if (!targets_->vertices || !targets_->indices || !targets_->color || !targets_->depth) {
                return "its device's resources could not be made";
            }
        }
        gpu::ProgramStages stages;
        for (std::size_t i = 0; i < gpu::ProgramStageCount; ++i) {
            stages.code[i] = bytesOf(request.stages[i]);
        }
        gpu::ProgramStage failed = gpu::ProgramStage::Vertex;
        gpu::Program* program = device_->createProgram(stages, &failed);
        if (!program) {
            return "its shader modules were refused";
        }
        // A non-empty hull stage means the program tessellates, so it is drawn as a patch list
        // instead of triangles.
        const bool patches = !request.stages[gpu::stageIndex(gpu::ProgramStage::Hull)].empty();
        gpu::Device& device = *device_;
        device.setRenderTargets(targets_->color, targets_->depth);
        device.setViewport(0, 0, CheckSize, CheckSize);
        device.setRasterizer({gpu::FillMode::Solid, gpu::CullMode::None, true, false});
        device.setProgram(program);
        device.setVertexBuffer(targets_->vertices);
        device.setIndexBuffer(targets_->indices);
        device.setTopology(patches ? gpu::Topology::PatchList4 : gpu::Topology::TriangleList);
        device.drawIndexed(patches ? 4 : 6);
        device.readBackBuffer(); // waits until the draw, and the driver's code for it, is done
        return {};
    } catch (const Error& error) {
        // Errors from device creation, program building or drawing become the returned reason;
        // exceptions of other types propagate.
        return error.text();
    }
}

} // namespace vantorel
