#include "scene/scene.h"

#include "app/camera.h"
#include "assets/data_files.h"
#include "decl/value_readers.h"
#include "error.h"

namespace vantorel {
namespace {

void readVector3(const Declaration& declaration, const char* name, float* field) {
    if (const char* value = findAttribute(declaration, name)) {
        readFloats(value, field, 3);
    }
}

void readText(const Declaration& declaration, const char* name, std::string& field) {
    if (const char* value = findAttribute(declaration, name)) {
        field = value;
    }
}

void applySceneDeclaration(const Declaration& declaration, Scene& scene) {
    readText(declaration, "name", scene.name);
    readText(declaration, "music", scene.music);
    readVector3(declaration, "light0dir", scene.light0Dir);
    readVector3(declaration, "light0color", scene.light0Color);
    readVector3(declaration, "light1dir", scene.light1Dir);
    readVector3(declaration, "light1color", scene.light1Color);
    readVector3(declaration, "ambientcolor", scene.ambientColor);
    if (const char* value = findAttribute(declaration, "clearcolor")) {
        readFloats(value, scene.clearColor, 4);
    }
}

// "pos" moves the camera when present; pitch and yaw are always set from "rot" (0 when absent).
void applyCameraDeclaration(const Declaration& declaration, CameraState& camera) {
    if (const char* value = findAttribute(declaration, "pos")) {
        float position[3];
        readFloats(value, position, 3);
        camera.position.x = position[0];
        camera.position.y = position[1];
        camera.position.z = position[2];
    }
    float rotation[3] = {0, 0, 0};
    if (const char* value = findAttribute(declaration, "rot")) {
        readFloats(value, rotation, 3);
    }
    camera.rotation[0] = rotation[0];
    camera.rotation[1] = rotation[1];
}

Segment readSegment(const Declaration& declaration, std::int32_t startTick, DataFiles& dataFiles) {
    Segment segment;
    segment.startTick = startTick;
    readText(declaration, "name", segment.name);
    if (const char* value = findAttribute(declaration, "length")) {
        segment.length = convertInt(value);
    }
    if (const char* value = findAttribute(declaration, "fadein")) {
        segment.fadeIn = convertFloat(value);
    }
    if (const char* value = findAttribute(declaration, "fadeout")) {
        segment.fadeOut = convertFloat(value);
    }
    if (const char* value = findAttribute(declaration, "camera")) {
        segment.cameraPath = loadCameraPath(dataFiles.getDataFile(value));
        segment.cameraName = value;
    }
    if (const char* value = findAttribute(declaration, "camoffset")) {
        segment.camOffset = convertFloat(value);
    }
    return segment;
}

} // namespace

std::int32_t addTicks(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

Scene readScene(const DeclarationTree& tree, SceneReadContext& context) {
    Scene scene;
    for (const Declaration& declaration : tree) {
        if (declaration.name == "Mesh") {
            scene.renderObjects.push_back(context.buildMesh(declaration));
        } else if (declaration.name == "Scene") {
            applySceneDeclaration(declaration, scene);
        } else if (declaration.name == "Camera") {
            applyCameraDeclaration(declaration, context.camera);
        } else if (declaration.name == "Segment") {
            Segment segment = readSegment(declaration, scene.length, context.dataFiles);
            scene.length = addTicks(scene.length, segment.length);
            scene.segments.push_back(std::move(segment));
        }
    }
    if (scene.segments.empty()) {
        throw Error("There are no segments in scene");
    }
    return scene;
}

} // namespace vantorel
