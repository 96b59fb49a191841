// A release program plays the scenes it was built with (VANTOREL_RELEASE_SCENES, "A;B;..."),
// or the six default files.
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

} // namespace vantorel
