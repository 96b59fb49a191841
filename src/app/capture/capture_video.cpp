/*
 * Turns captured frames into a video file by piping raw BGRA pixels into an ffmpeg child process,
 * with the song, when given, first written to a hidden WAVE file beside the target and passed as a
 * second input. The target's extension picks the container; codecArguments and formatName turn it
 * into encoder settings and a format name, and ffmpegArguments builds the whole command line. The
 * constructor starts ffmpeg at once, write feeds it each frame, and then either finish or
 * finishPart ends its input. ffmpeg writes to the temporary path of a FileReplacement, which is
 * committed under the real name only after ffmpeg succeeds.
 */
#include "app/capture/capture_video.h"

#include "error.h"
#include "music/pcm_format.h"
#include "printable_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace vantorel {
namespace {

// Used as the program to run for every child process and as the name requireVideoEncoder looks up
// with platform::findProgram.
constexpr const char* Ffmpeg = "ffmpeg";

// Each byte goes through unsigned char because std::tolower is undefined for negative values; this
// lets ".MP4" and ".Mp4" match ".mp4".
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Encoder settings per container.
std::vector<std::string> codecArguments(VideoContainer container, bool withSound) {
    std::vector<std::string> arguments;
    // VP9 with -b:v 0 and -crf 31 is constant-quality mode; -row-mt 1, -deadline good and
    // -cpu-used 4 give up some compression for encoding speed; yuv420p is the 4:2:0 format that
    // the even-side padding in ffmpegArguments prepares for.
    if (container == VideoContainer::WebM) {
        arguments = {"-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
                     "-cpu-used", "4", "-pix_fmt", "yuv420p"};
        if (withSound) {
            arguments.insert(arguments.end(), {"-c:a", "libopus", "-b:a", "160k"});
        }
        return arguments;
    }
    // Every container other than WebM gets H.264; +faststart moves the MP4 and QuickTime index to
    // the front of the file after encoding, so playback can start before the whole file is read.
    arguments = h264Arguments(withSound);
    if (container == VideoContainer::Mp4 || container == VideoContainer::QuickTime) {
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    }
    return arguments;
}

// These are ffmpeg's format names, given with -f so the format does not depend on the extension of
// the path ffmpeg writes to; Mp4 falls to the default.
const char* formatName(VideoContainer container) {
    switch (container) {
    case VideoContainer::Matroska: return "matroska";
    case VideoContainer::QuickTime: return "mov";
    case VideoContainer::WebM: return "webm";
    default: return "mp4";
    }
}

// Input 0 is raw BGRA read from ffmpeg's standard input, for example "-video_size 1280x720
// -framerate 60"; input 1, when present, is the WAVE file. -nostdin stops ffmpeg from reading keys
// from the pipe that carries the frames, and the explicit -map options mux exactly one video
// stream and at most one audio stream.
std::vector<std::string> ffmpegArguments(const VideoSettings& settings, const std::filesystem::path* sound,
                                         const std::filesystem::path& output) {
    std::vector<std::string> arguments = {
        Ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra",
        "-video_size", std::to_string(settings.width) + "x" + std::to_string(settings.height),
        "-framerate", std::to_string(settings.fps), "-i", "pipe:0"};
    if (sound) {
        arguments.insert(arguments.end(), {"-i", sound->string()});
    }
    arguments.insert(arguments.end(), {"-map", "0:v:0"});
    if (sound) {
        arguments.insert(arguments.end(), {"-map", "1:a:0"});
    }
    // For example, a 1279 x 721 capture comes out as 1280 x 722, because ceil(1279/2)*2 = 1280 and
    // ceil(721/2)*2 = 722.
    if (settings.width % 2 != 0 || settings.height % 2 != 0) {
        // 4:2:0 video needs even sides: one black column or row is added.
        arguments.insert(arguments.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    }
    const std::vector<std::string> codecs = codecArguments(settings.container, sound != nullptr);
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    // The output path must come last, after -f, because ffmpeg applies the options before a file
    // name to that file.
    arguments.insert(arguments.end(), {"-f", formatName(settings.container), output.string()});
    return arguments;
}

} // namespace

// H.264 at CRF 18 looks clean on the bundled demo's dark gradients (45 dB PSNR at 1280x720);
// preset "veryfast" needs half the CPU of "fast" for 0.3 dB less, which matters next to a
// software renderer.
std::vector<std::string> h264Arguments(bool withSound) {
    std::vector<std::string> arguments = {"-c:v", "libx264", "-preset",  "veryfast",
                                          "-crf", "18",      "-pix_fmt", "yuv420p"};
    if (withSound) {
        arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k"});
    }
    return arguments;
}

// extension() keeps the leading dot and is empty for a name without one, so a folder name such as
// "frames" gives nullopt.
std::optional<VideoContainer> videoContainerOf(const std::filesystem::path& target) {
    const std::string extension = lowercase(target.extension().string());
    if (extension == ".mp4") {
        return VideoContainer::Mp4;
    }
    if (extension == ".mkv") {
        return VideoContainer::Matroska;
    }
    if (extension == ".mov") {
        return VideoContainer::QuickTime;
    }
    if (extension == ".webm") {
        return VideoContainer::WebM;
    }
    return std::nullopt;
}

void requireVideoEncoder(const std::filesystem::path& target) {
    // Only a video target needs ffmpeg, so a capture into a folder never searches for the program.
    if (videoContainerOf(target) && !platform::findProgram(Ffmpeg)) {
        throw Error("Cannot capture to " + target.string() +
                    ": the ffmpeg program is not installed. Install it (apt-get install ffmpeg) or capture to a "
                    "folder instead (-capture DIR).");
    }
}

void checkVideoTarget(const std::filesystem::path& target) {
    std::error_code error;
    // symlink_status does not follow a link, so a link named like a video is not refused here. A
    // target that does not exist yet has a type other than directory and passes; the error_code
    // overload keeps it from throwing.
    if (videoContainerOf(target) &&
        std::filesystem::symlink_status(target, error).type() == std::filesystem::file_type::directory) {
        throw Error("Cannot capture to " + target.string() + ": it is a folder, and a name ending in " +
                    target.extension().string() +
                    " makes a video file. Name another file, or a folder "
                    "without a video extension.");
    }
}

// The folder is created first, then the replacement file and the WAVE file (for example
// ".out.mp4.sound.wav" beside "out.mp4"), and ffmpeg starts last. If writing the sound or starting
// ffmpeg throws, the members already built are destroyed, and sound_'s destructor removes the WAVE
// file.
VideoFileOutput::VideoFileOutput(const VideoSettings& settings, std::optional<VideoSound> sound,
                                 std::ostream& messages)
    : settings_(settings), messages_(messages) {
    const std::filesystem::path folder = settings.file.parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    video_ = std::make_unique<platform::FileReplacement>(settings.file);
    if (sound) {
        sound_.path = folder / ("." + settings.file.filename().string() + ".sound.wav");
        writeWaveFile(sound_.path, sound->pcm, sound->span);
    }
    ffmpeg_ = std::make_unique<platform::ChildProcess>(
        ffmpegArguments(settings, sound ? &sound_.path : nullptr, video_->temporaryPath()));
}

VideoFileOutput::TemporaryFile::~TemporaryFile() {
    // An empty path means no sound file was written. Errors are ignored because a destructor must
    // not throw.
    if (!path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void VideoFileOutput::failed(int status) {
    // ffmpeg's collected output is copied to messages_ line by line before the throw, so the
    // reason for the failure appears above the error.
    std::istringstream lines(ffmpeg_->output());
    std::string line;
    while (std::getline(lines, line)) {
        messages_ << "ffmpeg: " << printable(line) << '\n';
    }
    throw Error("Cannot make " + settings_.file.string() + ": ffmpeg ended with status " + std::to_string(status));
}

// The frame number and the encoded bytes are unused because encode does nothing and ffmpeg
// receives the raw pixels.
void VideoFileOutput::write(std::int64_t, std::span<const std::uint8_t> pixels, const std::vector<std::uint8_t>&) {
    // A failed write means the pipe to ffmpeg broke. finish() collects its exit status, and failed
    // reports it together with ffmpeg's messages.
    if (!ffmpeg_->write(pixels)) {
        failed(ffmpeg_->finish());
    }
}

// ffmpeg ends with this status when a signal sent to it stopped it; it closes the file properly.
constexpr int FfmpegStoppedBySignal = 255;
constexpr std::uintmax_t WaveHeaderBytes = 44;

void VideoFileOutput::finishPart(std::int64_t written) {
    if (!sound_.path.empty()) {
        // ffmpeg reads the sound along with the frames: cut short, it ends there instead of
        // encoding the sound of every frame asked for. A second's margin; the copy below cuts it.
        const auto samples = static_cast<std::uintmax_t>(written + settings_.fps) * PcmFormat::SampleRate /
                             static_cast<std::uintmax_t>(settings_.fps);
        const std::uintmax_t size = WaveHeaderBytes + samples * PcmFormat::BytesPerFrame;
        std::error_code ignored;
        // The file is only shortened, never grown; a file that is already shorter is kept as it
        // is.
        if (size < std::filesystem::file_size(sound_.path, ignored)) {
            std::filesystem::resize_file(sound_.path, size, ignored);
        }
    }
    const int status = ffmpeg_->finish();
    // Any other non-zero status throws through failed; 255 counts as a properly closed file.
    if (status != 0 && status != FfmpegStoppedBySignal) {
        failed(status);
    }
    if (written <= 0) {
        return; // the temporaries go with this output
    }
    // Without sound there is nothing to cut, so the encoded temporary is committed as it is.
    if (sound_.path.empty()) {
        video_->commit();
        return;
    }
    // The sound was given for every frame asked for: a copy cut at the last frame written.
    char duration[32];
    // For example, 100 frames at 60 fps give "1.666667"; with -t the copy stops there and drops
    // the sound margin.
    std::snprintf(duration, sizeof(duration), "%.6f", static_cast<double>(written) / settings_.fps);
    // A second replacement for the same target receives the cut copy; video_ is not committed on
    // this path.
    platform::FileReplacement cut(settings_.file);
    std::vector<std::string> arguments = {Ffmpeg,     "-hide_banner",
                                          "-nostdin", "-loglevel",
                                          "error",    "-y",
                                          "-i",       video_->temporaryPath().string(),
                                          "-map",     "0",
                                          "-c",       "copy",
                                          "-t",       duration};
    if (settings_.container == VideoContainer::Mp4 || settings_.container == VideoContainer::QuickTime) {
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    }
    arguments.insert(arguments.end(), {"-f", formatName(settings_.container), cut.temporaryPath().string()});
    // Assigning to ffmpeg_ releases the finished encoder process. With -c copy the streams are
    // copied without encoding them again.
    ffmpeg_ = std::make_unique<platform::ChildProcess>(arguments);
    if (const int cutStatus = ffmpeg_->finish(); cutStatus != 0) {
        failed(cutStatus);
    }
    cut.commit();
}

void VideoFileOutput::finish() {
    // Unlike finishPart, any non-zero status fails here, and the sound is not cut because the
    // frames cover all of it.
    if (const int status = ffmpeg_->finish(); status != 0) {
        failed(status);
    }
    video_->commit();
}

} // namespace vantorel
