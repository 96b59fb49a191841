/*
 * Records the camera path to a file. toggleRecording opens or closes app.recording,
 * recordCameraSample appends a row at most once per tick of real time, and closeRecording flushes
 * and closes the file. The shared CameraRecording holds the open file, its path, the counter of
 * the last sample and whether a write failure was already reported, so one error line covers a
 * whole recording. checkRecordName, checkRecordFile and loadedFileRefusal refuse names, paths and
 * files that the recording must not write.
 */
#include "app/controls/recording.h"

#include "app/controls/camera_text.h"
#include "app/playback/playback.h"
#include "assets/data_paths.h"
#include "error.h"
#include "platform/file_replacement.h"
#include "platform/output_file.h"
#include "scene/camera.h"

#include <locale>
#include <ostream>
#include <sys/stat.h>

namespace vantorel {
namespace {

void reportWriteFailure(CameraRecording& recording, std::ostream& errors) {
    // Reported once per recording; toggleRecording clears the flag each time it opens a file.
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
    if (path.empty()) {
        errors << "Recording is off: start the program with -record FILE to record the camera" << std::endl;
        return;
    }
    // A refusal that is already set becomes an exception only at this point, when the user asks to
    // record.
    if (!recording.refusal.empty()) {
        throw Error(recording.refusal);
    }
    // Playback is stopped and free flight forced on, so that the rows follow the user's camera and
    // not the demo's.
    if (app.playing) {
        togglePlayback(app, counterNow);
    }
    app.freeFlight = true;
    std::unique_ptr<std::filebuf> file = platform::openOutputFile(path);
    if (!file) {
        throw Error("Cannot record to file: " + path);
    }
    recording.file = std::make_unique<RecordFile>(std::move(file));
    // writeCameraRow formats through this stream, so the classic locale keeps a decimal point in
    // the rows whatever the user's locale is.
    recording.file->stream.imbue(std::locale::classic());
    recording.path = path;
    recording.failureReported = false;
    // The first row waits a full tick, counted from the moment the file opens.
    recording.lastSampleCounter = counterNow();
}

bool recordCameraSample(CameraRecording& recording, const CameraState& camera, std::int64_t now,
                        std::int64_t counterFrequency, std::ostream& errors) {
    if (!recording.isOpen()) {
        return false;
    }
    // Counter counts become seconds: with a frequency of 10,000,000 and 250,000 counts since the
    // last row, elapsed is 0.025 s.
    const double elapsed =
        static_cast<double>(now - recording.lastSampleCounter) / static_cast<double>(counterFrequency);
    // The negated test also skips the row when elapsed is NaN, which happens when the frequency is
    // zero and the counters are equal.
    if (!(elapsed > 1.0 / TicksPerSecond)) {
        return false;
    }
    writeCameraRow(recording.file->stream, camera);
    // lastSampleCounter moves to now and not by one tick, so after a long frame the rows do not
    // try to catch up.
    recording.lastSampleCounter = now;
    // A stream's failure state stays set, so every later row finds it failed too; the flag in
    // reportWriteFailure keeps that to one message.
    if (!recording.file->stream) {
        reportWriteFailure(recording, errors);
    }
    return true;
}

void closeRecording(CameraRecording& recording, std::ostream& errors) {
    if (!recording.isOpen()) {
        return;
    }
    std::ostream& stream = recording.file->stream;
    // Flushing before the close lets a failed final write show in the stream state, which
    // `written` checks together with the result of the close.
    stream.flush();
    const bool closed = recording.file->buffer->close() != nullptr;
    const bool written = closed && !stream.fail();
    // The file is released whatever the outcome, so isOpen() turns false and a later R opens a new
    // recording.
    recording.file.reset();
    if (!written) {
        reportWriteFailure(recording, errors);
    }
}

void checkRecordName(const std::string& name) {
    if (!isSafeOutputName(RecordFolder, name)) {
        throw Error("Cannot record to file: " + std::string(RecordFolder) + "/" + name);
    }
}

void checkRecordFile(const std::string& path) {
    if (path.empty()) {
        return;
    }
    try {
        platform::checkReplaceable(path);
    } catch (const Error&) {
        throw Error("Cannot record to file: " + path);
    }
}

std::string loadedFileRefusal(const std::string& path, const std::vector<std::filesystem::path>& loaded,
                              bool named) {
    struct stat record {};
    // lstat looks at a symbolic link at the record path itself and not at its target, since the
    // recording replaces such a link instead of writing through it. When nothing stands at the
    // path, there is nothing to refuse.
    if (path.empty() || lstat(path.c_str(), &record) != 0) {
        return {};
    }
    for (const std::filesystem::path& file : loaded) {
        struct stat status {};
        // Files are matched by device and inode, so the same file under another name or a hard
        // link is caught; stat follows links on the loaded side, and a loaded file that cannot be
        // stat'ed is skipped.
        if (stat(file.c_str(), &status) == 0 && status.st_dev == record.st_dev &&
            status.st_ino == record.st_ino) {
            return "Cannot record to file: " + path + ": the demo loaded it; " +
                   (named ? "record with another -record name" : "rename it or record with -record NAME");
        }
    }
    return {};
}

} // namespace vantorel
