#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::spirv {

// Execution models of the stages a shader program can hold (SPIR-V enumerant values).
enum class ExecutionModel : std::uint32_t {
    Vertex = 0,
    TessellationControl = 1,
    TessellationEvaluation = 2,
    Geometry = 3,
    Fragment = 4,
};

// One Input or Output variable of a module's stage interface.
struct InterfaceVariable {
    std::uint32_t id = 0;
    bool output = false;
    bool patch = false;
    bool builtIn = false;      // the variable, or a member of its block, is a built-in
    bool hasComponent = false; // decorated with Component (packs into part of a location)
    bool isStruct = false;     // a struct (after removing the per-vertex array level)
    std::optional<std::uint32_t> location;
    std::uint32_t locationCount = 0; // locations occupied, per-vertex array level removed
    std::string semantic;            // the UserSemantic string, empty when there is none
};

struct ModuleInterface {
    ExecutionModel model = ExecutionModel::Vertex;
    std::vector<InterfaceVariable> variables; // in declaration order
};

// Reads the single entry point's execution model and every Input / Output variable.
// Throws Error on a module that is not well-formed SPIR-V as far as this reading goes.
ModuleInterface readInterface(std::span<const std::uint32_t> words);

// Replaces the literal of each `OpDecorate <id> Location` whose id is in `locations`.
// Throws Error when an id in `locations` has no Location decoration.
void setLocations(std::span<std::uint32_t> words, const std::map<std::uint32_t, std::uint32_t>& locations);

// An HLSL semantic split into its name (upper case, as HLSL compares names without case) and
// its index: "TEXCOORD3" is {"TEXCOORD", 3}, "color" is {"COLOR", 0}.
struct Semantic {
    std::string name;
    std::uint32_t index = 0;
    auto operator<=>(const Semantic&) const = default;
    std::string text() const { return name + std::to_string(index); }
};
Semantic parseSemantic(std::string_view text);

// Links the stages of one program by semantic, as Direct3D does, by rewriting Location
// decorations. Every stage-to-stage semantic gets one location for the whole program: the
// table only grows, so stages can be linked (and published) one at a time in any order.
// A variable spanning n locations with semantic NAMEk occupies NAMEk .. NAME(k+n-1) on n
// consecutive locations. Per-patch and per-vertex semantics are separate keys sharing one
// location space. Vertex inputs are vertex attributes: numbered on their own, POSITION0 first
// (location 0). Fragment outputs and system values (SV_*) keep what the compiler gave them.
class SemanticLinker {
public:
    // Rewrites the Location decorations of one stage's module in place.
    // Throws Error (and leaves `words` unchanged) when the stage cannot be linked.
    void link(std::span<std::uint32_t> words);

    // The location of a stage-to-stage semantic, if any stage used it so far.
    std::optional<std::uint32_t> location(std::string_view semantic, bool patch = false) const;

private:
    struct Key {
        bool patch = false;
        Semantic semantic;
        auto operator<=>(const Key&) const = default;
    };
    struct Table {
        std::map<Key, std::uint32_t> locations;
        std::map<std::uint32_t, Key> owners;
        std::uint32_t next = 0;
    };

    static std::uint32_t place(Table& table, const Key& first, std::uint32_t count);

    Table varyings_;
};

} // namespace vantorel::spirv
