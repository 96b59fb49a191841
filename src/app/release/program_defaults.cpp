// What start-up chooses differently in a release program: the scenes it was built with
// (VANTOREL_RELEASE_SCENES, "A;B;...", else the six default files), and recordings only where
// -record names.
#include "app/startup.h"
#include "decl/value_readers.h"
#include "release_scenes.h"

namespace vantorel {

std::vector<std::string> programSceneFiles() {
#ifdef VANTOREL_RELEASE_SCENES
    std::vector<std::string> names;
    splitList(VANTOREL_RELEASE_SCENES, names);
    return names;
#else
    return {DefaultSceneFiles.begin(), DefaultSceneFiles.end()};
#endif
}

std::string programRecordPath(const StartupSettings& settings) {
    return settings.recordNamed ? settings.recordFileName : std::string();
}

} // namespace vantorel
