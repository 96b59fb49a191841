// The file watcher on real files in a temporary folder. Events are stamped with the times the
// tests pass to poll(), so the quiet time is checked without sleeping.
#include "allocation_counter.h"
#include "platform/file_watcher.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <vector>

using vantorel::test::errorText;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorel::platform::FileWatcher;
using vantorel::platform::WatchClock;
using vantorel::platform::WatchedFileId;
using vantorel::test::TempDir;

using Ids = std::vector<WatchedFileId>;

// Every poll time in these tests is an offset from this fixed point, so quiet times are checked
// without reading the real clock.
const WatchClock::time_point T0 = WatchClock::time_point{} + 1h;

// Copies the ids returned by poll() into a vector so they can be compared with Ids{...}.
Ids poll(FileWatcher& watcher, std::chrono::milliseconds at) {
    const auto settled = watcher.poll(T0 + at);
    return {settled.begin(), settled.end()};
}

// The three ways editors save `relative` in `dir`.
void writeInPlace(const TempDir& dir, const std::string& relative, const std::string& text) {
    dir.write(relative, text);
}

void renameOver(const TempDir& dir, const std::string& relative, const std::string& text) {
    // Writes a sibling named `relative` plus ".tmp~", then renames it onto the watched name, so a
    // new file replaces the old one in a single step.
    const fs::path temporary = dir.write(relative + ".tmp~", text);
    fs::rename(temporary, dir.path() / relative);
}

void deleteAndCreate(const TempDir& dir, const std::string& relative, const std::string& text) {
    // Between the remove and the write, no file exists at the watched name.
    fs::remove(dir.path() / relative);
    dir.write(relative, text);
}

TEST(FileWatcherTest, EachKindOfSaveIsReportedAtOnceWhenItEnds) {
    TempDir dir;
    dir.write("shaders/terrain.hlsl", "v1");
    dir.write("shaders/other.hlsl", "other");
    FileWatcher watcher;
    const WatchedFileId terrain = watcher.watch(dir.path() / "shaders/terrain.hlsl");
    // The first file watched gets id 0.
    ASSERT_EQ(terrain, 0u);
    EXPECT_EQ(watcher.path(terrain), dir.path() / "shaders/terrain.hlsl");
    // Naming the same file through ".." returns the existing id instead of adding a second watch.
    EXPECT_EQ(watcher.watch(dir.path() / "shaders/../shaders/terrain.hlsl"), terrain) << "same file, same id";
    // Nothing has changed since watch(), so the first poll reports nothing.
    EXPECT_TRUE(poll(watcher, 0ms).empty());

    // Closed after writing, or renamed over: the save is complete, no quiet time to wait.
    using Save = void (*)(const TempDir&, const std::string&, const std::string&);
    const std::pair<const char*, Save> saves[] = {{"write in place", writeInPlace},
                                                  {"rename over", renameOver},
                                                  {"delete and create", deleteAndCreate}};
    // The saves are spaced a second apart, well beyond the quiet time, so each one is judged on
    // its own.
    std::chrono::milliseconds at = 1000ms;
    for (const auto& [kind, save] : saves) {
        SCOPED_TRACE(kind);
        save(dir, "shaders/terrain.hlsl", kind);
        EXPECT_EQ(poll(watcher, at), Ids{terrain});
        // Half a second later, the same save is not reported a second time.
        EXPECT_TRUE(poll(watcher, at + 500ms).empty()) << "reported twice";
        at += 1000ms;
    }

    // Deleted, and nothing in its place yet: reported once quiet.
    fs::remove(dir.path() / "shaders/terrain.hlsl");
    // The deletion event is read at `at`, and the default quiet time of 75 ms starts from that
    // moment.
    EXPECT_TRUE(poll(watcher, at).empty());
    EXPECT_TRUE(poll(watcher, at + 74ms).empty());
    // 75 ms after the deletion was read, it is reported; 74 ms was not enough.
    EXPECT_EQ(poll(watcher, at + 75ms), Ids{terrain});
}

TEST(FileWatcherTest, AWriteStillGoingOnIsReportedOnceQuietAndAgainWhenItEnds) {
    TempDir dir;
    dir.write("scene01.txt", "a");
    FileWatcher watcher;
    const WatchedFileId scene = watcher.watch(dir.path() / "scene01.txt");

    // An editor that writes in pieces over 60 ms through one open file.
    const int file = open((dir.path() / "scene01.txt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "Scene {", 7), 7);
    // The first piece of the write is read at 0 ms. The file is still open, so the save has not
    // ended and there is nothing to report yet.
    EXPECT_TRUE(poll(watcher, 0ms).empty());
    ASSERT_EQ(write(file, " }", 2), 2);
    // The second piece is read at 60 ms and restarts the quiet time: 60 + 75 = 135 ms.
    EXPECT_TRUE(poll(watcher, 60ms).empty());
    EXPECT_TRUE(poll(watcher, 134ms).empty()) << "the quiet time counts from the last event";
    EXPECT_EQ(poll(watcher, 135ms), Ids{scene});
    // No events have arrived since, so the file is not reported again while it stays open.
    EXPECT_TRUE(poll(watcher, 400ms).empty());
    close(file);
    // Closing the file ends the save, which is reported at once even though the quiet time already
    // reported it.
    EXPECT_EQ(poll(watcher, 500ms), Ids{scene}) << "the save ended";
    EXPECT_TRUE(poll(watcher, 1000ms).empty());
}

TEST(FileWatcherTest, FilesSavedTogetherAreReportedTogetherAndOthersAreIgnored) {
    TempDir dir;
    dir.write("scene01.txt", "scene");
    dir.write("paths/drift.txt", "path");
    dir.write("unwatched/drift.txt", "elsewhere");
    // The constructor argument sets the quiet time to 50 ms instead of the default.
    FileWatcher watcher(50ms);
    const WatchedFileId scene = watcher.watch(dir.path() / "scene01.txt");
    const WatchedFileId path = watcher.watch(dir.path() / "paths/drift.txt");

    renameOver(dir, "paths/drift.txt", "path 2");
    writeInPlace(dir, "scene01.txt", "scene 2");
    // Neighbours and namesakes in other folders are no watched file.
    dir.write("scene02.txt", "neighbour");
    dir.write("paths/drift.txt.bak", "backup");
    dir.write("unwatched/drift.txt", "namesake");
    dir.write("unwatched/scene01.txt", "namesake");
    // Both saves are reported in one poll, with scene listed before path even though path was
    // saved first.
    EXPECT_EQ(poll(watcher, 0ms), (Ids{scene, path}));
    // The writes to neighbours and namesakes bring nothing, even after the 50 ms quiet time has
    // passed.
    EXPECT_TRUE(poll(watcher, 50ms).empty());

    dir.write("scene02.txt", "neighbour again");
    fs::remove(dir.path() / "unwatched/drift.txt");
    // A second change to a neighbour and a deleted namesake report nothing.
    EXPECT_TRUE(poll(watcher, 100ms).empty());
    EXPECT_TRUE(poll(watcher, 1000ms).empty());
}

TEST(FileWatcherTest, FolderThatAppearsLaterIsWatchedAndFilesAlreadyInItAreReported) {
    TempDir dir;
    FileWatcher watcher;
    // Files can be watched before their folders exist.
    const WatchedFileId texture = watcher.watch(dir.path() / "textures/new/rock.png");
    const WatchedFileId early = watcher.watch(dir.path() / "paths/early.txt");
    EXPECT_TRUE(poll(watcher, 0ms).empty());

    // Folders made and a file saved before the watcher reads a single event.
    dir.write("textures/new/rock.png", "png");
    // A folder made empty: nothing to report, but its later file is seen.
    fs::create_directories(dir.path() / "paths");
    // The new folders and rock.png are first seen in the poll at 100 ms. The file is not reported
    // at once.
    EXPECT_TRUE(poll(watcher, 100ms).empty());
    // rock.png is reported at 100 + 75 = 175 ms. The empty paths folder adds nothing.
    EXPECT_EQ(poll(watcher, 175ms), Ids{texture});
    dir.write("paths/early.txt", "rows");
    // early.txt is saved into a folder that is already being watched, so its closed write is
    // reported at once.
    EXPECT_EQ(poll(watcher, 200ms), Ids{early});
    EXPECT_TRUE(poll(watcher, 1000ms).empty());

    writeInPlace(dir, "textures/new/rock.png", "png 2");
    // Once the folder is watched, an in-place save is reported immediately, as it is for any
    // watched file.
    EXPECT_EQ(poll(watcher, 2000ms), Ids{texture});
}

TEST(FileWatcherTest, FolderDeletedOrReplacedByRenameIsWatchedWhereItStands) {
    TempDir dir;
    dir.write("shaders/a.hlsl", "a");
    FileWatcher watcher;
    const WatchedFileId shader = watcher.watch(dir.path() / "shaders/a.hlsl");

    // Deleted with its file, then made again: each is a change to the file.
    fs::remove_all(dir.path() / "shaders");
    // The deletion is read here; this poll's result is not checked.
    poll(watcher, 0ms);
    // Reported 75 ms after the deletion was read.
    EXPECT_EQ(poll(watcher, 75ms), Ids{shader}) << "the file was deleted";
    dir.write("shaders/a.hlsl", "a again");
    poll(watcher, 100ms);
    // The re-created file is first seen at 100 ms and reported at 100 + 75 = 175 ms.
    EXPECT_EQ(poll(watcher, 175ms), Ids{shader}) << "the file is back";

    // A new folder renamed over the old one's place: the watch stays on the path, not on the
    // folder that moved away.
    dir.write("shaders.new/a.hlsl", "a new");
    fs::rename(dir.path() / "shaders", dir.path() / "shaders.old");
    // The old folder moves to shaders.old and the new one takes its name, so the watched path now
    // leads into a different folder.
    fs::rename(dir.path() / "shaders.new", dir.path() / "shaders");
    poll(watcher, 200ms);
    EXPECT_EQ(poll(watcher, 275ms), Ids{shader});
    // A write into the folder that moved away must not be reported.
    dir.write("shaders.old/a.hlsl", "moved away");
    poll(watcher, 300ms);
    EXPECT_TRUE(poll(watcher, 1000ms).empty()) << "the folder that moved away is no longer watched";
    writeInPlace(dir, "shaders/a.hlsl", "edited");
    EXPECT_EQ(poll(watcher, 2000ms), Ids{shader});
}

TEST(FileWatcherTest, AFolderReplacedAboveTheWatchedOnesIsFollowedToWhereItsPathLeads) {
    TempDir dir;
    dir.write("Data/scene.txt", "scene");
    dir.write("Data/shaders/a.hlsl", "a");
    dir.write("Data/deep/er/b.hlsl", "b");
    FileWatcher watcher;
    // followFrom() is called with the temporary folder before any watch is added. The replacements
    // of Data and Data/deep below rely on it.
    watcher.followFrom(dir.path());
    const WatchedFileId scene = watcher.watch(dir.path() / "Data/scene.txt");
    const WatchedFileId shader = watcher.watch(dir.path() / "Data/shaders/a.hlsl");
    const WatchedFileId deep = watcher.watch(dir.path() / "Data/deep/er/b.hlsl");
    EXPECT_TRUE(poll(watcher, 0ms).empty());

    // The whole data folder moved away and a copy put in its place.
    fs::rename(dir.path() / "Data", dir.path() / "Data.old");
    // The recursive copy re-creates all three watched files under a new Data folder.
    fs::copy(dir.path() / "Data.old", dir.path() / "Data", fs::copy_options::recursive);
    poll(watcher, 100ms);
    // By 1000 ms, all three ids have been reported in a single poll.
    EXPECT_EQ(poll(watcher, 1000ms), (Ids{scene, shader, deep})) << "the files in the new folders";
    dir.write("Data.old/shaders/a.hlsl", "edited where it no longer feeds anything");
    dir.write("Data.old/deep/er/b.hlsl", "the same");
    // Edits inside Data.old report nothing at either poll.
    EXPECT_TRUE(poll(watcher, 2000ms).empty());
    EXPECT_TRUE(poll(watcher, 3000ms).empty());
    dir.write("Data/shaders/a.hlsl", "edited");
    dir.write("Data/deep/er/b.hlsl", "edited");
    // Saves in the new folders are reported at once, both in the same poll.
    EXPECT_EQ(poll(watcher, 4000ms), (Ids{shader, deep}));

    // A folder between the data folder and a watched one, replaced the same way.
    fs::rename(dir.path() / "Data/deep", dir.path() / "Data/deep.old");
    fs::copy(dir.path() / "Data/deep.old", dir.path() / "Data/deep", fs::copy_options::recursive);
    poll(watcher, 5000ms);
    // Only the file under Data/deep is reported, because scene and shader are outside the replaced
    // folder.
    EXPECT_EQ(poll(watcher, 6000ms), Ids{deep});
    dir.write("Data/deep.old/er/b.hlsl", "old");
    EXPECT_TRUE(poll(watcher, 7000ms).empty());
    dir.write("Data/deep/er/b.hlsl", "new");
    EXPECT_EQ(poll(watcher, 8000ms), Ids{deep});
}

TEST(FileWatcherTest, PollingAllocatesNothingWhileNoFolderChanges) {
#ifdef __SANITIZE_ADDRESS__
    // allocation_counter.h does not count allocations made through the sanitizer's allocator, so
    // the checks below would not hold.
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
    TempDir dir;
    dir.write("scene01.txt", "a");
    dir.write("shaders/a.hlsl", "a");
    FileWatcher watcher;
    const WatchedFileId scene = watcher.watch(dir.path() / "scene01.txt");
    const WatchedFileId shader = watcher.watch(dir.path() / "shaders/a.hlsl");
    // The file is opened before counting starts, so the write during counting needs no allocation.
    const int sceneFile = open((dir.path() / "scene01.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(sceneFile, 0);

    allocations = 0;
    // Counting covers only the polls and the write up to the point where countingAllocations is
    // reset. The results are kept in bools and checked afterwards, so gtest's own work is not
    // counted.
    countingAllocations = true;
    const bool idleQuiet = watcher.poll(T0).empty() && watcher.poll(T0 + 1s).empty();
    const bool written = write(sceneFile, "more", 4) == 4; // a save in place that allocates nothing
    // The write is read here, but the file stays open, so only the quiet time can end the save and
    // nothing is reported yet.
    const bool pendingQuiet = watcher.poll(T0 + 2s).empty();
    // At T0 + 3 s, well past 2 s + 75 ms, the pending write is reported.
    const auto settled = watcher.poll(T0 + 3s);
    const bool reported = settled.size() == 1 && settled[0] == scene;
    countingAllocations = false;
    close(sceneFile);
    EXPECT_TRUE(written);
    EXPECT_TRUE(idleQuiet);
    EXPECT_TRUE(pendingQuiet);
    EXPECT_TRUE(reported);
    EXPECT_EQ(allocations, 0u);

    // Saves of both files, each reported, still without allocating in poll.
    renameOver(dir, "shaders/a.hlsl", "b");
    // Both saves happen before counting starts, since renaming and writing files may allocate.
    dir.write("scene01.txt", "b");
    allocations = 0;
    countingAllocations = true;
    const auto both = watcher.poll(T0 + 4s);
    // Both files come back from one poll, with scene first.
    const bool bothReported = both.size() == 2 && both[0] == scene && both[1] == shader;
    const bool afterQuiet = watcher.poll(T0 + 5s).empty();
    countingAllocations = false;
    EXPECT_TRUE(bothReported);
    EXPECT_TRUE(afterQuiet);
    EXPECT_EQ(allocations, 0u);
}

TEST(FileWatcherTest, NameWithoutAFileIsRefused) {
    TempDir dir;
    FileWatcher watcher;
    // A path that ends in "/" names no file, and watch() throws.
    EXPECT_EQ(errorText([&] { watcher.watch(dir.path() / "shaders/"); }),
              "Cannot watch " + (dir.path() / "shaders/").string() + ": not a file name");
}

} // namespace
