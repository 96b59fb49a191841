/*
 * Writes captured frames as PNG files in a folder and keeps that folder free of other captures'
 * leftovers. FrameFolderOutput gives each pipeline worker its own PngWriter for encoding, then
 * stores each encoded frame under the name frameFileName gives it. Before any rendering,
 * checkCaptureFolder uses otherCaptureFiles to find frames outside the planned range, or an
 * unwanted audio.wav, and either refuses the folder or removes them. folderVideoCommand builds a
 * one-line ffmpeg command, with each word passed through shellWord, that turns the frames into a
 * video.
 */
#include "app/capture/capture_folder.h"

#include "app/capture/capture_grid.h"
#include "app/capture/capture_video.h"
#include "error.h"
#include "platform/file_replacement.h"
#include "printable_text.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace vantorel {
namespace {

// The text in $'...' quotes (bash, zsh, ksh, POSIX.1-2024 sh), control bytes and bytes that
// are not UTF-8 written as \xNN, \n, ...: the command stays one line and can be pasted.
std::string escapedShellWord(const std::string& text) {
    std::string quoted = "$'";
    std::string run;
    for (const char c : text) {
        // A backslash or single quote ends the current run: the run goes through printable, then
        // the character follows with a backslash, so inside $'...' it stands for itself instead of
        // ending the quote or starting an escape.
        if (c == '\\' || c == '\'') {
            quoted += printable(run) + '\\' + c;
            run.clear();
        } else {
            run += c;
        }
    }
    return quoted + printable(run) + "'";
}

// The text as one shell word: as it is when it holds only safe characters, else in single quotes.
std::string shellWord(const std::string& text) {
    // Only the listed characters pass unquoted; an empty text is never plain, so it becomes '' and
    // still counts as one word.
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789_-+=.,/:%@") == std::string::npos;
    if (plain) {
        return text;
    }
    // When printable would change the text, plain single quotes cannot show it on one line, so the
    // $'...' form is used.
    if (printable(text) != text) {
        return escapedShellWord(text);
    }
    std::string quoted = "'";
    for (const char c : text) {
        // A quote cannot be escaped inside single quotes, so it closes the quote, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The frame number in a name "frame_NNNNN.png" (five digits or more), as frameFileName makes it.
std::optional<std::int64_t> frameNumberOf(const std::string& name) {
    constexpr std::string_view Prefix = "frame_";
    constexpr std::string_view Suffix = ".png";
    if (!name.starts_with(Prefix) || !name.ends_with(Suffix)) {
        return std::nullopt;
    }
    // The part between prefix and suffix: for frame_00042.png the digits are 00042, giving 42.
    const std::string digits = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    // At most 18 digits keeps stoll within the int64 range; fewer than five digits, or any
    // non-digit, is a name frameFileName never makes.
    if (digits.size() < 5 || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(digits);
}

} // namespace

// At least one PngWriter is made, even for zero workers; encode indexes writers_ by worker, so the
// worker count here must cover the pipeline's workers.
FrameFolderOutput::FrameFolderOutput(std::filesystem::path directory, std::uint32_t width, std::uint32_t height,
                                     std::size_t workers)
    : directory_(std::move(directory)), width_(width), height_(height), writers_(std::max<std::size_t>(workers, 1)) {
    // The error code is ignored and is_directory decides instead: a folder that already exists
    // passes, and any failure, including a file at that path, gives the same message.
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (!std::filesystem::is_directory(directory_)) {
        throw Error("Cannot create capture folder " + directory_.string());
    }
}

void FrameFolderOutput::encode(std::size_t worker, std::int64_t, std::span<const std::uint8_t> pixels,
                               std::vector<std::uint8_t>& encoded) {
    // Each worker uses only its own writer, so several encodes can run at once without a lock.
    writers_[worker].encode(pixels, width_, height_, PixelOrder::Bgra, encoded);
}

void FrameFolderOutput::write(std::int64_t frame, std::span<const std::uint8_t>,
                              const std::vector<std::uint8_t>& encoded) {
    // The raw pixels are not needed here; only the PNG bytes are stored.
    platform::replaceFile(directory_ / frameFileName(frame), encoded);
}

std::vector<std::filesystem::path> otherCaptureFiles(const std::filesystem::path& directory, FrameRange range,
                                                     bool withSound) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // A folder that cannot be read, or an error partway through the listing, ends the scan with
    // what was found so far.
    for (std::filesystem::directory_iterator entries(directory, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::optional<std::int64_t> frame = frameNumberOf(name);
        // Frames inside the range are left alone because this capture rewrites them: with first
        // 100 and count 50, frame_00099.png and frame_00150.png are found, frame_00149.png is not.
        const bool otherFrame = frame && (*frame < range.first || *frame >= range.first + range.count);
        if (otherFrame || (name == "audio.wav" && !withSound)) {
            found.push_back(entries->path());
        }
    }
    // Sorting makes the name quoted in the error and the order of removal independent of directory
    // order.
    std::sort(found.begin(), found.end());
    return found;
}

void checkCaptureFolder(const std::filesystem::path& directory, FrameRange range, bool withSound, bool clear,
                        std::ostream& status) {
    const std::vector<std::filesystem::path> others = otherCaptureFiles(directory, range, withSound);
    if (others.empty()) {
        return;
    }
    const std::string count = std::to_string(others.size()) + (others.size() == 1 ? " file" : " files");
    if (!clear) {
        throw Error("Cannot capture to " + directory.string() + ": it holds " + count +
                    " of another capture (" + others.front().filename().string() +
                    (others.size() > 1 ? ", ..." : "") +
                    "); add -clear to remove them first, or capture to another folder");
    }
    for (const std::filesystem::path& file : others) {
        std::error_code error;
        // Removal stops at the first failure; files removed before it stay removed.
        std::filesystem::remove(file, error);
        if (error) {
            throw Error("Cannot remove " + file.string() + ": " + error.message());
        }
    }
    status << "Removed " << count << " of another capture from " << printable(directory.string())
           << std::endl;
}

std::string folderVideoCommand(const std::filesystem::path& directory, std::int32_t fps, std::int64_t first,
                               bool withSound) {
    std::string command = "ffmpeg -framerate " + std::to_string(fps);
    // ffmpeg's image input counts from 0 unless told otherwise, so a shard or a later start must
    // name its first frame.
    if (first != 0) {
        command += " -start_number " + std::to_string(first);
    }
    // The %05d stays literal for ffmpeg; since % is in the plain set, the path is quoted only when
    // the folder name needs it.
    command += " -i " + shellWord((directory / "frame_%05d.png").string());
    if (withSound) {
        command += " -i " + shellWord((directory / "audio.wav").string());
    }
    // Each argument is quoted as a word of its own.
    for (const std::string& argument : h264Arguments(withSound)) {
        command += " " + shellWord(argument);
    }
    return command + " video.mp4";
}

} // namespace vantorel
