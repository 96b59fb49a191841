#include "app/recording.h"

#include "app/camera.h"
#include "app/camera_text.h"
#include "app/playback.h"
#include "error.h"

#include <locale>
#include <ostream>

namespace vantorel {
namespace {

void reportWriteFailure(CameraState& camera, std::ostream& errors) {
    if (!camera.recordFailureReported) {
        errors << "Cannot write to record file: " << camera.recordPath << std::endl;
        camera.recordFailureReported = true;
    }
}

} // namespace

void toggleRecording(AppState& app, CameraState& camera, const std::string& path,
                     const std::function<std::int64_t()>& counterNow, std::ostream& errors) {
    if (camera.recordStream.is_open()) {
        closeRecording(camera, errors);
        return;
    }
    if (app.playing) {
        togglePlayback(app, counterNow);
    }
    app.freeFlight = true;
    camera.recordStream.clear();
    camera.recordStream.open(path, std::ios::out | std::ios::trunc);
    if (!camera.recordStream.is_open()) {
        throw Error("Cannot record to file: " + path);
    }
    camera.recordStream.imbue(std::locale::classic());
    camera.recordPath = path;
    camera.recordFailureReported = false;
    camera.lastSampleCounter = counterNow();
}

bool recordCameraSample(CameraState& camera, std::int64_t now, std::int64_t counterFrequency, std::ostream& errors) {
    if (!camera.recordStream.is_open()) {
        return false;
    }
    const double elapsed = static_cast<double>(now - camera.lastSampleCounter) / static_cast<double>(counterFrequency);
    if (!(elapsed > 1.0 / TicksPerSecond)) {
        return false;
    }
    writeCameraRow(camera.recordStream, camera);
    camera.lastSampleCounter = now;
    if (!camera.recordStream) {
        reportWriteFailure(camera, errors);
    }
    return true;
}

void closeRecording(CameraState& camera, std::ostream& errors) {
    if (!camera.recordStream.is_open()) {
        return;
    }
    camera.recordStream.close();
    if (!camera.recordStream) {
        reportWriteFailure(camera, errors);
    }
}

} // namespace vantorel
