/*
 * Supplies the program's scene file list: the default scenes, unchanged.
 */
#include "app/startup.h"

namespace vantorel {

std::vector<std::string> programSceneFiles() { return {DefaultSceneFiles.begin(), DefaultSceneFiles.end()}; }

} // namespace vantorel
