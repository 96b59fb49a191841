/*
 * Checks that openOutputFile returns an open buffer, or nullptr when it refuses. New files are
 * created and existing ones emptied, and a link at the name, even one to /dev/null, is replaced by
 * a new file while the file it pointed to stays as it was. FIFOs, folders and names inside missing
 * folders are refused without blocking, and the checks leave them as they were.
 */
#include "platform/output_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vantorel::platform::openOutputFile;
using vantorel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Takes ownership of the buffer. It returns true only if the file opened, every byte was written
// and close succeeded; a null buffer gives false.
bool writeAll(std::unique_ptr<std::filebuf> file, const std::string& text) {
    return file &&
           file->sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
               static_cast<std::streamsize>(text.size()) &&
           file->close() != nullptr;
}

TEST(OutputFile, NewFilesAreCreatedAndOldOnesEmptied) {
    const TempDir dir;
    ASSERT_TRUE(writeAll(openOutputFile(dir.path() / "a.txt"), "a longer first text"));
    // The shorter second text leaves no tail of the first one, which shows the old file was
    // emptied.
    ASSERT_TRUE(writeAll(openOutputFile(dir.path() / "a.txt"), "second"));
    EXPECT_EQ(dir.read("a.txt"), "second");
    EXPECT_EQ(openOutputFile(dir.path() / "missing" / "a.txt"), nullptr);
}

TEST(OutputFile, LinksAreReplacedAndWhatTheyPointAtIsLeftAlone) {
    const TempDir dir;
    const TempDir elsewhere;
    const fs::path target = elsewhere.write("target.txt", "keep");
    fs::create_symlink(target, dir.path() / "link.txt");
    fs::create_hard_link(target, dir.path() / "hard.txt");
    fs::create_symlink(elsewhere.path() / "missing.txt", dir.path() / "dangling.txt");
    // The link to a device is replaced too, so nothing is written through it to /dev/null.
    fs::create_symlink("/dev/null", dir.path() / "device.txt");
    for (const char* name : {"link.txt", "hard.txt", "dangling.txt", "device.txt"}) {
        ASSERT_TRUE(writeAll(openOutputFile(dir.path() / name), "new")) << name;
        EXPECT_FALSE(fs::is_symlink(dir.path() / name)) << name;
        EXPECT_EQ(dir.read(name), "new") << name;
    }
    EXPECT_EQ(elsewhere.read("target.txt"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing.txt"));
}

TEST(OutputFile, FifosAndFoldersAreRefusedWithoutWaiting) {
    const TempDir dir;
    const fs::path fifo = dir.path() / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(openOutputFile(fifo), nullptr);
    // With a reader waiting on the other end, opening would succeed: it is refused all the same.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(openOutputFile(fifo), nullptr);
    close(reader);
    // The 5 s bound catches an openOutputFile that blocks on the FIFO.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(fs::is_fifo(fifo));

    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(openOutputFile(dir.path() / "folder"), nullptr);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

} // namespace
