/*
 * Builds a Scene from one file's declarations in a single pass. Scene declarations fill text,
 * lights and tempo, Camera sets the shared camera's start pose, and Mesh adds a render object
 * through the context's builder. Each Segment starts at the running scene length and then extends
 * it. Camera path files named by segments are loaded once per scene and their rows counted toward
 * a scene-wide limit. Declarations with other names are ignored.
 */
#include "scene/scene.h"

#include "assets/data_files.h"
#include "decl/attribute_readers.h"
#include "decl/value_readers.h"
#include "error.h"
#include "scene/camera.h"
#include "scene/timeline.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// The camera paths one scene's segments name, each file read once.
struct SceneCameraPaths {
    // Keyed by the file name exactly as the segment writes it.
    std::map<std::string, std::shared_ptr<const CameraPath>> byName;
    // Rows over every distinct file loaded so far.
    std::size_t rows = 0;
};

void applySceneDeclaration(const Declaration& declaration, Scene& scene) {
    readAttributeText(declaration, "name", scene.name);
    readAttributeText(declaration, "music", scene.music);
    readAttributeText(declaration, "aspect", scene.aspect);
    readAttributeFloats(declaration, "light0dir", scene.light0Dir, 3);
    readAttributeFloats(declaration, "light0color", scene.light0Color, 3);
    readAttributeFloats(declaration, "light1dir", scene.light1Dir, 3);
    readAttributeFloats(declaration, "light1color", scene.light1Color, 3);
    readAttributeFloats(declaration, "ambientcolor", scene.ambientColor, 3);
    readAttributeFloats(declaration, "clearcolor", scene.clearColor, 4);
    if (const char* value = findAttribute(declaration, "bpm")) {
        const float bpm = convertFloat(value);
        // The range is negated so that NaN fails too. For example, 0 or 20000 throws, while 120
        // passes.
        if (!(bpm > 0 && bpm <= MaxBeatsPerMinute)) {
            throw Error("Invalid bpm \"" + std::string(value) +
                        "\": beats per minute, a number above 0 and at most " +
                        std::to_string(static_cast<int>(MaxBeatsPerMinute)));
        }
        scene.bpm = bpm;
    }
    if (const char* value = findAttribute(declaration, "rowsperbeat")) {
        const std::int32_t rows = convertInt(value);
        // Inclusive range: 0 or 300 throws, while 4 passes.
        if (rows < 1 || rows > MaxRowsPerBeat) {
            throw Error("Invalid rowsperbeat \"" + std::string(value) + "\": a whole number from 1 to " +
                        std::to_string(MaxRowsPerBeat));
        }
        scene.rowsPerBeat = rows;
    }
    if (const char* value = findAttribute(declaration, "tracks")) {
        scene.tracks = value;
    }
}

// "pos" moves the camera when present; pitch and yaw are always set from "rot" (0 when absent).
void applyCameraDeclaration(const Declaration& declaration, CameraState& camera) {
    // Only three floats of pos are read. Without pos, the camera keeps its position.
    if (const char* value = findAttribute(declaration, "pos")) {
        float position[3];
        readFloats(value, position, 3);
        camera.position.x = position[0];
        camera.position.y = position[1];
        camera.position.z = position[2];
    }
    // The third value is read but never copied, so the camera's roll keeps its value.
    float rotation[3] = {0, 0, 0};
    readAttributeFloats(declaration, "rot", rotation, 3);
    camera.rotation[0] = rotation[0];
    camera.rotation[1] = rotation[1];
}

std::shared_ptr<const CameraPath> cameraPathNamed(const std::string& name, DataFiles& dataFiles,
                                                  SceneCameraPaths& paths) {
    // operator[] inserts a null pointer for a new name, so null means not yet loaded. Only then is
    // the file read and its rows added.
    std::shared_ptr<const CameraPath>& path = paths.byName[name];
    if (!path) {
        path = std::make_shared<const CameraPath>(loadCameraPath(dataFiles.getDataFile(name)));
        paths.rows += path->keys.size();
        // Two files of 1,000,000 rows each reach exactly 2,000,000 and pass; one more row throws.
        checkSceneCameraRows(paths.rows);
    }
    return path;
}

// startTick is the scene length before this segment, so segments follow one another without gaps.
Segment readSegment(const Declaration& declaration, std::int32_t startTick, DataFiles& dataFiles,
                    SceneCameraPaths& paths) {
    Segment segment;
    segment.startTick = startTick;
    readAttributeText(declaration, "name", segment.name);
    readAttributeInt(declaration, "length", segment.length);
    readAttributeFloat(declaration, "fadein", segment.fadeIn);
    readAttributeFloat(declaration, "fadeout", segment.fadeOut);
    if (const char* value = findAttribute(declaration, "camera")) {
        // The path object is shared with every segment naming the same file. cameraName keeps the
        // name for sceneCameraRowsWith.
        segment.cameraPath = cameraPathNamed(value, dataFiles, paths);
        segment.cameraName = value;
    }
    readAttributeFloat(declaration, "camoffset", segment.camOffset);
    return segment;
}

} // namespace

// Applies only Scene declarations to a throwaway scene, so no mesh, camera or path is built. A bad
// bpm or rowsperbeat still throws here.
std::string sceneMusicName(const DeclarationTree& tree) {
    Scene scene;
    for (const Declaration& declaration : tree) {
        if (declaration.name == "Scene") {
            applySceneDeclaration(declaration, scene);
        }
    }
    return scene.music;
}

void checkSceneCameraRows(std::size_t rows) {
    if (rows > MaxSceneCameraRows) {
        throw Error("Too many camera path rows in scene: at most " + std::to_string(MaxSceneCameraRows) +
                    " over all segments are allowed");
    }
}

// Counts each distinct path object once, by pointer, leaving out segments that name `name`, then
// adds `rows` once if any segment names it. For example, segments naming A (100 rows), B (50
// rows), A and B, asked with name B and rows 80, give 100 + 80 = 180.
std::size_t sceneCameraRowsWith(const Scene& scene, const std::string& name, std::size_t rows) {
    std::size_t total = 0;
    bool named = false;
    std::vector<const CameraPath*> counted;
    for (const Segment& segment : scene.segments) {
        if (segment.cameraName == name) {
            named = true;
        } else if (segment.cameraPath &&
                   std::find(counted.begin(), counted.end(), segment.cameraPath.get()) == counted.end()) {
            counted.push_back(segment.cameraPath.get());
            total += segment.cameraPath->keys.size();
        }
    }
    return total + (named ? rows : 0);
}

Scene readScene(const DeclarationTree& tree, SceneReadContext& context) {
    Scene scene;
    SceneCameraPaths cameraPaths;
    for (const Declaration& declaration : tree) {
        if (declaration.name == "Mesh") {
            // Checked before building, so the builder is never called for a Mesh beyond the limit.
            if (scene.renderObjects.size() == MaxSceneObjects) {
                // The file name gets a leading space only when one is known.
                const std::string file = context.fileName.empty() ? "" : " " + context.fileName;
                throw Error("Too many objects in scene" + file + ": at most " +
                            std::to_string(MaxSceneObjects) + " Mesh declarations are allowed");
            }
            scene.renderObjects.push_back(context.buildMesh(declaration));
        } else if (declaration.name == "Scene") {
            applySceneDeclaration(declaration, scene);
        } else if (declaration.name == "Camera") {
            applyCameraDeclaration(declaration, context.camera);
        } else if (declaration.name == "Segment") {
            // addTicks wraps instead of overflowing. checkTimelineLength recomputes these sums in
            // 64 bits.
            Segment segment = readSegment(declaration, scene.length, context.dataFiles, cameraPaths);
            scene.length = addTicks(scene.length, segment.length);
            scene.segments.push_back(std::move(segment));
        }
    }
    // A scene with meshes but no Segment declaration still throws.
    if (scene.segments.empty()) {
        throw Error("There are no segments in scene");
    }
    return scene;
}

} // namespace vantorel
