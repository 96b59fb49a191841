// Scene files end to end: tokenizer, declaration parser, value readers and readScene.
// A scratch data folder holds a few camera paths, so segments naming them load a path while
// every other camera name fails with "Cannot open".

#include "decl/attribute_readers.h"
#include "decl/declarations.h"
#include "decl/tokenizer.h"
#include "decl/value_readers.h"
#include "error.h"
#include "fuzz_support.h"
#include "scene/camera.h"
#include "scene/camera_path.h"
#include "scene/scene.h"
#include "scene/timeline.h"

#include <cmath>
#include <fstream>
#include <string_view>

using namespace vantorel;
using vantorel::fuzz::check;

namespace {

// draw does nothing, so the scene reader can build objects without any rendering.
struct FuzzObject : RenderObject {
    void draw(RenderContext&, const DrawSettings&) const override {}
};

// Reads what a mesh reads, through the same attribute readers.
std::unique_ptr<RenderObject> buildObject(const Declaration& declaration) {
    auto object = std::make_unique<FuzzObject>();
    // The scale is read only into this local array, which still runs its attribute reader over the
    // declaration.
    float scale[3] = {512, 512, 512};
    readAttributeFloats(declaration, "scale", scale, 3);
    readAttributeFloats(declaration, "fogcolor", object->fogcolor, 4);
    readAttributeFloat(declaration, "particle", object->particle);
    readAttributeInt(declaration, "lod", object->lod);
    std::string shader;
    readAttributeText(declaration, "shader", shader);
    // Every piece of the segment list must be non-empty and free of ';'.
    if (const char* value = findAttribute(declaration, "segment")) {
        splitList(value, object->segmentNames);
        for (const std::string& piece : object->segmentNames) {
            check(!piece.empty() && piece.find(';') == std::string::npos, "splitList piece");
        }
    }
    return object;
}

const fuzz::ScratchDir& dataDirectory() {
    static const fuzz::ScratchDir dir;
    // The lambda initialises a static, so the files are written once per process; each holds two
    // rows of seven numbers.
    static const bool written = [] {
        // The "paths" folder must exist before the nested files in the next loop can be opened.
        std::filesystem::create_directory(dir.path() / "paths");
        for (const char* name : {"cam.txt", "paths/approach.txt", "paths/orbit.txt"}) {
            std::ofstream(dir.path() / name, std::ios::binary) << "0 1 2 3 4 5 45\n10 11 12 13 14 15 60\n";
        }
        return true;
    }();
    (void)written;
    return dir;
}

// Offsets grow, texts are the input bytes at their offsets, lines count the newlines before them.
void checkTokens(std::string_view text) {
    // `counted` and `line` carry over from token to token, so each newline is counted once; lines
    // start at 1.
    std::size_t counted = 0;
    std::int32_t line = 1;
    std::size_t end = 0;
    Tokenizer tokenizer(text);
    while (const std::optional<TokenView> next = tokenizer.next()) {
        const TokenView& token = *next;
        // Each token must start at or after the previous token's end, so tokens never overlap or
        // go backwards.
        check(token.offset >= end && !token.text.empty(), "token order");
        check(text.substr(token.offset, token.text.size()) == token.text, "token text");
        for (; counted < token.offset; ++counted) {
            line += text[counted] == '\n';
        }
        check(token.line == line, "token line");
        end = token.offset + token.text.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DataFile file = fuzz::makeDataFile("scene.txt", data, size);
    // Tokens are checked before parsing, so even input the parser later refuses goes through the
    // tokenizer.
    checkTokens(std::string_view(reinterpret_cast<const char*>(data), size));

    DeclarationTree tree;
    try {
        parseDeclarations(file, tree);
    } catch (const Error&) {
        return 0;
    }

    // Camera names resolve against the scratch folder, where only the three written paths exist.
    DataFiles files(dataDirectory().path(), fuzz::nullConsole());
    CameraState camera;
    SceneReadContext context{files, camera, buildObject};
    std::size_t meshes = 0;
    for (const Declaration& declaration : tree) {
        // readScene must build exactly one object per "Mesh" declaration.
        meshes += declaration.name == "Mesh";
    }
    try {
        const Scene scene = readScene(tree, context);
        check(!scene.segments.empty(), "scene without segments");
        check(scene.renderObjects.size() == meshes, "one object per Mesh");
        std::int32_t tick = 0;
        for (const Segment& segment : scene.segments) {
            // Segments must follow one another with no gaps: each start equals the sum, through
            // addTicks, of all earlier lengths.
            check(segment.startTick == tick, "segment start tick");
            tick = addTicks(tick, segment.length);
            if (segment.cameraPath) {
                float out[CameraChannels] = {};
                // The results are not checked; these samples, including the segment's own
                // camOffset, only exercise the path at times before, between and after its keys.
                for (const float t : {-1.0f, 0.5f, 1.0f, 7.25f, segment.camOffset}) {
                    sampleCameraPath(*segment.cameraPath, t, out);
                }
            }
        }
        check(scene.length == tick, "scene length");
    } catch (const Error&) {
    }
    return 0;
}
