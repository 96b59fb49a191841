#include "app/startup.h"

#include "assets/data_files.h"
#include "decl/declarations.h"
#include "error.h"

namespace vantorel {
namespace {

void loadSceneFile(const std::string& name, DeclarationTree& tree, SceneReadContext& context,
                   AppState& app) {
    tree.clear();
    parseDeclarations(context.dataFiles.getDataFile(name), tree);
    app.scenes.push_back(readScene(tree, context));
}

} // namespace

std::vector<std::string> sceneFileNames(const StartupSettings& settings) {
    if (settings.sceneFileName) {
        return {*settings.sceneFileName};
    }
    return {DefaultSceneFiles.begin(), DefaultSceneFiles.end()};
}

void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app,
                const SceneLoaded& loaded) {
    DeclarationTree tree;
    for (const std::string& name : sceneFileNames(settings)) {
        loadSceneFile(name, tree, context, app);
        if (loaded) {
            loaded(app.scenes.back(), app.scenes.size() - 1);
        }
    }
    if (app.scenes.empty()) {
        throw Error("No scenes have been loaded!");
    }
}

} // namespace vantorel
