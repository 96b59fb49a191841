// What start-up chooses differently in vantorel: the six default scenes, recordings in Data/.
#include "app/controls/recording.h"
#include "app/startup.h"

namespace vantorel {

std::vector<std::string> programSceneFiles() {
    return {DefaultSceneFiles.begin(), DefaultSceneFiles.end()};
}

std::string programRecordPath(const StartupSettings& settings) {
    checkRecordName(settings.recordFileName);
    return std::string(RecordFolder) + "/" + settings.recordFileName;
}

} // namespace vantorel
