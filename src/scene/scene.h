#pragma once

#include "decl/declarations.h"
#include "render/render_object.h"
#include "scene/camera_path.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class DataFiles;
struct CameraState;

// One timed part of a scene; ticks count from the start of the scene.
struct Segment {
    std::string name;
    std::int32_t startTick = 0;
    std::int32_t length = 0;
    float fadeIn = 0;
    float fadeOut = 0;
    std::shared_ptr<const CameraPath> cameraPath; // shared by the scene's segments naming one file
    std::string cameraName;
    float camOffset = 0;
};

struct Scene {
    std::vector<std::unique_ptr<RenderObject>> renderObjects;
    std::vector<Segment> segments;
    std::string name;
    std::string music;
    std::string aspect; // "W:H" the demo is made for (read from the first scene only)
    const Segment* currentSegment = nullptr;
    std::int32_t currentSegmentIndex = 0;
    std::int32_t length = 0;
    std::int32_t startTick = 0;
    float light0Dir[4] = {1, 1, 1, 0};
    float light0Color[4] = {1, 1, 1, 0};
    float light1Dir[4] = {-1, -1, -1, 0};
    float light1Color[4] = {0.4f, 0.3f, 0.3f, 0};
    float ambientColor[4] = {0, 0, 0, 0};
    float clearColor[4] = {0, 0, 0, 1};
    // The row clock and track file; only the first scene's count. None: one row per tick, and
    // the default track file.
    std::optional<float> bpm;
    std::optional<std::int32_t> rowsPerBeat;
    std::optional<std::string> tracks;
};

// Builds the render object of one "Mesh" declaration.
using MeshBuilder = std::function<std::unique_ptr<RenderObject>(const Declaration&)>;

// What readScene needs besides the declarations: camera files, the camera, the mesh builder.
struct SceneReadContext {
    DataFiles& dataFiles;
    CameraState& camera;
    MeshBuilder buildMesh;
    std::string fileName = {}; // the scene file, for messages that name it
};

// Most render objects ("Mesh" declarations) one scene may hold.
inline constexpr std::size_t MaxSceneObjects = 4096;
// Camera path rows one scene may hold over all the camera path files its segments name.
inline constexpr std::size_t MaxSceneCameraRows = 2000000;

// The sound track a scene built from `tree` names (its `music`), without building it.
std::string sceneMusicName(const DeclarationTree& tree);

// Throws "Too many camera path rows in scene ..." when `rows` is more than MaxSceneCameraRows.
void checkSceneCameraRows(std::size_t rows);

// The camera path rows of `scene`, each file counted once however many segments name it, with the
// file `name` holding `rows` rows (its new version, say).
std::size_t sceneCameraRowsWith(const Scene& scene, const std::string& name, std::size_t rows);

// Tempo limits of the row clock.
inline constexpr float MaxBeatsPerMinute = 10000;
inline constexpr std::int32_t MaxRowsPerBeat = 256;

// Builds a scene from one file's declarations; throws "There are no segments in scene", and
// "Too many objects in scene ..." before building a render object beyond MaxSceneObjects, and
// for a `bpm` or `rowsperbeat` out of their ranges.
Scene readScene(const DeclarationTree& tree, SceneReadContext& context);

} // namespace vantorel
