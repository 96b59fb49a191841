#include "platform/file_replacement.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

// A link where the output goes is replaced by the new file; what it pointed to stays as it was.
TEST(FileReplacement, ReplacesALinkInsteadOfFollowingIt) {
    TempDir dir;
    dir.write("outside/precious.txt", "keep me");
    std::filesystem::create_directory(dir.path() / "out");
    std::filesystem::create_symlink(dir.path() / "outside/precious.txt", dir.path() / "out/frame.png");
    platform::replaceFile(dir.path() / "out/frame.png", bytes("new bytes"));
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "out/frame.png"));
    EXPECT_EQ(dir.read("out/frame.png"), "new bytes");
    EXPECT_EQ(entries(dir.path() / "out"), 1u); // no temporary file left

    // An existing file is replaced whole; a dangling link too.
    platform::replaceFile(dir.path() / "out/frame.png", bytes("x"));
    EXPECT_EQ(dir.read("out/frame.png"), "x");
    std::filesystem::create_symlink(dir.path() / "outside/missing", dir.path() / "out/audio.wav");
    platform::replaceFile(dir.path() / "out/audio.wav", bytes("wave"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside/missing"));
    EXPECT_EQ(dir.read("out/audio.wav"), "wave");
}

TEST(FileReplacement, FailuresNameTheTargetAndLeaveNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "out/folder.png");
    for (const char* name : {"missing/frame.png", "out/folder.png"}) {
        const auto target = dir.path() / name;
        try {
            platform::replaceFile(target, bytes("data"));
            FAIL() << name << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), "Cannot write " + target.string());
        }
    }
    EXPECT_EQ(entries(dir.path() / "out"), 1u);
    {
        platform::FileReplacement abandoned(dir.path() / "out/never.png");
        abandoned.write(bytes("partial"));
        EXPECT_TRUE(std::filesystem::exists(abandoned.temporaryPath()));
    }
    EXPECT_EQ(entries(dir.path() / "out"), 1u);
}
