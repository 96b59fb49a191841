/*
 * Finds a stage's uniform block at the Tracks binding and turns its float members into named byte
 * slots. readInstruction fills a Module with names, member offsets, types, constants and bindings
 * as forEachInstruction walks the words; readTracksBlock then locates the variable through
 * blockVariable, checks that it is the struct named Tracks, and converts each member with
 * floatComponents and trackName. mergeTracksBlocks unites the stages' results, requiring each
 * track name to sit at one offset in every stage. programTracksBlock copies each stage's bytes
 * into words and runs both steps.
 */
#include "shaders/tracks_block.h"

#include "error.h"
#include "gpu/program_layout.h"
#include "printable_text.h"
#include "shaders/spirv_words.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace vantorel {
namespace {

using namespace spirv;
using namespace spv;

constexpr const char* BlockName = "Tracks";
constexpr const char* Components[] = {".x", ".y", ".z", ".w"};
// Offsets plus member widths are checked against this bound in readTracksBlock.
constexpr std::uint32_t MaxBlockBytes = 65536; // 4096 rows of 16 bytes, as in Direct3D 11

// What the block reader needs of one module: names, types, constants, bindings and offsets.
struct Module {
    std::map<std::uint32_t, std::string> names;
    // Keyed by struct type id and member index, as are memberOffsets.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> memberNames;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> memberOffsets;
    // Element 0 is the opcode, so member or operand i of the instruction is at index i + 1.
    std::map<std::uint32_t, std::vector<std::uint32_t>> types; // id: opcode, then the operands after it
    std::map<std::uint32_t, std::uint32_t> constants;          // id: first value word
    std::map<std::uint32_t, std::uint32_t> bindings;
    std::map<std::uint32_t, std::uint32_t> descriptorSets;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uniforms; // variable id, pointer type id
};

// Operand positions follow SPIR-V: OpName is target then string, OpMemberName type, member then
// string, OpMemberDecorate type, member, decoration then value, OpVariable pointer type, id then
// storage class.
void readInstruction(Module& module, std::uint32_t opcode, std::span<const std::uint32_t> operands) {
    switch (opcode) {
    case OpName:
        spirv::need(operands, 2);
        module.names[operands[0]] = spirv::literalString(operands.subspan(1));
        break;
    case OpMemberName:
        spirv::need(operands, 3);
        module.memberNames[{operands[0], operands[1]}] = spirv::literalString(operands.subspan(2));
        break;
    case OpDecorate:
        spirv::need(operands, 2);
        if (operands[1] == DecorationBinding || operands[1] == DecorationDescriptorSet) {
            spirv::need(operands, 3);
            (operands[1] == DecorationBinding ? module.bindings : module.descriptorSets)[operands[0]] =
                operands[2];
        }
        break;
    case OpMemberDecorate:
        spirv::need(operands, 3);
        if (operands[2] == DecorationOffset) {
            spirv::need(operands, 4);
            module.memberOffsets[{operands[0], operands[1]}] = operands[3];
        }
        break;
    case OpConstant:
        spirv::need(operands, 3);
        module.constants[operands[1]] = operands[2];
        break;
    case OpVariable:
        spirv::need(operands, 3);
        // Only Uniform variables are kept, since only they can hold the block.
        if (operands[2] == StorageClassUniform) {
            module.uniforms.emplace_back(operands[1], operands[0]);
        }
        break;
    case OpTypeBool:
    case OpTypeInt:
    case OpTypeFloat:
    case OpTypeVector:
    case OpTypeMatrix:
    case OpTypeArray:
    case OpTypeRuntimeArray:
    case OpTypeStruct:
    case OpTypePointer: {
        spirv::need(operands, 1);
        std::vector<std::uint32_t>& type = module.types[operands[0]];
        // A later definition of the same id replaces an earlier one rather than appending.
        type.assign(1, opcode);
        type.insert(type.end(), operands.begin() + 1, operands.end());
        break;
    }
    default:
        break;
    }
}

const std::vector<std::uint32_t>& typeOf(const Module& module, std::uint32_t id) {
    const auto found = module.types.find(id);
    if (found == module.types.end()) {
        throw Error("SPIR-V type %" + std::to_string(id) + " is not defined");
    }
    return found->second;
}

// The HLSL spelling of a member's type as compiled, for messages: float3, int, float4x4,
// float2[3], struct S.
std::string typeName(const Module& module, std::uint32_t id, int depth = 0) {
    const std::vector<std::uint32_t>& type = typeOf(module, id);
    // The depth limit turns self-referencing or very deep types into the text "type" instead of
    // recursing without end.
    if (depth > 8) {
        return "type";
    }
    // Reads a missing operand as 0, so short type instructions never index past the vector.
    const auto operand = [&](std::size_t i) { return i < type.size() ? type[i] : 0u; };
    switch (type[0]) {
    case OpTypeBool:
        return "bool";
    case OpTypeInt:
        // type[1] is the width and type[2] the signedness: signed 32 gives "int", unsigned 16
        // gives "uint16".
        return std::string(operand(2) ? "int" : "uint") +
               (operand(1) == 32 ? "" : std::to_string(operand(1)));
    case OpTypeFloat:
        return operand(1) == 32   ? "float"
               : operand(1) == 64 ? "double"
                                  : "float" + std::to_string(operand(1));
    case OpTypeVector:
        return typeName(module, operand(1), depth + 1) + std::to_string(operand(2));
    case OpTypeMatrix: {
        // HLSL's floatRxC compiles to R columns of C-vectors.
        const std::vector<std::uint32_t>& column = typeOf(module, operand(1));
        if (column[0] != OpTypeVector || column.size() < 3) {
            return "matrix";
        }
        // Four columns of 3-vectors give "float4x3".
        return typeName(module, column[1], depth + 1) + std::to_string(operand(2)) + "x" +
               std::to_string(column[2]);
    }
    case OpTypeArray: {
        // An array whose length is not a known constant prints as, for example, "float2[]".
        const auto length = module.constants.find(operand(2));
        return typeName(module, operand(1), depth + 1) + "[" +
               (length != module.constants.end() ? std::to_string(length->second) : std::string()) + "]";
    }
    case OpTypeRuntimeArray:
        return typeName(module, operand(1), depth + 1) + "[]";
    case OpTypeStruct: {
        const auto name = module.names.find(id);
        return "struct " + (name != module.names.end() ? name->second : std::string("(unnamed)"));
    }
    default:
        return "type";
    }
}

// The float components a member of this type has: 1 for float, 2 to 4 for a float vector,
// none for anything else.
std::uint32_t floatComponents(const Module& module, std::uint32_t id) {
    // Only 32-bit floats count; half and double members give 0 and are then refused.
    const std::vector<std::uint32_t>& type = typeOf(module, id);
    const auto isFloat32 = [&](std::uint32_t typeId) {
        const std::vector<std::uint32_t>& scalar = typeOf(module, typeId);
        return scalar[0] == OpTypeFloat && scalar.size() > 1 && scalar[1] == 32;
    };
    if (type[0] == OpTypeFloat) {
        return isFloat32(id) ? 1 : 0;
    }
    if (type[0] == OpTypeVector && type.size() > 2 && type[2] >= 2 && type[2] <= 4 && isFloat32(type[1])) {
        return type[2];
    }
    return 0;
}

// The uniform variable bound at b2 of set 0, if the stage has one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> blockVariable(const Module& module) {
    // The first Uniform variable in declaration order with the Tracks binding wins; a variable
    // without a DescriptorSet decoration counts as set 0.
    for (const auto& [variable, pointer] : module.uniforms) {
        const auto binding = module.bindings.find(variable);
        const auto set = module.descriptorSets.find(variable);
        if (binding != module.bindings.end() &&
            binding->second == gpu::ConstantBindingBase + gpu::TracksSlot &&
            (set == module.descriptorSets.end() || set->second == 0)) {
            return std::pair{variable, pointer};
        }
    }
    return std::nullopt;
}

} // namespace

// Each "__" becomes ':' and multi-component members get a suffix: member "light__color", component
// 2 of 3, gives "light:color.z". Scanning goes left to right, so "a___b" gives "a:_b".
std::string trackName(const std::string& member, std::uint32_t component, std::uint32_t componentCount) {
    std::string name;
    for (std::size_t i = 0; i < member.size(); ++i) {
        if (member.compare(i, 2, "__") == 0) {
            name.push_back(':');
            ++i;
        } else {
            name.push_back(member[i]);
        }
    }
    if (componentCount > 1 && component < 4) {
        name += Components[component];
    }
    return name;
}

std::optional<TracksBlock> readTracksBlock(std::span<const std::uint32_t> words, const std::string& file) {
    Module module;
    spirv::forEachInstruction(words, [&](std::uint32_t opcode, std::span<const std::uint32_t> operands,
                                         std::size_t) { readInstruction(module, opcode, operands); });
    const auto variable = blockVariable(module);
    // A stage without the binding has no block, which is not an error.
    if (!variable) {
        return std::nullopt;
    }
    const std::vector<std::uint32_t>& pointer = typeOf(module, variable->second);
    if (pointer[0] != OpTypePointer || pointer.size() < 3) {
        throw Error("SPIR-V variable %" + std::to_string(variable->first) + " is not a pointer");
    }
    // For a pointer, element 1 is the storage class and element 2 the pointee type.
    const std::uint32_t structId = pointer[2];
    const std::vector<std::uint32_t>& block = typeOf(module, structId);
    const auto name = module.names.find(structId);
    if (block[0] != OpTypeStruct || name == module.names.end() || name->second != BlockName) {
        const std::string found = name != module.names.end() ? name->second : typeName(module, structId);
        throw Error("The constant block at register b2 in " + file + " is " + found +
                    ": b2 holds the block named Tracks");
    }
    TracksBlock result;
    // Members start at block[1], so member index m reads its type at block[m + 1].
    for (std::uint32_t member = 0; member + 1 < block.size(); ++member) {
        const auto memberName = module.memberNames.find({structId, member});
        const std::string text =
            memberName != module.memberNames.end() ? memberName->second : std::to_string(member);
        const std::uint32_t components = floatComponents(module, block[member + 1]);
        const auto offset = module.memberOffsets.find({structId, member});
        if (components == 0) {
            throw Error("Unsupported member in the Tracks block of " + file + ": " + text + " is " +
                        typeName(module, block[member + 1]) +
                        " (a track is a float, float2, float3 or float4)");
        }
        if (offset == module.memberOffsets.end()) {
            throw Error("The Tracks block of " + file + " gives member " + text + " no offset");
        }
        // Requires the member to end within the block: a float4 at 65520 ends at 65536 and passes,
        // at 65521 it throws. The subtraction cannot wrap, as 4 * components is at most 16.
        if (offset->second > MaxBlockBytes - 4 * components) {
            throw Error("The Tracks block of " + file + " is larger than " + std::to_string(MaxBlockBytes) +
                        " bytes at member " + text);
        }
        for (std::uint32_t c = 0; c < components; ++c) {
            // Each component is a 4-byte float, so a float3 at 32 gives slots at 32, 36 and 40 and
            // a size of at least 44.
            result.slots.push_back({trackName(text, c, components), offset->second + 4 * c});
            result.size = std::max(result.size, offset->second + 4 * c + 4);
        }
    }
    // Rounds up to whole 16-byte rows: 44 gives 48, and 0 stays 0.
    result.size = (result.size + 15) / 16 * 16;
    return result;
}

TracksBlock mergeTracksBlocks(const std::vector<TracksBlock>& stages, const std::string& file) {
    TracksBlock merged;
    for (const TracksBlock& stage : stages) {
        for (const TrackSlot& slot : stage.slots) {
            // The first stage to define a track decides its slot; later stages must match its
            // offset.
            const auto same = std::find_if(merged.slots.begin(), merged.slots.end(),
                                           [&](const TrackSlot& other) { return other.track == slot.track; });
            if (same == merged.slots.end()) {
                merged.slots.push_back(slot);
            } else if (same->offset != slot.offset) {
                throw Error("The Tracks block differs between the stages of " + file + ": " +
                            printable(slot.track) + " is at byte " + std::to_string(same->offset) +
                            " and at byte " + std::to_string(slot.offset));
            }
        }
        // The merged size is the largest stage size, not a sum.
        merged.size = std::max(merged.size, stage.size);
    }
    // Stable, so slots at the same offset keep first-seen order.
    std::stable_sort(merged.slots.begin(), merged.slots.end(),
                     [](const TrackSlot& a, const TrackSlot& b) { return a.offset < b.offset; });
    return merged;
}

TracksBlock programTracksBlock(std::span<const std::span<const std::uint8_t>> stages,
                               const std::string& file) {
    std::vector<TracksBlock> blocks;
    std::vector<std::uint32_t> words;
    for (const std::span<const std::uint8_t> code : stages) {
        if (code.empty()) {
            continue;
        }
        // Copying into a word vector gives aligned 32-bit reads whatever the byte alignment of
        // code; trailing bytes past a multiple of four are dropped. The vector is reused across
        // stages.
        words.resize(code.size() / sizeof(std::uint32_t));
        std::memcpy(words.data(), code.data(), words.size() * sizeof(std::uint32_t));
        if (std::optional<TracksBlock> block = readTracksBlock(words, file)) {
            blocks.push_back(std::move(*block));
        }
    }
    // With no stage holding a block, the result has no slots and size 0.
    return mergeTracksBlocks(blocks, file);
}

} // namespace vantorel
