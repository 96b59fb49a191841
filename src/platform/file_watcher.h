#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::platform {

using WatchClock = std::chrono::steady_clock;

// A watched file: the index of the watch() call that first named it, dense from 0.
using WatchedFileId = std::uint32_t;

// Reports changes to a set of files by watching the folders that hold them, so every kind of
// save is seen: writing in place, writing a temporary file and renaming it over, deleting and
// creating. A save is reported at once when it ends as saves end (the file is closed after
// writing, or another is renamed over it); a change that does not end so (writes still going on,
// a file deleted) is reported once the file has been quiet for the quiet time. A file need not
// exist, nor its folder: once the folder appears it is watched, and a file already in it is
// reported. Watches follow paths, not folders: a folder that is deleted, renamed away or replaced
// (itself or any folder above it up to followFrom()) is watched again where its path leads, and
// the files in it are reported. Symbolic links in folder names are followed; a watched file that
// is itself a link is seen when the link changes, not when its target does.
class FileWatcher {
public:
    // How long a file must be quiet after a change that did not end as a save ends.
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

    // Folders from `root` down to the watched files' folders are watched too, so that one of them
    // being replaced is followed; above `root` (by default each file's own folder) it is not.
    void followFrom(const std::filesystem::path& root);

    // The absolute, normalised path watch() stored for `id`.
    const std::filesystem::path& path(WatchedFileId id) const { return files_[id].path; }
    std::size_t size() const { return files_.size(); }

    // Reads the waiting events without blocking, stamping them with `now`, and returns the files
    // whose last event is at least the quiet time older than `now`, in id order, each once per
    // burst. The span is valid until the next call. Allocates nothing unless a folder was made,
    // moved or deleted in a watched folder (or one on the way to it). Throws Error when the events cannot be read or a folder
    // that appeared cannot be watched.
    std::span<const WatchedFileId> poll(WatchClock::time_point now);

private:
    struct WatchedFile {
        std::filesystem::path path;
        std::string name;   // the last component, as events name it
        std::size_t folder; // index into folders_
        bool pending = false;
        WatchClock::time_point due{}; // reported once poll() is at or past it
    };
    struct WatchedFolder {
        std::filesystem::path path;
        int watch = -1; // the folder's own watch; -1 while it does not exist
        std::uint64_t device = 0; // the folder the watch is on
        std::uint64_t inode = 0;
        std::vector<WatchedFileId> files;
    };

    std::size_t folderIndex(const std::filesystem::path& folder);
    void readEvents(WatchClock::time_point now);
    void handleEvent(int watch, std::uint32_t mask, const char* name, WatchClock::time_point now);
    void markPending(WatchedFile& file, WatchClock::time_point due);
    void forgetFolderWatch(int watch, bool removeFromSystem);
    void refreshWatches(WatchClock::time_point now);
    void attachMissingFolder(WatchedFolder& folder, std::vector<int>& added, WatchClock::time_point now);
    void detachMovedFolders(std::vector<int>& dropped);
    void watchPaths(std::vector<int>& previous);
    void dropUnusedWatches(std::vector<int> watches);
    void collectSettled(WatchClock::time_point now);
    bool isAncestorWatch(int watch) const;
    bool isPathWatch(int watch) const;

    int descriptor_ = -1;
    std::chrono::milliseconds quietTime_;
    std::optional<std::filesystem::path> root_;
    std::vector<WatchedFile> files_;
    std::vector<WatchedFolder> folders_;
    std::vector<int> ancestorWatches_; // nearest existing ancestors of folders that do not exist
    std::vector<int> pathWatches_;     // folders from root_ down to the watched folders' parents
    std::vector<WatchedFileId> settled_;
    std::size_t pendingCount_ = 0;
    bool refreshNeeded_ = false;
    alignas(8) std::array<char, 16384> eventBuffer_{};
};

} // namespace vantorel::platform
