/*
 * Checks the text form of replaceFile, which returns whether it succeeded. New and existing files
 * are written with the permissions any new file gets under the umask, including empty content and
 * content with a NUL byte. A link at the name is replaced by a regular file and its target is left
 * as it was. A failure returns false and leaves the folder as it was.
 */
#include "platform/replace_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vantorel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Counts the entries in the folder, used to show that no temporary files are left behind.
std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, WritesNewAndExistingFilesWithTheUsualPermissions) {
    const TempDir dir;
    const fs::path file = dir.path() / "a.h";
    ASSERT_TRUE(vantorel::platform::replaceFile(file, "first"));
    // This seven-byte string contains a NUL, and all seven bytes must be written, not just the
    // part before the NUL.
    ASSERT_TRUE(vantorel::platform::replaceFile(file, std::string("second\0", 7)));
    EXPECT_EQ(dir.read("a.h"), std::string("second\0", 7));
    ASSERT_TRUE(vantorel::platform::replaceFile(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    // Created as any new file is (0666 less the umask), not as a private temporary file.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // For example, with a umask of 022 the file is created as 0666 & ~022 = 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(ReplaceFile, LinksAreReplacedAndWhatTheyPointAtIsLeftAlone) {
    const TempDir dir;
    const TempDir elsewhere;
    const fs::path target = elsewhere.write("target.txt", "keep");
    fs::create_symlink(target, dir.path() / "link.h");
    fs::create_hard_link(target, dir.path() / "hard.h");
    fs::create_symlink(elsewhere.path() / "missing.txt", dir.path() / "dangling.h");
    for (const char* name : {"link.h", "hard.h", "dangling.h"}) {
        ASSERT_TRUE(vantorel::platform::replaceFile(dir.path() / name, "new")) << name;
        EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
        EXPECT_EQ(dir.read(name), "new") << name;
    }
    EXPECT_EQ(elsewhere.read("target.txt"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing.txt"));
}

TEST(ReplaceFile, FailsWithoutLeavingAnythingBehind) {
    const TempDir dir;
    fs::create_directory(dir.path() / "folder.h");
    EXPECT_FALSE(vantorel::platform::replaceFile(dir.path() / "folder.h", "x"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.h"));
    EXPECT_FALSE(vantorel::platform::replaceFile(dir.path() / "missing" / "a.h", "x"));
    // Only folder.h remains, so neither failed call left a temporary file.
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

} // namespace
