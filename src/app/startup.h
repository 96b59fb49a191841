#pragma once

#include "app/command_line.h"
#include "app/state/app_state.h"
#include "scene/scene.h"

#include <array>
#include <string>
#include <vector>

namespace vantorel {

inline const std::array<std::string, 6> DefaultSceneFiles = {
    "scene01.txt", "scene02.txt", "scene03.txt", "scene04.txt", "scene05.txt", "scene08.txt"};

// Loads the "-scene" file or the six default files, each parsed into an emptied tree, and
// appends one scene per file to app.scenes. Throws "No scenes have been loaded!" for none.
void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app);

// The files loadScenes reads, in playing order: the "-scene" file or the six defaults.
std::vector<std::string> sceneFileNames(const StartupSettings& settings);

} // namespace vantorel
