/*
 * Chooses the scene files, parses each one into a declaration tree and appends the resulting
 * scenes to the program state in the order they are listed. It then picks the aspect ratio from
 * the command line or from the first scene. Each file's tree is reused after being cleared, and
 * the read context carries the current file name into readScene.
 */
#include "app/startup.h"

#include "assets/data_files.h"
#include "decl/declarations.h"
#include "decl/value_readers.h"
#include "error.h"

namespace vantorel {
namespace {

void loadSceneFile(const std::string& name, DeclarationTree& tree, SceneReadContext& context,
                   AppState& app) {
    // Clearing the tree keeps the previous file's declarations out of this scene.
    tree.clear();
    parseDeclarations(context.dataFiles.getDataFile(name), tree);
    // Set before readScene so that whatever it reports names this file.
    context.fileName = name;
    app.scenes.push_back(readScene(tree, context));
}

} // namespace

std::vector<std::string> sceneFileNames(const StartupSettings& settings) {
    // A single -scene file takes precedence over a -scenes list, and the list over the program's
    // defaults.
    if (settings.sceneFileName) {
        return {*settings.sceneFileName};
    }
    if (settings.sceneList) {
        std::vector<std::string> names;
        splitList(*settings.sceneList, names);
        return names;
    }
    return programSceneFiles();
}

void loadScenes(const StartupSettings& settings, SceneReadContext& context, AppState& app,
                const SceneLoaded& loaded) {
    DeclarationTree tree;
    for (const std::string& name : sceneFileNames(settings)) {
        loadSceneFile(name, tree, context, app);
        if (loaded) {
            // The index is the position the scene was just given, so the first file gets 0.
            loaded(app.scenes.back(), app.scenes.size() - 1);
        }
    }
    if (app.scenes.empty()) {
        throw Error("No scenes have been loaded!");
    }
}

std::optional<AspectRatio> demoAspect(const StartupSettings& settings, const AppState& app) {
    if (settings.aspect) {
        return parseAspectRatio(*settings.aspect);
    }
    // front() is safe here only because loadScenes throws when no scene loaded.
    const std::string& declared = app.scenes.front().aspect;
    if (declared.empty()) {
        return std::nullopt;
    }
    const std::optional<AspectRatio> ratio = parseAspectRatio(declared);
    if (!ratio) {
        // The first name in sceneFileNames is the file the first scene was read from, since
        // loading follows that order.
        throw Error("Invalid aspect \"" + declared + "\" in " + sceneFileNames(settings).front() +
                    ": write WIDTH:HEIGHT with two positive numbers, for example 16:9");
    }
    return ratio;
}

} // namespace vantorel
