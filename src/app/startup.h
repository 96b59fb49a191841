#pragma once

#include "app/command_line.h"
#include "app/state/app_state.h"
#include "math/aspect_ratio.h"
#include "scene/scene.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

inline const std::array<std::string, 6> DefaultSceneFiles = {
    "scene01.txt", "scene02.txt", "scene03.txt", "scene04.txt", "scene05.txt", "scene08.txt"};

// The scenes a program plays by default: the six files in vantorel, the list it was built with
// in a release program.
std::vector<std::string> programSceneFiles();

// Where key R records the camera: in vantorel "Data/" + the -record name (cam_record.txt by
// default), checked by the rules of data names; in a release program, which writes nothing
// unless asked, the -record name as given, and nowhere (empty) without -record.
std::string programRecordPath(const StartupSettings& settings);

// Called with each scene as soon as it is loaded, and its index.
using SceneLoaded = std::function<void(Scene& scene, std::size_t index)>;

// Loads the "-scene" file or the six default files, each parsed into an emptied tree, and
// appends one scene per file to app.scenes. Throws "No scenes have been loaded!" for none.
void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app,
                const SceneLoaded& loaded = {});

// The files loadScenes reads, in its order: the "-scene" file, the "-scenes" list or the
// program's default scenes.
std::vector<std::string> sceneFileNames(const StartupSettings& settings);

// The ratio the picture is drawn at: -aspect, else the first scene's `aspect`, else none (the
// screen's). Throws "Invalid aspect ..." naming the first scene file for a value that is not W:H.
std::optional<AspectRatio> demoAspect(const StartupSettings& settings, const AppState& app);

} // namespace vantorel
