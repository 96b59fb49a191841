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

void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app) {
    DeclarationTree tree;
    if (settings.sceneFileName) {
        loadSceneFile(*settings.sceneFileName, tree, context, app);
    } else {
        for (const std::string& name : DefaultSceneFiles) {
            loadSceneFile(name, tree, context, app);
        }
    }
    if (app.scenes.empty()) {
        throw Error("No scenes have been loaded!");
    }
}

} // namespace vantorel
