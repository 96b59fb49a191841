#pragma once

#include "app/capture/capture_pipeline.h"
#include "assets/png_writer.h"

#include <filesystem>
#include <string>

namespace vantorel {

// Frames as DIRECTORY/frame_%05d.png, 8-bit RGB, each made under a temporary name and renamed
// into place: a link already there is replaced, never written through.
class FrameFolderOutput : public CaptureOutput {
public:
    // Creates the folder when needed; throws "Cannot create capture folder DIR".
    FrameFolderOutput(std::filesystem::path directory, std::uint32_t width, std::uint32_t height,
                      std::size_t workers);

    void encode(std::size_t worker, std::int64_t frame, std::span<const std::uint8_t> pixels,
                std::vector<std::uint8_t>& encoded) override;
    void write(std::int64_t frame, std::span<const std::uint8_t> pixels,
               const std::vector<std::uint8_t>& encoded) override;

private:
    std::filesystem::path directory_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<PngWriter> writers_; // one per worker
};

// The ffmpeg command that makes a video of the frames first, first + 1, ... in `directory`
// (and of its audio.wav when `withSound`), quoted for a POSIX shell.
std::string folderVideoCommand(const std::filesystem::path& directory, std::int32_t fps, std::int64_t first,
                               bool withSound);

} // namespace vantorel
