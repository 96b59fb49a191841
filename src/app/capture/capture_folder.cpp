#include "app/capture/capture_folder.h"

#include "app/capture/capture_grid.h"
#include "app/capture/capture_video.h"
#include "error.h"
#include "platform/file_replacement.h"

namespace vantorel {
namespace {

// The text as one shell word: as it is when it holds only safe characters, else in single quotes.
std::string shellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789_-+=.,/:%@") == std::string::npos;
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

FrameFolderOutput::FrameFolderOutput(std::filesystem::path directory, std::uint32_t width, std::uint32_t height,
                                     std::size_t workers)
    : directory_(std::move(directory)), width_(width), height_(height), writers_(std::max<std::size_t>(workers, 1)) {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (!std::filesystem::is_directory(directory_)) {
        throw Error("Cannot create capture folder " + directory_.string());
    }
}

void FrameFolderOutput::encode(std::size_t worker, std::int64_t, std::span<const std::uint8_t> pixels,
                               std::vector<std::uint8_t>& encoded) {
    writers_[worker].encode(pixels, width_, height_, PixelOrder::Bgra, encoded);
}

void FrameFolderOutput::write(std::int64_t frame, std::span<const std::uint8_t>,
                              const std::vector<std::uint8_t>& encoded) {
    platform::replaceFile(directory_ / frameFileName(frame), encoded);
}

std::string folderVideoCommand(const std::filesystem::path& directory, std::int32_t fps, std::int64_t first,
                               bool withSound) {
    std::string command = "ffmpeg -framerate " + std::to_string(fps);
    if (first != 0) {
        command += " -start_number " + std::to_string(first);
    }
    command += " -i " + shellWord((directory / "frame_%05d.png").string());
    if (withSound) {
        command += " -i " + shellWord((directory / "audio.wav").string());
    }
    for (const std::string& argument : h264Arguments(withSound)) {
        command += " " + shellWord(argument);
    }
    return command + " video.mp4";
}

} // namespace vantorel
