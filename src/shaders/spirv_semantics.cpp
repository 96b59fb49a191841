/*
 * Reads the Input and Output interface of a one-entry-point SPIR-V module and rewrites its
 * Location decorations so that stages link by HLSL semantic string rather than by compiler-chosen
 * location. InterfaceReader records types, constants, decorations and variables in a single pass
 * in its constructor, and interface() resolves each variable's pointee type into flags and a
 * location count. SemanticLinker::link sorts those variables into vertex attributes and varyings,
 * gives each semantic consecutive slots through place, and patches the words through setLocations.
 * The varying table persists across link calls and is replaced only after the words have been
 * rewritten, while the attribute table is rebuilt on each call.
 */
#include "shaders/spirv_semantics.h"

#include "error.h"
#include "shaders/spirv_words.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <unordered_map>

namespace vantorel::spirv {

using namespace spv;

namespace {

// Operands keep the SPIR-V order with the result id removed, so a pointer holds the storage class
// then the pointee, a vector or matrix its component type then count, an array its element type
// then length id, and a struct its member types.
struct Type {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands; // the words after the result id
};

// Gathered per target id from OpDecorate and OpDecorateString; for Component only its presence is
// kept, not its value.
struct Decorations {
    std::optional<std::uint32_t> location;
    bool builtIn = false;
    bool patch = false;
    bool component = false;
    std::string semantic;
};

class InterfaceReader {
public:
    // All state is filled here, so interface() can be called repeatedly. A module with zero or
    // several entry points throws, as model_ would otherwise be the default or the last one read.
    explicit InterfaceReader(std::span<const std::uint32_t> words) {
        forEachInstruction(words, [this](std::uint32_t opcode, std::span<const std::uint32_t> operands,
                                         std::size_t) { read(opcode, operands); });
        if (entryPoints_ != 1) {
            throw Error("expected one entry point, found " + std::to_string(entryPoints_));
        }
    }

    ModuleInterface interface() const {
        ModuleInterface result;
        result.model = model_;
        for (const auto& [id, pointer] : variables_) {
            const Type& pointerType = typeOf(pointer);
            // The size check guards the operands[1] read below.
            if (pointerType.opcode != OpTypePointer || pointerType.operands.size() < 2) {
                throw Error("variable %" + std::to_string(id) + " is not of pointer type");
            }
            const std::uint32_t storage = pointerType.operands[0];
            // Uniform, private and other storage classes are not part of the stage interface.
            if (storage != StorageClassInput && storage != StorageClassOutput) {
                continue;
            }
            InterfaceVariable variable;
            variable.id = id;
            variable.output = storage == StorageClassOutput;
            if (const auto found = decorations_.find(id); found != decorations_.end()) {
                variable.location = found->second.location;
                variable.builtIn = found->second.builtIn;
                variable.patch = found->second.patch;
                variable.hasComponent = found->second.component;
                variable.semantic = found->second.semantic;
            }
            if (!variable.builtIn) {
                // On arrayed stages one array level is stripped first, so a per-vertex block whose
                // members are built-ins is still found through builtInMembers_.
                std::uint32_t type = pointerType.operands[1];
                const bool arrayed = isArrayed(variable) && typeOf(type).opcode == OpTypeArray;
                if (arrayed) {
                    type = typeOf(type).operands.at(0);
                }
                variable.builtIn = builtInMembers_.contains(type);
                if (!variable.builtIn) {
                    // An arrayed stage that has a non-built-in variable without the outer array
                    // cannot be stripped to its per-vertex element.
                    if (isArrayed(variable) && !arrayed) {
                        throw Error("per-vertex variable %" + std::to_string(id) + " is not an array");
                    }
                    variable.isStruct = typeOf(type).opcode == OpTypeStruct;
                    variable.locationCount = locationCount(type, 0);
                }
            }
            result.variables.push_back(std::move(variable));
        }
        return result;
    }

private:
    void read(std::uint32_t opcode, std::span<const std::uint32_t> operands) {
        switch (opcode) {
        case OpEntryPoint:
            need(operands, 3);
            // OpEntryPoint operands are the execution model, the function id and the name, hence
            // three.
            model_ = static_cast<ExecutionModel>(operands[0]);
            ++entryPoints_;
            break;
        case OpTypeBool:
        case OpTypeInt:
        case OpTypeFloat:
        case OpTypeVector:
        case OpTypeMatrix:
        case OpTypeArray:
        case OpTypeStruct:
        case OpTypePointer:
            need(operands, 1);
            types_[operands[0]] = Type{opcode, {operands.begin() + 1, operands.end()}};
            break;
        case OpConstant:
            need(operands, 3);
            // OpConstant operands are result type, result id and value; only the first value word
            // is kept, which is enough for array lengths.
            constants_[operands[1]] = operands[2];
            break;
        case OpVariable:
            need(operands, 3);
            // OpVariable operands are the pointer type, the result id and the storage class; the
            // pair is stored as id then pointer type.
            variables_.emplace_back(operands[1], operands[0]);
            break;
        case OpDecorate: {
            need(operands, 2);
            // Creates an entry for any decorated id, even when the decoration itself is ignored
            // below.
            Decorations& target = decorations_[operands[0]];
            switch (operands[1]) {
            case DecorationLocation:
                need(operands, 3);
                target.location = operands[2];
                break;
            case DecorationBuiltIn:
                target.builtIn = true;
                break;
            case DecorationPatch:
                target.patch = true;
                break;
            case DecorationComponent:
                target.component = true;
                break;
            default:
                break;
            }
            break;
        }
        case OpMemberDecorate:
            need(operands, 3);
            // Records the struct type id, not the member, so every variable of that struct type
            // counts as built-in.
            if (operands[2] == DecorationBuiltIn) {
                builtInMembers_.insert(operands[0]);
            }
            break;
        case OpDecorateString:
            need(operands, 3);
            if (operands[1] == DecorationUserSemantic) {
                // The UserSemantic string starts after the target id and the decoration word.
                decorations_[operands[0]].semantic = literalString(operands.subspan(2));
            }
            break;
        default:
            break;
        }
    }

    // Inputs of the tessellation and geometry stages and the per-vertex outputs of the hull
    // stage carry one element per vertex; that array level takes no locations.
    bool isArrayed(const InterfaceVariable& variable) const {
        // Patch variables are per-patch, never per-vertex, whatever the stage.
        if (variable.patch) {
            return false;
        }
        switch (model_) {
        case ExecutionModel::TessellationControl:
            return true;
        case ExecutionModel::TessellationEvaluation:
        case ExecutionModel::Geometry:
            return !variable.output;
        default:
            return false;
        }
    }

    const Type& typeOf(std::uint32_t id) const {
        const auto found = types_.find(id);
        if (found == types_.end()) {
            throw Error("unknown SPIR-V type %" + std::to_string(id));
        }
        return found->second;
    }

    // Counts locations recursively: a scalar or vec4 takes 1, a 64-bit vector of 3 or 4 takes 2,
    // mat4 (4 columns of vec4) takes 4, float[3] takes 3. Depth is capped at 64 to stop
    // self-referencing type ids.
    std::uint32_t locationCount(std::uint32_t typeId, int depth) const {
        if (depth > 64) {
            throw Error("SPIR-V type nesting too deep");
        }
        const Type& type = typeOf(typeId);
        switch (type.opcode) {
        case OpTypeBool:
        case OpTypeInt:
        case OpTypeFloat:
            return 1;
        case OpTypeVector: {
            need(type.operands, 2);
            const Type& component = typeOf(type.operands[0]);
            // operands[0] is the bit width for int and float; a bool has no operands and counts as
            // narrow. So double3 gives 2 and double2 gives 1.
            const bool wide = !component.operands.empty() && component.operands[0] == 64;
            return wide && type.operands[1] > 2 ? 2 : 1;
        }
        case OpTypeMatrix:
            need(type.operands, 2);
            return type.operands[1] * locationCount(type.operands[0], depth + 1);
        case OpTypeArray: {
            need(type.operands, 2);
            const auto length = constants_.find(type.operands[1]);
            if (length == constants_.end()) {
                throw Error("array length of SPIR-V type %" + std::to_string(typeId) + " is not a constant");
            }
            // The length must be a known OpConstant; spec constants and other ids are rejected.
            return length->second * locationCount(type.operands[0], depth + 1);
        }
        case OpTypeStruct: {
            std::uint32_t total = 0;
            for (const std::uint32_t member : type.operands) {
                total += locationCount(member, depth + 1);
            }
            return total;
        }
        default:
            throw Error("SPIR-V type %" + std::to_string(typeId) + " cannot be a stage input or output");
        }
    }

    ExecutionModel model_ = ExecutionModel::Vertex;
    int entryPoints_ = 0;
    std::unordered_map<std::uint32_t, Type> types_;
    std::unordered_map<std::uint32_t, std::uint32_t> constants_;
    std::unordered_map<std::uint32_t, Decorations> decorations_;
    // Struct type ids having at least one member decorated BuiltIn.
    std::set<std::uint32_t> builtInMembers_;
    // Kept in declaration order, which ModuleInterface::variables then keeps.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> variables_; // id, pointer type
};

// Matches "SV_" with S and V in any case but an exact underscore, so "sv_Position" is a system
// value and "SVPosition" is not.
bool isSystemValue(const std::string& semantic) {
    return semantic.size() >= 3 && std::toupper(static_cast<unsigned char>(semantic[0])) == 'S' &&
           std::toupper(static_cast<unsigned char>(semantic[1])) == 'V' && semantic[2] == '_';
}

// Builds the message prefix, for example "patch output TEXCOORD1", or "input %12" when the
// variable has no semantic.
std::string describe(const InterfaceVariable& variable) {
    return std::string(variable.patch ? "patch " : "") + (variable.output ? "output " : "input ") +
           (variable.semantic.empty() ? "%" + std::to_string(variable.id) : variable.semantic);
}

} // namespace

ModuleInterface readInterface(std::span<const std::uint32_t> words) {
    return InterfaceReader(words).interface();
}

// Collects every matching literal offset before writing any, so when an id lacks a Location
// decoration the words are left untouched. An id decorated with Location more than once has each
// of them rewritten.
void setLocations(std::span<std::uint32_t> words, const std::map<std::uint32_t, std::uint32_t>& locations) {
    std::vector<std::size_t> literalOffsets;
    std::vector<std::uint32_t> values;
    std::set<std::uint32_t> found;
    forEachInstruction(
        words, [&](std::uint32_t opcode, std::span<const std::uint32_t> operands, std::size_t offset) {
            if (opcode != OpDecorate || operands.size() < 3 || operands[1] != DecorationLocation) {
                return;
            }
            if (const auto location = locations.find(operands[0]); location != locations.end()) {
                // The literal sits after the opcode word, the target id and the decoration word.
                literalOffsets.push_back(offset + 3);
                values.push_back(location->second);
                found.insert(operands[0]);
            }
        });
    for (const auto& [id, location] : locations) {
        if (!found.contains(id)) {
            throw Error("%" + std::to_string(id) + " has no Location decoration");
        }
    }
    for (std::size_t i = 0; i < literalOffsets.size(); ++i) {
        words[literalOffsets[i]] = values[i];
    }
}

// Splits off the trailing digits: "TEXCOORD12" gives {"TEXCOORD", 12}, "color" gives {"COLOR", 0}.
// More than nine digits are refused because ten could overflow the 32-bit index.
Semantic parseSemantic(std::string_view text) {
    std::size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) {
        --digits;
    }
    Semantic semantic;
    for (const char c : text.substr(0, digits)) {
        semantic.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    const std::string_view index = text.substr(digits);
    if (index.size() > 9) {
        throw Error("semantic index too large in " + std::string(text));
    }
    for (const char c : index) {
        semantic.index = semantic.index * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return semantic;
}

// Reserves count consecutive locations for first and the keys after it, returning the first
// location. Keys already in the table fix the base: with TEXCOORD1 at 5, placing TEXCOORD0 with
// count 2 gives base 4, and if COLOR0 owns location 4 this throws. With no key known, the base is
// table.next.
std::uint32_t SemanticLinker::place(Table& table, const Key& first, std::uint32_t count) {
    const auto slot = [&first](std::uint32_t i) {
        return Key{first.patch, Semantic{first.semantic.name, first.semantic.index + i}};
    };
    const auto spanText = [&]() {
        return count == 1 ? first.semantic.text()
                          : first.semantic.text() + ".." + slot(count - 1).semantic.text();
    };
    std::optional<std::uint32_t> base;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto known = table.locations.find(slot(i));
        if (known == table.locations.end()) {
            continue;
        }
        // A known location below i would underflow the base, and all known keys must agree on a
        // single base.
        if (known->second < i || (base && *base != known->second - i)) {
            throw Error("semantics " + spanText() + " cannot take consecutive locations");
        }
        base = known->second - i;
    }
    if (!base) {
        base = table.next;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const Key key = slot(i);
        const std::uint32_t location = *base + i;
        // Keys already present are skipped, as the loop above proved they sit at base + i.
        if (table.locations.contains(key)) {
            continue;
        }
        if (const auto owner = table.owners.find(location); owner != table.owners.end()) {
            throw Error("semantic " + key.semantic.text() + " needs location " + std::to_string(location) +
                        ", which " + owner->second.semantic.text() + " holds");
        }
        table.locations.emplace(key, location);
        table.owners.emplace(location, key);
    }
    // next only grows, so later fresh semantics never land below an already used location.
    table.next = std::max(table.next, *base + count);
    return *base;
}

// Works on a copy of varyings_ and assigns it back only after setLocations succeeds, so a throw
// leaves both the words and the linker unchanged.
void SemanticLinker::link(std::span<std::uint32_t> words) {
    const ModuleInterface module = readInterface(words);

    // Variables to place, grouped by table; glslang flattens an array with one semantic into
    // one variable per element, all carrying the same string, in location order.
    std::vector<const InterfaceVariable*> attributes;
    std::vector<const InterfaceVariable*> varyings;
    for (const InterfaceVariable& variable : module.variables) {
        // Built-ins, system values and fragment outputs keep the locations the compiler chose.
        if (variable.builtIn || isSystemValue(variable.semantic)) {
            continue;
        }
        if (module.model == ExecutionModel::Fragment && variable.output) {
            continue;
        }
        if (variable.semantic.empty()) {
            throw Error(describe(variable) + " has no semantic");
        }
        if (!variable.location) {
            throw Error(describe(variable) + " has no location");
        }
        // Structs and Component-packed variables are refused because place maps one variable onto
        // whole consecutive locations.
        if (variable.isStruct || variable.hasComponent) {
            throw Error(describe(variable) + " is a packed or structured interface variable");
        }
        const bool attribute = module.model == ExecutionModel::Vertex && !variable.output;
        (attribute ? attributes : varyings).push_back(&variable);
    }
    const auto byLocation = [](const InterfaceVariable* a, const InterfaceVariable* b) {
        return *a->location < *b->location;
    };
    // Ordering by compiler location brings flattened array elements that share a string into
    // element order; the stable sort keeps declaration order on equal locations.
    std::stable_sort(attributes.begin(), attributes.end(), byLocation);
    std::stable_sort(varyings.begin(), varyings.end(), byLocation);

    std::map<std::uint32_t, std::uint32_t> assigned;
    const auto placeAll = [&assigned](Table& table, const std::vector<const InterfaceVariable*>& variables) {
        // Next semantic index per (direction, patch, semantic) for repeated strings.
        std::map<std::tuple<bool, bool, Semantic>, std::uint32_t> nextIndex;
        for (const InterfaceVariable* variable : variables) {
            const Semantic written = parseSemantic(variable->semantic);
            // Each repeat of a string continues after the previous one: three variables written
            // "TEXCOORD2", each one location wide, become TEXCOORD2, TEXCOORD3 and TEXCOORD4.
            // Inputs and outputs count separately.
            const auto index =
                nextIndex.try_emplace({variable->output, variable->patch, written}, written.index).first;
            const Key key{variable->patch, Semantic{written.name, index->second}};
            index->second += variable->locationCount;
            try {
                assigned[variable->id] = place(table, key, variable->locationCount);
            } catch (const Error& error) {
                // Adds the variable's description to the message place threw.
                throw Error(describe(*variable) + ": " + error.text());
            }
        }
    };

    // A fresh table per call numbers vertex attributes from zero, independent of other stages.
    Table attributeTable;
    const auto isPosition = [](const InterfaceVariable* variable) {
        return parseSemantic(variable->semantic) == Semantic{"POSITION", 0};
    };
    // Moving POSITION0 to the front makes it take location 0 in the empty attribute table.
    std::stable_partition(attributes.begin(), attributes.end(), isPosition);
    placeAll(attributeTable, attributes);

    Table table = varyings_;
    placeAll(table, varyings);
    setLocations(words, assigned);
    varyings_ = std::move(table);
}

std::optional<std::uint32_t> SemanticLinker::location(std::string_view semantic, bool patch) const {
    // The text goes through parseSemantic, so "texcoord" and "TEXCOORD0" find the same key.
    const auto found = varyings_.locations.find(Key{patch, parseSemantic(semantic)});
    if (found == varyings_.locations.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vantorel::spirv
