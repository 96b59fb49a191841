// The registry over tables compiled into the program, as the release program has it.
#include "assets/data_files.h"
#include "assets/embedded_data_source.h"
#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;

namespace {

// Tables as filelist.h lays them out; the empty file's array holds one byte that is not its.
const unsigned char SceneBytes[] = {'S', 'c', 'e', 'n', 'e'};
const unsigned char EmptyBytes[1] = {0};
const unsigned char ShaderBytes[] = {3, 2, 35, 7, 0, 0, 1, 0};
const unsigned char UpperBytes[] = {'U'};
const char* const Names[] = {"A.txt", "empty.dat", "scene01.txt", "shaders/a.hlsl_vs"};
const unsigned char* const Pointers[] = {UpperBytes, EmptyBytes, SceneBytes, ShaderBytes};
const std::size_t Sizes[] = {1, 0, 5, 8};

std::string text(const DataFile& file) { return std::string(reinterpret_cast<const char*>(file.bytes), file.size); }

struct EmbeddedDataTest : ::testing::Test {
    std::ostringstream console;
    std::vector<std::uint32_t> redraws;
    // The members are built in declaration order, so console and redraws already exist when files
    // is built from the three parallel tables with a count of 4.
    DataFiles files{std::make_unique<EmbeddedDataSource>(4, Names, Pointers, Sizes), console};

    void SetUp() override {
        // The callback receives the running total of bytes loaded so far, not the size of the file
        // that was just loaded.
        files.setFileLoadedCallback([this](std::uint32_t total) { redraws.push_back(total); });
    }

    std::string errorFor(const std::string& name) {
        return errorText([&] { files.getDataFile(name); });
    }
};

} // namespace

TEST_F(EmbeddedDataTest, ServesTheTableBytesInPlaceLikeFilesReadFromDisk) {
    const DataFile& scene = files.getDataFile("scene01.txt");
    EXPECT_EQ(text(scene), "Scene");
    EXPECT_EQ(scene.name, "scene01.txt");
    EXPECT_EQ(scene.bytes, SceneBytes) << "served in place";
    EXPECT_FALSE(scene.ownsBytes);
    // A second request for the same name returns the same registered entry, prints no line and
    // does not add to the byte total.
    EXPECT_EQ(&files.getDataFile("scene01.txt"), &scene);

    const DataFile& shader = files.getDataFile("shaders/a.hlsl_vs");
    EXPECT_EQ(std::vector<std::uint8_t>(shader.bytes, shader.bytes + shader.size),
              std::vector<std::uint8_t>(std::begin(ShaderBytes), std::end(ShaderBytes)));
    EXPECT_EQ(text(files.getDataFile("A.txt")), "U");

    EXPECT_EQ(console.str(), "Loading file: scene01.txt\nLoading file: shaders/a.hlsl_vs\nLoading file: A.txt\n");
    // Each total adds the new file's size to the one before: scene01.txt gives 5, the shader gives
    // 5 + 8 = 13, and A.txt gives 13 + 1 = 14.
    EXPECT_EQ(redraws, (std::vector<std::uint32_t>{5, 13, 14}));
    EXPECT_EQ(files.loadedBytes(), 14u);
    // A registry built over compiled-in tables reports no data directory.
    EXPECT_FALSE(files.dataDirectory().has_value());
}

TEST_F(EmbeddedDataTest, ZeroSizeFileIsRegisteredEmptyAndStillRedraws) {
    const DataFile& empty = files.getDataFile("empty.dat");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(console.str(), "Loading file: empty.dat\n");
    // Even a load of zero bytes fires the callback, here with a total of 0.
    EXPECT_EQ(redraws, std::vector<std::uint32_t>{0});
}

TEST_F(EmbeddedDataTest, NamesNotInTheTablesFailLikeMissingFiles) {
    // These are near misses for table names: a case change, a trailing space, a different suffix,
    // an empty name, and relative, absolute or directory prefixes. None of them is normalised to a
    // listed name.
    for (const std::string name : {"a.txt", "scene01.txt ", "shaders/a.hlsl_ps", "", "../scene01.txt",
                                   "/scene01.txt", "Data/scene01.txt"}) {
        EXPECT_EQ(errorFor(name), "Cannot open " + name);
    }
    EXPECT_EQ(console.str().find("Loading file: a.txt\n"), 0u) << "the line comes before the failure";
    // Failed lookups register nothing, fire no callback and count no bytes.
    EXPECT_TRUE(files.entries().empty());
    EXPECT_TRUE(redraws.empty());
    EXPECT_EQ(files.loadedBytes(), 0u);
}

TEST_F(EmbeddedDataTest, CreatedFilesComeBeforeTheTables) {
    files.createDataFile("shaders/a.hlsl_vs", "new", 3);
    EXPECT_EQ(text(files.getDataFile("shaders/a.hlsl_vs")), "new");
    // The created entry shadows the table entry, so only the creation line is printed and no
    // loading line follows.
    EXPECT_EQ(console.str(), "Creating file: shaders/a.hlsl_vs\n");
}

TEST(EmbeddedDataSource, RefusesASizeThatDoesNotFit32Bits) {
    const char* const names[] = {"huge.bin"};
    const unsigned char* const pointers[] = {SceneBytes};
    // 2^32 is one past the largest 32-bit value, and read() refuses it by size.
    const std::size_t sizes[] = {std::size_t{1} << 32};
    const EmbeddedDataSource source(1, names, pointers, sizes);
    EXPECT_EQ(errorText([&] { source.read("huge.bin"); }), "File too large (4 GiB or more): huge.bin");
}

TEST(EmbeddedDataSource, EmptyTablesServeNothing) {
    // A count of zero with null tables is accepted at construction, and every read then throws
    // Error.
    const EmbeddedDataSource source(0, nullptr, nullptr, nullptr);
    EXPECT_THROW(source.read("scene01.txt"), Error);
}
