/*
 * Tests the DataFiles registry. getDataFile reads a file from the data folder on first request,
 * prints a loading line, stores it under its name and calls the loaded callback with the running
 * byte total; later requests return the same entry. Names that leave the folder, name a directory
 * or hold a zero byte are refused before anything is registered. createDataFile adds generated
 * bytes without calling the callback, and readFresh and replaceDataFile serve live reloading. The
 * fixture records every callback total in redraws.
 */
#include "assets/data_files.h"
#include "assets/data_paths.h"
#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

struct DataFilesTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    std::vector<std::uint32_t> redraws;
    // Declared after dir and console, which it uses, so both exist when it is built.
    DataFiles files{dir.path(), console};

    void SetUp() override {
        // Every callback total is recorded, so tests can check when a redraw was asked for and
        // with what total.
        files.setFileLoadedCallback([this](std::uint32_t total) { redraws.push_back(total); });
    }

    std::string errorFor(const std::string& name) {
        return errorText([&] { files.getDataFile(name); });
    }
};

} // namespace

TEST_F(DataFilesTest, LoadsOnceAndReturnsTheSameEntry) {
    dir.write("scene.txt", "hello");
    const DataFile& first = files.getDataFile("scene.txt");
    const DataFile& second = files.getDataFile("scene.txt");
    // The second call finds the entry already registered, so it neither prints nor calls the
    // callback again.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.bytes), first.size), "hello");
    EXPECT_EQ(first.name, "scene.txt");
    EXPECT_EQ(console.str(), "Loading file: scene.txt\n");
    EXPECT_EQ(redraws, std::vector<std::uint32_t>{5});
    EXPECT_EQ(files.loadedBytes(), 5u);
}

TEST_F(DataFilesTest, NamesDifferingInCaseAreSeparateEntriesAndSubfoldersWork) {
    dir.write("A.txt", "upper");
    dir.write("a.txt", "lower!");
    dir.write("paths/cam.txt", "1 2 3");
    files.getDataFile("a.txt");
    files.getDataFile("A.txt");
    files.getDataFile("paths/cam.txt");
    std::vector<std::string> keys;
    for (const auto& [key, file] : files.entries()) {
        keys.push_back(key);
    }
    // Keys iterate in byte order, upper case first, while the callback totals follow load order: 6
    // for a.txt, then 5 more for A.txt, then 5 for cam.txt.
    EXPECT_EQ(keys, (std::vector<std::string>{"A.txt", "a.txt", "paths/cam.txt"}));
    EXPECT_EQ(files.loadedBytes(), 16u);
    EXPECT_EQ(redraws, (std::vector<std::uint32_t>{6, 11, 16}));
}

TEST_F(DataFilesTest, ZeroLengthFileIsRegisteredAndStillRedraws) {
    dir.write("empty.txt", "");
    const DataFile& file = files.getDataFile("empty.txt");
    EXPECT_EQ(file.size, 0u);
    // An empty file still triggers the callback, with a total of 0.
    EXPECT_EQ(redraws, std::vector<std::uint32_t>{0});
    EXPECT_FLOAT_EQ(loadingGrey(0), 1.0f);
}

TEST_F(DataFilesTest, MissingFileFailsAfterTheLoadingLineAndRegistersNothing) {
    EXPECT_EQ(errorFor("missing.txt"), "Cannot open missing.txt");
    // The loading line is printed before the open fails, and nothing is counted.
    EXPECT_EQ(console.str(), "Loading file: missing.txt\n");
    EXPECT_TRUE(files.entries().empty());
    EXPECT_TRUE(redraws.empty());
    EXPECT_EQ(files.loadedBytes(), 0u);
}

TEST_F(DataFilesTest, NamesOutsideTheDataFolderAreRefused) {
    TempDir outside;
    outside.write("secret.txt", "secret");
    dir.write("sub/inner.txt", "inner");
    std::filesystem::create_directory_symlink(outside.path(), dir.path() / "escape");
    std::filesystem::create_symlink(dir.path() / "sub/inner.txt", dir.path() / "alias.txt");

    const std::string absolute = (outside.path() / "secret.txt").string();
    EXPECT_EQ(errorFor(absolute), "Cannot open " + absolute);
    EXPECT_EQ(errorFor("../secret.txt"), "Cannot open ../secret.txt");
    EXPECT_EQ(errorFor("sub/../../secret.txt"), "Cannot open sub/../../secret.txt");
    EXPECT_EQ(errorFor("escape/secret.txt"), "Cannot open escape/secret.txt");
    // The empty name and a directory name are refused just like names that lead outside through an
    // absolute path, ".." or a directory link.
    EXPECT_EQ(errorFor(""), "Cannot open ");
    EXPECT_EQ(errorFor("sub"), "Cannot open sub");
    EXPECT_TRUE(files.entries().empty());
    // A link that stays inside the folder is an ordinary file.
    EXPECT_EQ(files.getDataFile("alias.txt").size, 5u);
}

TEST_F(DataFilesTest, OutputNamesFollowTheRulesOfDataNamesUpToTheLastLink) {
    TempDir outside;
    outside.write("x.txt", "shipped");
    dir.write("sub/inner.txt", "inner");
    std::filesystem::create_directory_symlink(outside.path(), dir.path() / "escape");
    std::filesystem::create_symlink(outside.path() / "x.txt", dir.path() / "link.txt");
    for (const std::string name :
         {"new.txt", "sub/inner.txt", "sub/new.txt", "link.txt", "missing/new.txt"}) {
        // A link in the last place, and a name under a folder that does not exist yet, are still
        // accepted as output names.
        EXPECT_TRUE(isSafeOutputName(dir.path(), name)) << name;
    }
    for (const std::string& name : std::vector<std::string>{"../x.txt", "sub/../../x.txt", "escape/x.txt", "",
                                                            "/tmp/x.txt", std::string("a\0b.txt", 7)}) {
        // Parent steps, a directory link leading out, the empty and absolute names, and an
        // embedded zero byte are all refused.
        EXPECT_FALSE(isSafeOutputName(dir.path(), name)) << name;
    }
    // The writer replaces a link in the last place; as a data name it may not lead out.
    EXPECT_FALSE(isSafeDataName(dir.path(), "link.txt"));
}

TEST_F(DataFilesTest, NamesWithAZeroByteAreRefused) {
    // The file system would see only "a.txt" and register its bytes under the longer name.
    dir.write("a.txt", "a");
    // The length is given explicitly, so the string keeps everything after the zero byte.
    const std::string name("a.txt\0../x", 10);
    EXPECT_EQ(errorFor(name), "Cannot open " + name);
    EXPECT_TRUE(files.entries().empty());
}

TEST_F(DataFilesTest, FileOf4GiBIsRefusedWithAClearMessage) {
    const auto big = dir.write("huge.bin", "");
    std::error_code error;
    // The file is sparse, so it takes no 4 GiB of disk; where resizing fails, the test is skipped.
    std::filesystem::resize_file(big, 4ull << 30, error);
    if (error) {
        GTEST_SKIP() << "cannot create a sparse 4 GiB file here";
    }
    EXPECT_EQ(errorFor("huge.bin"), "File too large (4 GiB or more): huge.bin");
    EXPECT_TRUE(files.entries().empty());
}

TEST_F(DataFilesTest, FileLargerThanTheFreeMemoryIsAClearError) {
    const auto big = dir.write("big.bin", "");
    std::filesystem::resize_file(big, 1ull << 30);
    // The read runs under a 256 MiB address-space limit, below the 1 GiB file. An empty result
    // means no limit could be set.
    const auto text = test::errorWithMemoryLimit(256ull << 20, [&] { files.getDataFile("big.bin"); });
    if (!text) {
        GTEST_SKIP() << "no address space limit under the sanitizers";
    }
    EXPECT_EQ(*text, "Cannot read big.bin: not enough memory for its 1073741824 bytes");
}

TEST_F(DataFilesTest, CreatedFilesKeepTheFirstBytesButCountEveryCall) {
    files.createDataFile("shader_vs", "abc", 3);
    // The second call prints and counts its bytes but leaves the first bytes in place, so
    // loadedBytes is 3 + 4 = 7.
    files.createDataFile("shader_vs", "xyzw", 4);
    const DataFile& file = files.getDataFile("shader_vs");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes), file.size), "abc");
    EXPECT_EQ(files.loadedBytes(), 7u);
    EXPECT_EQ(console.str(), "Creating file: shader_vs\nCreating file: shader_vs\n");
    // Created files never call the loaded callback.
    EXPECT_TRUE(redraws.empty());
}

TEST(LoadingGrey, DarkensWithLoadedBytes) {
    EXPECT_FLOAT_EQ(loadingGrey(48234496), 0.5f);
    // The grey is 0.5 at half the byte count at which it reaches 0.
    EXPECT_FLOAT_EQ(loadingGrey(96468992), 0.0f);
    EXPECT_LT(loadingGrey(100000000), 0.0f); // not clamped
}

TEST_F(DataFilesTest, LiveReplacementKeepsTheEntryAndReadsFreshBytesWithoutRegistering) {
    dir.write("scene.txt", "first");
    const DataFile& file = files.getDataFile("scene.txt");
    const std::string printed = console.str();

    dir.write("scene.txt", "second save");
    // readFresh returns a separate DataFile whose storage owns the new bytes. The registered entry
    // and the console are left untouched.
    DataFile fresh = files.readFresh("scene.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh.bytes), fresh.size), "second save");
    EXPECT_EQ(fresh.name, "scene.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes), file.size), "first") << "the entry is untouched";
    EXPECT_THROW(files.readFresh("../outside.txt"), Error);
    EXPECT_THROW(files.readFresh("missing.txt"), Error);
    EXPECT_FALSE(files.entries().contains("missing.txt"));
    EXPECT_EQ(console.str(), printed) << "fresh reads are not reported";

    // Replacement is refused until enableReplacement has been called.
    EXPECT_EQ(errorText([&] { files.replaceDataFile("scene.txt", {'x'}); }),
              "Data files are replaced only in a live run: scene.txt");
    files.enableReplacement();
    // The fresh storage is moved into the existing entry, so references taken earlier see the new
    // bytes.
    files.replaceDataFile("scene.txt", std::move(fresh.storage));
    EXPECT_EQ(&files.getDataFile("scene.txt"), &file) << "the same DataFile takes the new bytes";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes), file.size), "second save");
    // A name not yet registered is added by replacement.
    files.replaceDataFile("paths/new.txt", {'1', '\n'});
    EXPECT_EQ(files.getDataFile("paths/new.txt").size, 2u);
    // Each replacement adds its size to the total: 5 loaded, then 11 and 2 replaced.
    EXPECT_EQ(files.loadedBytes(), 5u + 11u + 2u);
    // Replacements do not call the callback; only the first load did.
    EXPECT_EQ(redraws, (std::vector<std::uint32_t>{5}));
}
