/*
 * Writes the camera to a text file while a recording is open, one row per elapsed tick.
 * toggleRecording opens or closes the file, recordCameraSample appends rows, and closeRecording
 * ends it. All three share the CameraRecording in AppState, and its failure flag keeps a write
 * error from being printed more than once per recording.
 */
#include "app/recording.h"

#include "app/camera_text.h"
#include "app/playback.h"
#include "error.h"
#include "scene/camera.h"

#include <locale>
#include <ostream>

namespace vantorel {
namespace {

void reportWriteFailure(CameraRecording& recording, std::ostream& errors) {
    // The flag is reset only when a new recording opens, so later failed rows stay silent.
    if (!recording.failureReported) {
        errors << "Cannot write to record file: " << recording.path << std::endl;
        recording.failureReported = true;
    }
}

} // namespace

void toggleRecording(AppState& app, const std::string& path, const std::function<std::int64_t()>& counterNow,
                     std::ostream& errors) {
    CameraRecording& recording = app.recording;
    if (recording.isOpen()) {
        closeRecording(recording, errors);
        return;
    }
    // Opening a recording stops playback and hands the camera to free flight.
    if (app.playing) {
        togglePlayback(app, counterNow);
    }
    app.freeFlight = true;
    // Clears any error state left on the stream by an earlier recording before it is reopened.
    recording.stream.clear();
    recording.stream.open(path, std::ios::out | std::ios::trunc);
    if (!recording.stream.is_open()) {
        throw Error("Cannot record to file: " + path);
    }
    // Uses the classic locale so that numbers are written the same whatever the user's locale is.
    recording.stream.imbue(std::locale::classic());
    recording.path = path;
    recording.failureReported = false;
    // The first row is written only once a full tick has passed since the recording opened.
    recording.lastSampleCounter = counterNow();
}

bool recordCameraSample(CameraRecording& recording, const CameraState& camera, std::int64_t now,
                        std::int64_t counterFrequency, std::ostream& errors) {
    if (!recording.isOpen()) {
        return false;
    }
    const double elapsed =
        static_cast<double>(now - recording.lastSampleCounter) / static_cast<double>(counterFrequency);
    // Written as a negated comparison so that a NaN elapsed time also writes nothing.
    if (!(elapsed > 1.0 / TicksPerSecond)) {
        return false;
    }
    writeCameraRow(recording.stream, camera);
    recording.lastSampleCounter = now;
    // A failed row is reported but still counts as written, and the sample time still moves on.
    if (!recording.stream) {
        reportWriteFailure(recording, errors);
    }
    return true;
}

void closeRecording(CameraRecording& recording, std::ostream& errors) {
    if (!recording.isOpen()) {
        return;
    }
    recording.stream.close();
    if (!recording.stream) {
        reportWriteFailure(recording, errors);
    }
}

} // namespace vantorel
