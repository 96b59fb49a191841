#pragma once

#include "app/capture/capture_pipeline.h"
#include "music/wave_file.h"
#include "platform/child_process.h"
#include "platform/file_replacement.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

enum class VideoContainer { Mp4, Matroska, QuickTime, WebM };

// The video container a capture target names by its extension (.mp4, .mkv, .mov, .webm in any
// case); none for a folder.
std::optional<VideoContainer> videoContainerOf(const std::filesystem::path& target);

// ffmpeg's arguments for H.264 video (and AAC sound), as every MP4, Matroska and QuickTime video
// this program makes or suggests is encoded.
std::vector<std::string> h264Arguments(bool withSound);

// Throws, before any work is done, when a capture to `target` needs ffmpeg and there is none.
void requireVideoEncoder(const std::filesystem::path& target);

// Throws, before any work is done, when a video target names an existing folder.
void checkVideoTarget(const std::filesystem::path& target);

struct VideoSettings {
    std::filesystem::path file;
    VideoContainer container = VideoContainer::Mp4;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t fps = 60;
};

// The sound of the captured frames, for the video's sound track.
struct VideoSound {
    std::span<const std::uint8_t> pcm; // the song, 44100 Hz 16-bit stereo
    SampleSpan span;
};

// A finished video file: the frames are piped raw into ffmpeg together with their sound, and
// the file appears under its name only once ffmpeg has succeeded (a link there is replaced).
// ffmpeg's messages are shown only when it fails, in the error this throws.
class VideoFileOutput : public CaptureOutput {
public:
    // ffmpeg's own messages go to `messages` when it fails.
    VideoFileOutput(const VideoSettings& settings, std::optional<VideoSound> sound, std::ostream& messages);

    void encode(std::size_t, std::int64_t, std::span<const std::uint8_t>, std::vector<std::uint8_t>&) override {}
    void write(std::int64_t frame, std::span<const std::uint8_t> pixels,
               const std::vector<std::uint8_t>& encoded) override;
    // After the last frame: waits for ffmpeg and moves the video into place.
    void finish() override;
    // Ends ffmpeg's input after `written` frames and keeps a video of those frames and their
    // sound; none when no frame was written.
    void finishPart(std::int64_t written) override;

private:
    [[noreturn]] void failed(int status);

    // A file that is removed when this goes, also when construction fails half way.
    struct TemporaryFile {
        std::filesystem::path path;
        ~TemporaryFile();
    };

    // Destroyed in reverse: ffmpeg is stopped before its input and output files go.
    VideoSettings settings_;
    std::ostream& messages_;
    TemporaryFile sound_; // the sound for ffmpeg
    std::unique_ptr<platform::FileReplacement> video_;
    std::unique_ptr<platform::ChildProcess> ffmpeg_;
};

} // namespace vantorel
