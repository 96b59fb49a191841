#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vantorel::platform {

using WatchClock = std::chrono::steady_clock;

// A watched file: the index of the watch() call that first named it, dense from 0.
using WatchedFileId = std::uint32_t;

// Reports changes to a set of files by watching the folders that hold them, so every kind of
// save is seen: writing in place, writing a temporary file and renaming it over, deleting and
// creating. A file need not exist, nor its folder: once the folder appears it is watched, and a
// file already in it is reported. Folders that are deleted, or renamed away and replaced, are
// watched again where they stand; a folder above them being renamed is not followed. Symbolic
// links in folder names are followed; a watched file that is itself a link is seen when the link
// changes, not when its target does.
class FileWatcher {
public:
    // Quiet time after a file's last event before it is reported: one save's burst of events
    // gives one report.
    static constexpr std::chrono::milliseconds DefaultQuietTime{75};

    // Throws Error("Cannot watch files: " + reason) when the system refuses.
    explicit FileWatcher(std::chrono::milliseconds quietTime = DefaultQuietTime);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts watching `file` (relative to the working directory, or absolute). The same file
    // named again gets its first id. Throws Error("Cannot watch " + folder + ": " + reason) when a
    // folder cannot be watched for a reason other than not existing.
    WatchedFileId watch(const std::filesystem::path& file);

    // The absolute, normalised path watch() stored for `id`.
    const std::filesystem::path& path(WatchedFileId id) const { return files_[id].path; }
    std::size_t size() const { return files_.size(); }

    // Reads the waiting events without blocking, stamping them with `now`, and returns the files
    // whose last event is at least the quiet time older than `now`, in id order, each once per
    // burst. The span is valid until the next call. Allocates nothing unless a watched folder
    // appeared, vanished or was replaced. Throws Error when the events cannot be read or a folder
    // that appeared cannot be watched.
    std::span<const WatchedFileId> poll(WatchClock::time_point now);

private:
    struct WatchedFile {
        std::filesystem::path path;
        std::string name;   // the last component, as events name it
        std::size_t folder; // index into folders_
        bool pending = false;
        WatchClock::time_point lastEvent{};
    };
    struct WatchedFolder {
        std::filesystem::path path;
        int watch = -1; // the folder's own watch; -1 while it does not exist
        std::vector<WatchedFileId> files;
    };

    std::size_t folderIndex(const std::filesystem::path& folder);
    void readEvents(WatchClock::time_point now);
    void handleEvent(int watch, std::uint32_t mask, const char* name, WatchClock::time_point now);
    void markPending(WatchedFile& file, WatchClock::time_point now);
    void forgetFolderWatch(int watch, bool removeFromSystem);
    void refreshWatches(WatchClock::time_point now);
    void attachMissingFolder(WatchedFolder& folder, std::vector<int>& added, WatchClock::time_point now);
    void dropUnusedWatches(std::vector<int> watches);
    void collectSettled(WatchClock::time_point now);
    bool isAncestorWatch(int watch) const;

    int descriptor_ = -1;
    std::chrono::milliseconds quietTime_;
    std::vector<WatchedFile> files_;
    std::vector<WatchedFolder> folders_;
    std::vector<int> ancestorWatches_; // nearest existing ancestors of folders that do not exist
    std::vector<WatchedFileId> settled_;
    std::size_t pendingCount_ = 0;
    bool refreshNeeded_ = false;
    alignas(8) std::array<char, 16384> eventBuffer_{};
};

} // namespace vantorel::platform
