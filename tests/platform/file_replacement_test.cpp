#include "platform/file_replacement.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vantorel;
using platform::bytesOf;
using vantorel::test::errorText;
using vantorel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(FileReplacement, WritesNewAndExistingFilesWithTheUsualPermissions) {
    const TempDir dir;
    const fs::path file = dir.path() / "a.h";
    platform::replaceFile(file, bytesOf("first"));
    platform::replaceFile(file, bytesOf(std::string_view("second\0", 7)));
    EXPECT_EQ(dir.read("a.h"), std::string("second\0", 7));
    platform::replaceFile(file, {});
    EXPECT_EQ(fs::file_size(file), 0u);
    // Created as any new file is (0666 less the umask), not as a private temporary file.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    // The longest name a file may have still leaves room for the temporary one.
    const std::string longest(255, 'n');
    platform::replaceFile(dir.path() / longest, bytesOf("long"));
    EXPECT_EQ(dir.read(longest), "long");
    EXPECT_EQ(entries(dir.path()), 2u);
}

// A link where the output goes is replaced by the new file; what it pointed to stays as it was.
TEST(FileReplacement, LinksAreReplacedAndWhatTheyPointAtIsLeftAlone) {
    const TempDir dir;
    const TempDir elsewhere;
    const fs::path target = elsewhere.write("target.txt", "keep");
    fs::create_symlink(target, dir.path() / "link.png");
    fs::create_hard_link(target, dir.path() / "hard.png");
    fs::create_symlink(elsewhere.path() / "missing.txt", dir.path() / "dangling.wav");
    for (const char* name : {"link.png", "hard.png", "dangling.wav"}) {
        platform::replaceFile(dir.path() / name, bytesOf("new"));
        EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
        EXPECT_EQ(dir.read(name), "new") << name;
    }
    EXPECT_EQ(elsewhere.read("target.txt"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing.txt"));
    EXPECT_EQ(entries(dir.path()), 3u); // no temporary file left
}

TEST(FileReplacement, FailuresNameTheTargetAndLeaveNothing) {
    TempDir dir;
    fs::create_directories(dir.path() / "out/folder.png");
    for (const char* name : {"missing/frame.png", "out/folder.png"}) {
        const auto target = dir.path() / name;
        EXPECT_EQ(errorText([&] { platform::replaceFile(target, bytesOf("data")); }),
                  "Cannot write " + target.string());
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "out/folder.png"));
    EXPECT_EQ(entries(dir.path() / "out"), 1u);
    {
        platform::FileReplacement abandoned(dir.path() / "out/never.png");
        abandoned.write(bytesOf("partial"));
        EXPECT_TRUE(fs::exists(abandoned.temporaryPath()));
        EXPECT_EQ(abandoned.temporaryPath().parent_path(), dir.path() / "out");
        EXPECT_EQ(abandoned.temporaryPath().filename().string().rfind(".never.png.", 0), 0u);
    }
    EXPECT_EQ(entries(dir.path() / "out"), 1u);
}

// An output is checked before any work: a missing folder, a folder, FIFO or device at the name,
// or a folder where nothing can be created is refused, and the check leaves nothing behind.
TEST(FileReplacement, TargetsAreCheckedUpFrontAndNeitherFifosNorDevicesAreReplaced) {
    const TempDir dir;
    fs::create_directory(dir.path() / "folder.txt");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.txt").c_str(), 0644), 0);
    const bool haveDevice = mknod((dir.path() / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    fs::create_symlink(dir.path() / "fifo.txt", dir.path() / "link.txt");
    dir.write("file.txt", "kept");
    const std::string at = dir.path().string();
    const std::pair<std::string, std::string> refused[] = {
        {at + "/missing/t.txt", "the folder " + at + "/missing does not exist"},
        {at + "/file.txt/t.txt", at + "/file.txt is not a folder"},
        {at + "/folder.txt", "it is a folder"},
        {at + "/fifo.txt", "not a regular file"},
        {at + "/", "not a file name"},
        {"/proc/version", ""},
    };
    for (const auto& [target, reason] : refused) {
        EXPECT_EQ(errorText([&] { platform::checkReplaceable(target); }),
                  "Cannot write " + target + (reason.empty() ? "" : ": " + reason));
    }
    if (haveDevice) {
        EXPECT_EQ(errorText([&] { platform::checkReplaceable(dir.path() / "full"); }),
                  "Cannot write " + at + "/full: not a regular file");
        EXPECT_THROW(platform::replaceFile(dir.path() / "full", bytesOf("report")), Error);
        EXPECT_TRUE(fs::is_character_file(dir.path() / "full"));
    }
    for (const char* name : {"file.txt", "link.txt", "new.txt"}) {
        EXPECT_NO_THROW(platform::checkReplaceable(dir.path() / name)) << name;
    }
    EXPECT_EQ(dir.read("file.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir.path() / "new.txt"));
    // A FIFO that appears after the check is not replaced either, and nothing waits on it.
    EXPECT_EQ(errorText([&] { platform::replaceFile(dir.path() / "fifo.txt", bytesOf("report")); }),
              "Cannot write " + at + "/fifo.txt");
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.txt"));
    EXPECT_EQ(entries(dir.path()), haveDevice ? 5u : 4u); // no temporary file left
}

} // namespace
