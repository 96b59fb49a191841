/*
 * Builds the CaptureSettings for a capture run from the startup settings and refuses bad requests
 * before anything loads. It rejects zero frames, a video target without ffmpeg and a video name
 * that is an existing folder. Each option that a capture does not use gets one line on `status`
 * and changes nothing else.
 */
#include "app/capture_settings.h"

#include "app/capture/capture_video.h"
#include "error.h"

#include <ostream>

namespace vantorel {

CaptureSettings captureSettings(const StartupSettings& settings, std::ostream& status) {
    const CaptureNumbers numbers = captureNumbers(settings);
    // frames is optional and empty means "to the end", which compares unequal to 0, so only an
    // explicit -frames 0 throws.
    if (numbers.frames == 0) {
        throw Error("Nothing to capture: -frames 0");
    }
    // Precondition: -capture was given, because captureDirectory is dereferenced without a check.
    requireVideoEncoder(*settings.captureDirectory);
    checkVideoTarget(*settings.captureDirectory);
    if (settings.eventScript) {
        status << "-events is ignored with -capture: a capture plays no input" << std::endl;
    }
    if (settings.timingsFile) {
        status << "-timings is ignored with -capture: a capture reports its own speed" << std::endl;
    }
    if (settings.atEnd == TimelineEnd::Once) {
        status << "-once is ignored with -capture: a capture ends with its last frame" << std::endl;
    } else if (settings.atEnd == TimelineEnd::Loop) {
        status << "-loop is ignored with -capture: a capture renders each frame once" << std::endl;
    }
    // captureShard was already checked by checkSettings; it is read again here for its values.
    const CaptureShard shard = captureShard(settings);
    return {*settings.captureDirectory, numbers.fps, numbers.frames, numbers.startSeconds,
            shard.index,                shard.count, settings.captureClear};
}

} // namespace vantorel
