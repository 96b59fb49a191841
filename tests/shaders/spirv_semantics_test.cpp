/*
 * Tests the SPIR-V interface reader, the location rewriter and the cross-stage semantic linker
 * against modules assembled by hand. ModuleBuilder hands out ids from one counter and appends
 * instructions to two word lists, decorations and types with variables, which words() joins behind
 * a header and one entry point. Anything added after a words() call shows up only in the next
 * call, which the setLocations test relies on. The linker tests feed stages one after another
 * through the same SemanticLinker, so each later stage is matched against the table that earlier
 * stages filled.
 */
#include "shaders/spirv_semantics.h"
#include "test_support.h"

#include "error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace vantorel::spirv {
namespace {

// Storage-class operands carried by both a variable's pointer type and its declaration; Uniform is
// used only to show that a variable outside the stage interface is skipped.
constexpr std::uint32_t Input = 1;
constexpr std::uint32_t Output = 3;
constexpr std::uint32_t Uniform = 2;

// Builds just enough of a SPIR-V module for the interface reader: an entry point, decorations,
// types, constants and global variables.
class ModuleBuilder {
public:
    // The model is written into the entry point by words().
    explicit ModuleBuilder(ExecutionModel model) : model_(model) {}

    // Each call emits a new float type with its own id; identical types are not shared. The 64-bit
    // width is what the "WIDE" case uses to need two locations.
    std::uint32_t floatType(std::uint32_t width = 32) { return type(22, {width}); }
    // Builds its own float type first, so the float id is always lower than the vector id that
    // refers to it.
    std::uint32_t vector(std::uint32_t count, std::uint32_t width = 32) {
        return type(23, {floatType(width), count});
    }
    // A matrix is `columns` column vectors of `rows` components, and the reader counts one
    // location per column: matrix(4, 4) takes 4 and matrix(2, 4) takes 2.
    std::uint32_t matrix(std::uint32_t columns, std::uint32_t rows) {
        return type(24, {vector(rows), columns});
    }
    // The array length travels as a constant of a 32-bit integer type. Both are emitted before the
    // array type because the array refers to them; the constant takes its id straight from the
    // counter because it is not a type.
    std::uint32_t array(std::uint32_t element, std::uint32_t length) {
        const std::uint32_t uint = type(21, {32, 0});
        const std::uint32_t constant = next_++;
        emit(types_, 43, {uint, constant, length});
        return type(28, {element, constant});
    }
    // Takes member type ids in order; the tests use the member count as the location count of a
    // struct variable.
    std::uint32_t structure(std::vector<std::uint32_t> members) { return type(30, std::move(members)); }

    // Tests fill this positionally, so field order matters: storage, type, location, semantic,
    // then the patch, built-in and component flags.
    struct Variable {
        std::uint32_t storage = Output;
        std::uint32_t type = 0;
        std::optional<std::uint32_t> location;
        std::string semantic;
        bool patch = false;
        bool builtIn = false;
        bool component = false;
    };
    // Emits a pointer type and then the variable. Each option that is set adds one decoration, and
    // an empty semantic adds no semantic decoration, which the "unnamed" case relies on.
    std::uint32_t variable(const Variable& v) {
        const std::uint32_t pointer = type(32, {v.storage, v.type});
        const std::uint32_t id = next_++;
        emit(types_, 59, {pointer, id, v.storage});
        if (v.location) {
            emit(decorations_, 71, {id, 30, *v.location});
        }
        if (v.patch) {
            emit(decorations_, 71, {id, 15});
        }
        if (v.builtIn) {
            emit(decorations_, 71, {id, 11, 0});
        }
        if (v.component) {
            emit(decorations_, 71, {id, 31, 2});
        }
        if (!v.semantic.empty()) {
            // The operands are the target id, the decoration kind and the semantic string packed
            // into words.
            std::vector<std::uint32_t> operands{id, 5635};
            const std::vector<std::uint32_t> text = stringWords(v.semantic);
            operands.insert(operands.end(), text.begin(), text.end());
            emit(decorations_, 5632, operands);
        }
        return id;
    }
    // Marks member 0 of a struct as built in; the reader then reports the whole variable as built
    // in, as with perVertexBlock.
    void memberBuiltIn(std::uint32_t structType) { emit(decorations_, 72, {structType, 0, 11, 0}); }

    std::vector<std::uint32_t> words() const {
        // Header: magic word (byte-swapped in the bad-magic case), version, a zero, next_ as the
        // id bound (one past the last id handed out) and a zero. The five header words put the
        // entry point at index 5.
        std::vector<std::uint32_t> module{0x07230203, 0x00010600, 0, next_, 0};
        // The entry point lists no interface ids, only the model, an id and the name.
        std::vector<std::uint32_t> entry{static_cast<std::uint32_t>(model_), next_};
        const std::vector<std::uint32_t> name = stringWords("main");
        entry.insert(entry.end(), name.begin(), name.end());
        emit(module, 15, entry);
        // Decorations come before types and variables, the order a SPIR-V module keeps its
        // sections in.
        module.insert(module.end(), decorations_.begin(), decorations_.end());
        module.insert(module.end(), types_.begin(), types_.end());
        return module;
    }

private:
    // Allocates size/4+1 zeroed words, so there is always at least one zero byte after the text:
    // "main" takes 2 words, the second all zero, and "POSITION" takes 3.
    static std::vector<std::uint32_t> stringWords(const std::string& text) {
        std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
        std::memcpy(words.data(), text.data(), text.size());
        return words;
    }
    static void emit(std::vector<std::uint32_t>& out, std::uint32_t opcode,
                     const std::vector<std::uint32_t>& operands) {
        // Word count in the high 16 bits, opcode in the low 16: three operands give a first word
        // of (4 << 16) | opcode.
        out.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
        out.insert(out.end(), operands.begin(), operands.end());
    }
    std::uint32_t type(std::uint32_t opcode, std::vector<std::uint32_t> operands) {
        // The new result id becomes the first operand, ahead of the caller's operands.
        const std::uint32_t id = next_++;
        operands.insert(operands.begin(), id);
        emit(types_, opcode, operands);
        return id;
    }

    ExecutionModel model_;
    // Ids start at 1 and only grow, so every id stays distinct across types, constants and
    // variables.
    std::uint32_t next_ = 1;
    std::vector<std::uint32_t> decorations_;
    std::vector<std::uint32_t> types_;
};

// Parses the words again on every call, so it sees any rewrite done since. It returns nullopt both
// for a variable without a location, which the SV_VERTEXID check relies on, and for an unknown id,
// which also records a test failure.
std::optional<std::uint32_t> locationOf(const std::vector<std::uint32_t>& words, std::uint32_t id) {
    for (const InterfaceVariable& variable : readInterface(words).variables) {
        if (variable.id == id) {
            return variable.location;
        }
    }
    ADD_FAILURE() << "no interface variable %" << id;
    return std::nullopt;
}

// Throws instead of returning an empty value, because a reference must point at something. The
// reference points into `module`, which must outlive it.
const InterfaceVariable& variableOf(const ModuleInterface& module, std::uint32_t id) {
    for (const InterfaceVariable& variable : module.variables) {
        if (variable.id == id) {
            return variable;
        }
    }
    throw Error("no interface variable %" + std::to_string(id));
}

TEST(ParseSemantic, SplitsNameAndIndexIgnoringCase) {
    EXPECT_EQ(parseSemantic("TEXCOORD3"), (Semantic{"TEXCOORD", 3}));
    EXPECT_EQ(parseSemantic("color"), (Semantic{"COLOR", 0}));
    EXPECT_EQ(parseSemantic("TexCoord12"), (Semantic{"TEXCOORD", 12}));
    EXPECT_EQ(parseSemantic("TEXCOORD"), parseSemantic("texcoord0"));
    EXPECT_EQ(parseSemantic("SV_Target1"), (Semantic{"SV_TARGET", 1}));
    EXPECT_EQ(parseSemantic("COLOR0").text(), "COLOR0");
    // An index of eleven digits is rejected rather than read.
    EXPECT_THROW(parseSemantic("A12345678901"), Error);
}

TEST(ReadInterface, CountsLocationsFromTypes) {
    ModuleBuilder builder(ExecutionModel::Vertex);
    const auto position = builder.variable({Input, builder.vector(3), 0, "POSITION"});
    const auto builtIn =
        builder.variable({Output, builder.vector(4), std::nullopt, "SV_POSITION", false, true});
    const auto matrix = builder.variable({Output, builder.matrix(4, 4), 2, "TEXCOORD4"});
    const auto array = builder.variable({Output, builder.array(builder.vector(2), 3), 6, "FOG"});
    const auto wide = builder.variable({Output, builder.vector(4, 64), 9, "WIDE"});
    const auto block = builder.structure({builder.vector(4), builder.vector(2)});
    const auto structured = builder.variable({Output, block, 11, "S"});
    const auto perVertex = builder.structure({builder.vector(4)});
    builder.memberBuiltIn(perVertex);
    const auto perVertexBlock = builder.variable({Output, perVertex, std::nullopt, ""});
    builder.variable({Uniform, builder.vector(4), std::nullopt, ""});

    const ModuleInterface module = readInterface(builder.words());
    EXPECT_EQ(module.model, ExecutionModel::Vertex);
    // Seven variables: position, builtIn, matrix, array, wide, structured and perVertexBlock; the
    // uniform adds none.
    ASSERT_EQ(module.variables.size(), 7u) << "the uniform is not part of the stage interface";
    EXPECT_FALSE(variableOf(module, position).output);
    EXPECT_EQ(variableOf(module, position).location, 0u);
    EXPECT_EQ(variableOf(module, position).semantic, "POSITION");
    EXPECT_EQ(variableOf(module, position).locationCount, 1u);
    EXPECT_TRUE(variableOf(module, builtIn).builtIn);
    EXPECT_FALSE(variableOf(module, builtIn).location);
    EXPECT_TRUE(variableOf(module, matrix).output);
    EXPECT_EQ(variableOf(module, matrix).locationCount, 4u);
    // Three elements of two-component vectors take one location each.
    EXPECT_EQ(variableOf(module, array).locationCount, 3u);
    // Four 64-bit components need two locations.
    EXPECT_EQ(variableOf(module, wide).locationCount, 2u);
    EXPECT_TRUE(variableOf(module, structured).isStruct);
    EXPECT_EQ(variableOf(module, structured).locationCount, 2u);
    EXPECT_TRUE(variableOf(module, perVertexBlock).builtIn) << "a block of built-in members";
}

// Arrayed stage inputs and outputs carry an outer per-vertex level that the reader drops before
// counting locations.
TEST(ReadInterface, PerVertexArrayLevelTakesNoLocations) {
    ModuleBuilder hull(ExecutionModel::TessellationControl);
    const auto controlIn = hull.variable({Input, hull.array(hull.matrix(2, 4), 4), 0, "M"});
    const auto controlOut = hull.variable({Output, hull.array(hull.vector(4), 4), 0, "COLOR0"});
    const auto patchOut = hull.variable({Output, hull.array(hull.vector(4), 3), 1, "P", true});
    const auto invocation =
        hull.variable({Input, hull.floatType(), std::nullopt, "SV_OUTPUTCONTROLPOINTID", false, true});
    const ModuleInterface hullModule = readInterface(hull.words());
    // Four 2-column matrices: the outer level of 4 is dropped, leaving 2 locations.
    EXPECT_EQ(variableOf(hullModule, controlIn).locationCount, 2u);
    EXPECT_EQ(variableOf(hullModule, controlOut).locationCount, 1u);
    EXPECT_TRUE(variableOf(hullModule, patchOut).patch);
    EXPECT_EQ(variableOf(hullModule, patchOut).locationCount, 3u) << "a patch array is a real array";
    EXPECT_TRUE(variableOf(hullModule, invocation).builtIn) << "built-ins are not per-vertex arrays";

    ModuleBuilder geometry(ExecutionModel::Geometry);
    const auto vertexIn = geometry.variable({Input, geometry.array(geometry.vector(2), 3), 0, "TEXCOORD0"});
    const auto vertexOut = geometry.variable({Output, geometry.array(geometry.vector(2), 3), 0, "TEXCOORD0"});
    const ModuleInterface geometryModule = readInterface(geometry.words());
    // Geometry inputs are arrayed per vertex, so 1 location; its outputs are not, so the same type
    // counts 3.
    EXPECT_EQ(variableOf(geometryModule, vertexIn).locationCount, 1u);
    EXPECT_EQ(variableOf(geometryModule, vertexOut).locationCount, 3u);

    ModuleBuilder notArrayed(ExecutionModel::TessellationEvaluation);
    notArrayed.variable({Input, notArrayed.vector(4), 0, "COLOR0"});
    // A tessellation evaluation input that is neither built in nor per-patch must have the
    // per-vertex array level; a plain vector is refused.
    EXPECT_THROW(readInterface(notArrayed.words()), Error);
}

TEST(ReadInterface, RejectsMalformedModules) {
    ModuleBuilder builder(ExecutionModel::Fragment);
    builder.variable({Input, builder.vector(4), 0, "COLOR0"});
    const std::vector<std::uint32_t> good = builder.words();
    ASSERT_NO_THROW(readInterface(good));

    std::vector<std::uint32_t> badMagic = good;
    badMagic[0] = 0x03022307;
    EXPECT_THROW(readInterface(badMagic), Error);

    // Three words are fewer than the five-word header; dropping the last word cuts the final
    // instruction short.
    EXPECT_THROW(readInterface(std::vector<std::uint32_t>(good.begin(), good.begin() + 3)), Error);
    EXPECT_THROW(readInterface(std::vector<std::uint32_t>(good.begin(), good.end() - 1)), Error)
        << "truncated";

    std::vector<std::uint32_t> zeroCount = good;
    zeroCount[5] = 15; // the entry point with a word count of 0
    EXPECT_THROW(readInterface(zeroCount), Error);

    // A header alone has no entry point.
    std::vector<std::uint32_t> noEntry(good.begin(), good.begin() + 5);
    EXPECT_THROW(readInterface(noEntry), Error);

    std::vector<std::uint32_t> twoEntries = good;
    // The entry point's word count sits in the high half of its first word. With the name "main"
    // it is 5: one opcode word, model, id and two name words.
    const std::uint32_t entryWords = good[5] >> 16;
    twoEntries.insert(twoEntries.begin() + 5, good.begin() + 5, good.begin() + 5 + entryWords);
    EXPECT_THROW(readInterface(twoEntries), Error);
}

TEST(SetLocations, RewritesOnlyTheNamedVariables) {
    ModuleBuilder builder(ExecutionModel::Fragment);
    const auto a = builder.variable({Input, builder.vector(4), 0, "A"});
    const auto b = builder.variable({Input, builder.vector(4), 1, "B"});
    const auto target = builder.variable({Output, builder.vector(4), 0, "SV_TARGET"});
    std::vector<std::uint32_t> words = builder.words();
    // Only `a` is named, so b and the target must keep 1 and 0.
    setLocations(words, {{a, 7}});
    EXPECT_EQ(locationOf(words, a), 7u);
    EXPECT_EQ(locationOf(words, b), 1u);
    EXPECT_EQ(locationOf(words, target), 0u);

    // Added after the first words() call, so only `more` contains it.
    const auto unlocated = builder.variable({Input, builder.vector(4), std::nullopt, "C"});
    std::vector<std::uint32_t> more = builder.words();
    const std::vector<std::uint32_t> before = more;
    // The call must check every id before writing any of them.
    EXPECT_THROW(setLocations(more, {{a, 3}, {unlocated, 4}}), Error);
    EXPECT_EQ(more, before) << "nothing is rewritten when one id has no Location";
}

TEST(SemanticLinker, GivesEachSemanticOneLocationAcrossStages) {
    SemanticLinker linker;
    ModuleBuilder vertex(ExecutionModel::Vertex);
    const auto texcoordOut = vertex.variable({Output, vertex.vector(2), 0, "TEXCOORD0"});
    const auto colorOut = vertex.variable({Output, vertex.vector(4), 1, "COLOR0"});
    std::vector<std::uint32_t> vertexWords = vertex.words();
    // The first stage's outputs fill the table with the locations they already have: TEXCOORD0 at
    // 0, COLOR0 at 1.
    linker.link(vertexWords);

    ModuleBuilder pixel(ExecutionModel::Fragment);
    // "color" and "TEXCOORD" normalise to COLOR0 and TEXCOORD0, so they match the vertex outputs
    // despite the swapped locations.
    const auto colorIn = pixel.variable({Input, pixel.vector(4), 0, "color"});
    const auto texcoordIn = pixel.variable({Input, pixel.vector(2), 1, "TEXCOORD"});
    const auto extraIn = pixel.variable({Input, pixel.vector(4), 2, "EXTRA0"});
    const auto target = pixel.variable({Output, pixel.vector(4), 1, "SV_TARGET1"});
    std::vector<std::uint32_t> pixelWords = pixel.words();
    linker.link(pixelWords);

    EXPECT_EQ(locationOf(pixelWords, colorIn), locationOf(vertexWords, colorOut));
    EXPECT_EQ(locationOf(pixelWords, texcoordIn), locationOf(vertexWords, texcoordOut));
    // Locations 0 and 1 are taken, so EXTRA0 gets 2.
    EXPECT_EQ(locationOf(pixelWords, extraIn), 2u) << "a new semantic takes the next free location";
    EXPECT_EQ(locationOf(pixelWords, target), 1u) << "render target outputs keep their index";
    EXPECT_EQ(linker.location("COLOR0"), locationOf(vertexWords, colorOut));
    EXPECT_FALSE(linker.location("COLOR0", true)) << "per-patch semantics are separate";
}

TEST(SemanticLinker, VertexInputsAreAttributesWithPositionFirst) {
    SemanticLinker linker;
    ModuleBuilder vertex(ExecutionModel::Vertex);
    // NORMAL is declared first at location 0, yet position is moved to 0 and NORMAL to 1.
    const auto normal = vertex.variable({Input, vertex.vector(3), 0, "NORMAL"});
    const auto position = vertex.variable({Input, vertex.vector(3), 1, "position"});
    const auto vertexId =
        vertex.variable({Input, vertex.floatType(), std::nullopt, "SV_VERTEXID", false, true});
    const auto normalOut = vertex.variable({Output, vertex.vector(3), 0, "NORMAL"});
    const auto texcoordOut = vertex.variable({Output, vertex.vector(2), 1, "TEXCOORD0"});
    std::vector<std::uint32_t> words = vertex.words();
    linker.link(words);
    EXPECT_EQ(locationOf(words, position), 0u);
    EXPECT_EQ(locationOf(words, normal), 1u);
    EXPECT_FALSE(locationOf(words, vertexId));
    EXPECT_FALSE(linker.location("POSITION")) << "attributes do not enter the stage-to-stage table";
    // Outputs are numbered separately from the attribute inputs, so they start at 0 again.
    EXPECT_EQ(locationOf(words, normalOut), 0u);
    EXPECT_EQ(locationOf(words, texcoordOut), 1u);
}

// Per-patch and per-vertex COLOR0 are separate table entries but must not share a location,
// because both use the same location range between stages.
TEST(SemanticLinker, PatchAndPerVertexSemanticsShareOneLocationSpace) {
    SemanticLinker linker;
    ModuleBuilder hull(ExecutionModel::TessellationControl);
    const auto colorOut = hull.variable({Output, hull.array(hull.vector(4), 4), 0, "COLOR0"});
    const auto patchOut = hull.variable({Output, hull.vector(3), 1, "COLOR0", true});
    std::vector<std::uint32_t> hullWords = hull.words();
    linker.link(hullWords);

    ModuleBuilder domain(ExecutionModel::TessellationEvaluation);
    const auto patchIn = domain.variable({Input, domain.vector(3), 0, "color0", true});
    const auto colorIn = domain.variable({Input, domain.array(domain.vector(4), 4), 1, "COLOR0"});
    std::vector<std::uint32_t> domainWords = domain.words();
    linker.link(domainWords);

    // The same semantic name is given two different locations, one per-vertex and one per-patch.
    EXPECT_NE(locationOf(hullWords, colorOut), locationOf(hullWords, patchOut));
    EXPECT_EQ(locationOf(domainWords, patchIn), locationOf(hullWords, patchOut));
    EXPECT_EQ(locationOf(domainWords, colorIn), locationOf(hullWords, colorOut));
    EXPECT_EQ(linker.location("COLOR0", true), locationOf(hullWords, patchOut));
}

TEST(SemanticLinker, MultiLocationVariablesSpanConsecutiveSemantics) {
    SemanticLinker linker;
    ModuleBuilder vertex(ExecutionModel::Vertex);
    const auto color = vertex.variable({Output, vertex.vector(4), 0, "COLOR0"});
    const auto matrix = vertex.variable({Output, vertex.matrix(4, 4), 1, "TEXCOORD4"});
    // An array with one semantic arrives as one variable per element, each with the same string.
    const auto fog0 = vertex.variable({Output, vertex.floatType(), 5, "FOG"});
    // The two FOG variables become FOG0 at 5 and FOG1 at 6.
    const auto fog1 = vertex.variable({Output, vertex.floatType(), 6, "FOG"});
    std::vector<std::uint32_t> vertexWords = vertex.words();
    linker.link(vertexWords);
    ASSERT_EQ(locationOf(vertexWords, color), 0u);
    ASSERT_EQ(locationOf(vertexWords, matrix), 1u);
    EXPECT_EQ(linker.location("TEXCOORD7"), 4u);
    EXPECT_EQ(linker.location("FOG1"), locationOf(vertexWords, fog1));
    EXPECT_EQ(locationOf(vertexWords, fog0), 5u);

    ModuleBuilder pixel(ExecutionModel::Fragment);
    const auto fog1In = pixel.variable({Input, pixel.floatType(), 0, "FOG1"});
    // A 2-column matrix at TEXCOORD6 covers TEXCOORD6 and TEXCOORD7, locations 3 and 4 in the
    // table.
    const auto lowerRows = pixel.variable({Input, pixel.matrix(2, 4), 1, "TEXCOORD6"});
    std::vector<std::uint32_t> pixelWords = pixel.words();
    linker.link(pixelWords);
    EXPECT_EQ(locationOf(pixelWords, fog1In), locationOf(vertexWords, fog1));
    EXPECT_EQ(locationOf(pixelWords, lowerRows), 3u) << "TEXCOORD6 is the third location of TEXCOORD4";
}

TEST(SemanticLinker, RefusesWhatCannotBeLinkedAndKeepsItsTable) {
    SemanticLinker linker;
    ModuleBuilder vertex(ExecutionModel::Vertex);
    vertex.variable({Output, vertex.vector(4), 0, "TEXCOORD0"});
    vertex.variable({Output, vertex.vector(4), 1, "COLOR0"});
    std::vector<std::uint32_t> vertexWords = vertex.words();
    // Table: TEXCOORD0 at 0 and COLOR0 at 1.
    linker.link(vertexWords);

    ModuleBuilder overlapping(ExecutionModel::Fragment);
    overlapping.variable({Input, overlapping.vector(4), 0, "NEW0"});
    // A 2-column matrix at TEXCOORD0 would need locations 0 and 1, so its TEXCOORD1 would collide
    // with COLOR0 at 1.
    overlapping.variable({Input, overlapping.matrix(2, 4), 1, "TEXCOORD0"});
    std::vector<std::uint32_t> words = overlapping.words();
    const std::vector<std::uint32_t> before = words;
    const std::string error =
        test::errorText([&] { linker.link(words); }); // TEXCOORD1 would need COLOR0's location
    EXPECT_NE(error.find("COLOR0"), std::string::npos) << error;
    // A refused stage leaves both the module words and the linker's table untouched.
    EXPECT_EQ(words, before);
    EXPECT_FALSE(linker.location("NEW0")) << "a refused stage adds nothing to the table";

    ModuleBuilder unnamed(ExecutionModel::Fragment);
    // A variable with no semantic cannot be matched by name.
    unnamed.variable({Input, unnamed.vector(4), 0, ""});
    std::vector<std::uint32_t> unnamedWords = unnamed.words();
    EXPECT_THROW(linker.link(unnamedWords), Error);

    ModuleBuilder packed(ExecutionModel::Fragment);
    // The component decoration packs a variable into part of a location, which the linker refuses.
    packed.variable({Input, packed.vector(2), 0, "A", false, false, true});
    std::vector<std::uint32_t> packedWords = packed.words();
    EXPECT_THROW(linker.link(packedWords), Error);

    ModuleBuilder structured(ExecutionModel::Fragment);
    // Struct inputs are refused even though the reader can count their locations.
    structured.variable({Input, structured.structure({structured.vector(4)}), 0, "S"});
    std::vector<std::uint32_t> structuredWords = structured.words();
    EXPECT_THROW(linker.link(structuredWords), Error);
}

} // namespace
} // namespace vantorel::spirv
