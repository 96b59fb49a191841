#pragma once

#include "app/command_line.h"
#include "app/state/app_state.h"
#include "scene/scene.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantorel {

inline const std::array<std::string, 6> DefaultSceneFiles = {
    "scene01.txt", "scene02.txt", "scene03.txt", "scene04.txt", "scene05.txt", "scene08.txt"};

// The "-scene" file, or the six default files, in playing order.
std::vector<std::string> sceneFileNames(const StartupSettings& settings);

// Called with each scene as soon as it is loaded, and its index.
using SceneLoaded = std::function<void(Scene& scene, std::size_t index)>;

// Loads the "-scene" file or the six default files, each parsed into an emptied tree, and
// appends one scene per file to app.scenes. Throws "No scenes have been loaded!" for none.
void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app,
                const SceneLoaded& loaded = {});

// The files loadScenes reads, in its order: the "-scene" file or the six defaults.
std::vector<std::string> sceneFileNames(const StartupSettings& settings);

} // namespace vantorel
