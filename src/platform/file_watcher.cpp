#include "platform/file_watcher.h"

#include "error.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vantorel::platform {
namespace fs = std::filesystem;

namespace {

// Every way a save can touch a file in the folder, and the folder itself going away.
constexpr std::uint32_t FileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The events that end a save: the file closed after writing, or another file renamed over it.
constexpr std::uint32_t SaveEnds = IN_CLOSE_WRITE | IN_MOVED_TO;
// A folder made, moved or deleted inside a watched one: paths through it may lead elsewhere now.
constexpr std::uint32_t FolderChanges = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr std::uint32_t FolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t WatchMask = FileEvents | FolderEvents | IN_ONLYDIR;

// Retries of the search for an existing ancestor while folders keep appearing under it.
constexpr int MaxAncestorSearches = 64;

std::string reasonOf(int error) {
    if (error == ENOSPC) {
        return "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";
    }
    return std::generic_category().message(error);
}

struct FolderWatch {
    int watch;
    bool direct; // false: the watch is on an ancestor
};

bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// The folder a path leads to now, as device and inode; none when there is none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folderAt(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>{info.st_dev, info.st_ino};
}

// Adds a watch on `folder`, or returns -1 when it does not exist (or is no folder).
int addFolderWatch(int descriptor, const fs::path& folder) {
    const int watch = inotify_add_watch(descriptor, folder.c_str(), WatchMask);
    if (watch < 0 && !isMissing(errno)) {
        throw Error("Cannot watch " + folder.string() + ": " + reasonOf(errno));
    }
    return watch;
}

// The first component of `folder` below its ancestor `ancestor`.
fs::path childToward(const fs::path& ancestor, const fs::path& folder) {
    const fs::path rest = folder.lexically_relative(ancestor);
    return rest.empty() ? folder : ancestor / *rest.begin();
}

// Watches `folder` itself, or while it does not exist its nearest existing ancestor, so that its
// creation is seen. `added` receives every ancestor watch made on the way.
FolderWatch watchFolderOrAncestor(int descriptor, const fs::path& folder, std::vector<int>& added) {
    for (int search = 0; search < MaxAncestorSearches; ++search) {
        if (const int direct = addFolderWatch(descriptor, folder); direct >= 0) {
            return {direct, true};
        }
        fs::path ancestor = folder.parent_path();
        int watch = addFolderWatch(descriptor, ancestor);
        while (watch < 0 && ancestor.has_relative_path()) {
            ancestor = ancestor.parent_path();
            watch = addFolderWatch(descriptor, ancestor);
        }
        if (watch < 0) {
            throw Error("Cannot watch " + folder.string() + ": no folder on its path exists");
        }
        added.push_back(watch);
        // A folder created between the failed watch below and this one sent its event nowhere.
        std::error_code error;
        if (!fs::is_directory(childToward(ancestor, folder), error)) {
            return {watch, false};
        }
    }
    throw Error("Cannot watch " + folder.string() + ": its folders keep changing");
}

} // namespace

FileWatcher::FileWatcher(std::chrono::milliseconds quietTime) : quietTime_(quietTime) {
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0) {
        throw Error("Cannot watch files: " + reasonOf(errno));
    }
}

FileWatcher::~FileWatcher() {
    close(descriptor_);
}

WatchedFileId FileWatcher::watch(const fs::path& file) {
    const fs::path path = fs::absolute(file).lexically_normal();
    if (!path.has_filename()) {
        throw Error("Cannot watch " + file.string() + ": not a file name");
    }
    for (WatchedFileId id = 0; id < files_.size(); ++id) {
        if (files_[id].path == path) {
            return id;
        }
    }
    const std::size_t folder = folderIndex(path.parent_path());
    const auto id = static_cast<WatchedFileId>(files_.size());
    files_.push_back({path, path.filename().string(), folder});
    folders_[folder].files.push_back(id);
    settled_.reserve(files_.size()); // poll never grows it
    return id;
}

std::size_t FileWatcher::folderIndex(const fs::path& folder) {
    for (std::size_t index = 0; index < folders_.size(); ++index) {
        if (folders_[index].path == folder) {
            return index;
        }
    }
    WatchedFolder watched;
    watched.path = folder;
    std::vector<int> added;
    const FolderWatch found = watchFolderOrAncestor(descriptor_, folder, added);
    if (found.direct) {
        watched.watch = found.watch;
        const auto identity = folderAt(folder);
        watched.device = identity ? identity->first : 0;
        watched.inode = identity ? identity->second : 0;
    } else if (!isAncestorWatch(found.watch)) {
        ancestorWatches_.push_back(found.watch);
    }
    folders_.push_back(std::move(watched));
    std::vector<int> previous;
    watchPaths(previous);
    dropUnusedWatches(added);
    return folders_.size() - 1;
}

void FileWatcher::followFrom(const fs::path& root) {
    root_ = fs::absolute(root).lexically_normal();
    std::vector<int> previous = std::move(pathWatches_);
    pathWatches_.clear();
    watchPaths(previous);
    dropUnusedWatches(std::move(previous));
}

// Watches the folders from root_ down to the parent of each watched folder that lies under it.
void FileWatcher::watchPaths(std::vector<int>& previous) {
    if (!root_) {
        return;
    }
    for (const WatchedFolder& folder : folders_) {
        const fs::path below = folder.path.lexically_relative(*root_);
        if (below.empty() || *below.begin() == "..") {
            continue;
        }
        fs::path step = *root_;
        for (auto part = below.begin(); part != below.end(); ++part) {
            const int watch = inotify_add_watch(descriptor_, step.c_str(), WatchMask);
            if (watch < 0) {
                break; // it does not exist (yet): the folders' own watches look after that
            }
            if (!isPathWatch(watch)) {
                pathWatches_.push_back(watch);
            }
            std::erase(previous, watch);
            step /= *part;
        }
    }
}

std::span<const WatchedFileId> FileWatcher::poll(WatchClock::time_point now) {
    settled_.clear();
    readEvents(now);
    if (refreshNeeded_) {
        refreshWatches(now);
    }
    if (pendingCount_ > 0) {
        collectSettled(now);
    }
    return settled_;
}

void FileWatcher::readEvents(WatchClock::time_point now) {
    for (;;) {
        const ssize_t length = read(descriptor_, eventBuffer_.data(), eventBuffer_.size());
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            throw Error("Cannot read file events: " + reasonOf(errno));
        }
        if (length == 0) {
            return;
        }
        for (std::size_t offset = 0; offset + sizeof(inotify_event) <= static_cast<std::size_t>(length);) {
            inotify_event event;
            std::memcpy(&event, eventBuffer_.data() + offset, sizeof event);
            const char* name = event.len > 0 ? eventBuffer_.data() + offset + sizeof event : "";
            handleEvent(event.wd, event.mask, name, now);
            offset += sizeof event + event.len;
        }
    }
}

void FileWatcher::handleEvent(int watch, std::uint32_t mask, const char* name, WatchClock::time_point now) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: anything may have changed, folders included.
        for (WatchedFile& file : files_) {
            std::error_code error;
            if (fs::exists(file.path, error)) {
                markPending(file, now + quietTime_);
            }
        }
        refreshNeeded_ = true;
        return;
    }
    if ((mask & (FolderEvents | IN_IGNORED | IN_UNMOUNT)) != 0) {
        forgetFolderWatch(watch, (mask & IN_MOVE_SELF) != 0);
        return;
    }
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0 && isAncestorWatch(watch)) {
        refreshNeeded_ = true; // perhaps a missing folder, or one on its way
    }
    if ((mask & IN_ISDIR) != 0 && (mask & FolderChanges) != 0) {
        refreshNeeded_ = true; // a watched folder, or one on the way to it, may have been replaced
    }
    // A save that ended is reported at once; a change still under way once the file is quiet.
    const WatchClock::time_point due = (mask & SaveEnds) != 0 ? now : now + quietTime_;
    const std::string_view changed(name);
    for (const WatchedFolder& folder : folders_) {
        if (folder.watch != watch) {
            continue;
        }
        for (const WatchedFileId id : folder.files) {
            if (files_[id].name == changed) {
                markPending(files_[id], due);
            }
        }
    }
}

void FileWatcher::markPending(WatchedFile& file, WatchClock::time_point due) {
    if (!file.pending) {
        file.pending = true;
        ++pendingCount_;
    }
    file.due = due;
}

// The folder behind `watch` was deleted or moved away (a moved folder's watch would follow it,
// so it is removed): whatever stands at its path now is watched at the next refresh.
void FileWatcher::forgetFolderWatch(int watch, bool removeFromSystem) {
    bool used = false;
    for (WatchedFolder& folder : folders_) {
        if (folder.watch == watch) {
            folder.watch = -1;
            used = true;
        }
    }
    if (isAncestorWatch(watch)) {
        std::erase(ancestorWatches_, watch);
        used = true;
    }
    if (isPathWatch(watch)) {
        std::erase(pathWatches_, watch);
        used = true;
    }
    if (used && removeFromSystem) {
        inotify_rm_watch(descriptor_, watch);
    }
    refreshNeeded_ = refreshNeeded_ || used;
}

// Lets go of the watch of each folder whose path no longer leads to it (it was moved away or
// deleted, or a folder above it was), so that it is watched again where the path leads.
void FileWatcher::detachMovedFolders(std::vector<int>& dropped) {
    for (WatchedFolder& folder : folders_) {
        if (folder.watch < 0) {
            continue;
        }
        const auto identity = folderAt(folder.path);
        if (!identity || identity->first != folder.device || identity->second != folder.inode) {
            dropped.push_back(folder.watch);
            folder.watch = -1;
        }
    }
}

// Watches each folder that moved or is missing where its path leads now, reporting the watched
// files found in it, and the nearest existing ancestor of each one still missing.
void FileWatcher::refreshWatches(WatchClock::time_point now) {
    refreshNeeded_ = false;
    std::vector<int> previous = std::move(ancestorWatches_);
    ancestorWatches_.clear();
    previous.insert(previous.end(), pathWatches_.begin(), pathWatches_.end());
    pathWatches_.clear();
    detachMovedFolders(previous);
    std::vector<int> added;
    try {
        for (WatchedFolder& folder : folders_) {
            if (folder.watch < 0) {
                attachMissingFolder(folder, added, now);
            }
        }
        watchPaths(previous);
    } catch (const Error&) {
        // Keeps every watch made so far; the failed folder is tried again at the next change.
        ancestorWatches_.insert(ancestorWatches_.end(), previous.begin(), previous.end());
        ancestorWatches_.insert(ancestorWatches_.end(), added.begin(), added.end());
        throw;
    }
    previous.insert(previous.end(), added.begin(), added.end());
    dropUnusedWatches(std::move(previous));
}

void FileWatcher::attachMissingFolder(WatchedFolder& folder, std::vector<int>& added,
                                      WatchClock::time_point now) {
    const FolderWatch found = watchFolderOrAncestor(descriptor_, folder.path, added);
    if (!found.direct) {
        if (!isAncestorWatch(found.watch)) {
            ancestorWatches_.push_back(found.watch);
        }
        return;
    }
    folder.watch = found.watch;
    const auto identity = folderAt(folder.path);
    folder.device = identity ? identity->first : 0;
    folder.inode = identity ? identity->second : 0;
    // Files may still be arriving in a folder that just appeared: each is reported once quiet.
    for (const WatchedFileId id : folder.files) {
        std::error_code error;
        if (fs::exists(files_[id].path, error)) {
            markPending(files_[id], now + quietTime_);
        }
    }
}

// Removes each of `watches` that neither a folder nor an ancestor uses; one watch may serve a
// folder and an ancestor alike.
void FileWatcher::dropUnusedWatches(std::vector<int> watches) {
    std::sort(watches.begin(), watches.end());
    watches.erase(std::unique(watches.begin(), watches.end()), watches.end());
    for (const int watch : watches) {
        const bool folderUses =
            std::any_of(folders_.begin(), folders_.end(),
                        [watch](const WatchedFolder& folder) { return folder.watch == watch; });
        if (!folderUses && !isAncestorWatch(watch) && !isPathWatch(watch)) {
            inotify_rm_watch(descriptor_, watch);
        }
    }
}

void FileWatcher::collectSettled(WatchClock::time_point now) {
    for (WatchedFileId id = 0; id < files_.size(); ++id) {
        WatchedFile& file = files_[id];
        if (file.pending && now >= file.due) {
            file.pending = false;
            --pendingCount_;
            settled_.push_back(id);
        }
    }
}

bool FileWatcher::isAncestorWatch(int watch) const {
    return std::find(ancestorWatches_.begin(), ancestorWatches_.end(), watch) != ancestorWatches_.end();
}

bool FileWatcher::isPathWatch(int watch) const {
    return std::find(pathWatches_.begin(), pathWatches_.end(), watch) != pathWatches_.end();
}

} // namespace vantorel::platform
