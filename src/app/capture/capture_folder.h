#pragma once

#include "app/capture/capture_grid.h"
#include "app/capture/capture_pipeline.h"
#include "assets/png_writer.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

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

// The files in `directory` that an earlier capture left and this one would not replace: frames
// outside `range`, and audio.wav when this capture writes no sound. Left there, the folder would
// hold frames and sound of different captures.
std::vector<std::filesystem::path> otherCaptureFiles(const std::filesystem::path& directory, FrameRange range,
                                                     bool withSound);

// Refuses, before any frame is rendered, a folder holding files of another capture; with `clear`
// (-clear) removes them instead (the files themselves, never what a link points to), saying so
// on `status`.
void checkCaptureFolder(const std::filesystem::path& directory, FrameRange range, bool withSound, bool clear,
                        std::ostream& status);

// The ffmpeg command that makes a video of the frames first, first + 1, ... in `directory`
// (and of its audio.wav when `withSound`), quoted for a POSIX shell.
std::string folderVideoCommand(const std::filesystem::path& directory, std::int32_t fps, std::int64_t first,
                               bool withSound);

} // namespace vantorel
