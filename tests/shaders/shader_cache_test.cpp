// The stage cache on its own and under the compile pool: what a hit gives, what must miss, and
// what it does with files it cannot trust or a folder it cannot write. This test program is its
// own compile helper (see main below), as the program is.
#include "shaders/development/shader_cache.h"
#include "shaders/development/stage_compile_pool.h"
#include "shaders/shader_compiler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// An include whose edits change the compiled pixel stage of uses.hlsl.
constexpr const char* Colour = "float4 colour() { return float4(1, 0, 0, 1); }\n";
// Includes the colour file by a path under Data, so the stage has two source files.
constexpr const char* Uses = "#include \"common/colour.hlsl\"\nfloat4 PS() : SV_Target { return colour(); }\n";
constexpr gpu::ProgramStage Pixel = gpu::ProgramStage::Pixel;

// Each test gets a Data folder holding both shaders, a cache folder beside it, and an in-process
// compiler whose words a cache hit must match.
struct ShaderCacheTest : ::testing::Test {
    test::TempDir dir;
    fs::path data = dir.path() / "Data";
    fs::path folder = dir.path() / "cache";
    std::ostringstream warnings;
    ShaderCompiler here;

    ShaderCacheTest() {
        dir.write("Data/common/colour.hlsl", Colour);
        dir.write("Data/uses.hlsl", Uses);
    }

    // The stage compiled here, as the helper reports it.
    CachedStage compileHere(const std::string& name = "uses.hlsl") {
        std::ostringstream diagnostics;
        CachedStage stage;
        // Lets the compiler fill in the source files that the stage was built from. A failed
        // compile leaves the words empty.
        auto words = here.compileStage(data, name, Pixel, diagnostics, nullptr, &stage.sources);
        EXPECT_TRUE(words) << diagnostics.str();
        stage.words = words.value_or(std::vector<std::uint32_t>{});
        return stage;
    }

    // Lists the cache folder's files whose names start with prefix. The folder must already exist.
    std::vector<fs::path> filesStartingWith(const std::string& prefix) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(prefix)) {
                files.push_back(entry.path());
            }
        }
        return files;
    }
};

TEST_F(ShaderCacheTest, AHitGivesTheCompiledStageAndAnyEditedFileMissesUntilItIsUndone) {
    // Nothing has been stored yet, so the first find misses.
    ShaderCache cache(folder, "compiler 1", warnings);
    EXPECT_FALSE(cache.find(data, "uses.hlsl", Pixel));
    const CachedStage red = compileHere();
    ASSERT_EQ(red.sources.size(), 2u);
    EXPECT_EQ(red.sources[0].name, "uses.hlsl");
    EXPECT_EQ(red.sources[1].name, "common/colour.hlsl");
    cache.store("uses.hlsl", Pixel, red);

    const std::optional<CachedStage> hit = cache.find(data, "uses.hlsl", Pixel);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->words, red.words);
    EXPECT_EQ(hit->sources, red.sources);
    // A hit needs the same stage and the same compiler text as the store.
    EXPECT_FALSE(cache.find(data, "uses.hlsl", gpu::ProgramStage::Vertex)) << "another stage";
    EXPECT_FALSE(ShaderCache(folder, "compiler 2", warnings).find(data, "uses.hlsl", Pixel)) << "another compiler";

    // The include edited since: a miss, whatever the file that includes it says.
    dir.write("Data/common/colour.hlsl", "float4 colour() { return float4(0, 1, 0, 1); }\n");
    // The entry depends on every source, so an edited include misses even though uses.hlsl itself
    // is unchanged.
    EXPECT_FALSE(cache.find(data, "uses.hlsl", Pixel));
    const CachedStage green = compileHere();
    EXPECT_NE(green.words, red.words);
    cache.store("uses.hlsl", Pixel, green);
    EXPECT_EQ(cache.find(data, "uses.hlsl", Pixel)->words, green.words);

    // Undone: the earlier entry is found again.
    dir.write("Data/common/colour.hlsl", Colour);
    // The red entry was kept beside the green one, so restoring the include's text finds it again
    // without a compile.
    ASSERT_TRUE(cache.find(data, "uses.hlsl", Pixel));
    EXPECT_EQ(cache.find(data, "uses.hlsl", Pixel)->words, red.words);

    // An include that goes away, and a name that leaves the folder, miss.
    fs::remove(data / "common/colour.hlsl");
    EXPECT_FALSE(cache.find(data, "uses.hlsl", Pixel));
    // A name leading out of Data misses, even one that resolves back to the same file, and none of
    // these cases warns.
    EXPECT_FALSE(cache.find(data, "../Data/uses.hlsl", Pixel));
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(ShaderCacheTest, ACorruptOrTruncatedEntryIsRecompiledAndReplaced) {
    const CachedStage compiled = compileHere();
    // A budget no compile fits in (no helper starts in a megabyte): what the pool gives without
    // failing came from the cache.
    const CompileBudget none{0.0, std::uint64_t{1} << 20};
    {
        // A pool with a real budget compiles the stage and stores it through the cache.
        StageCompilePool pool(StageCompileBudget, std::make_unique<ShaderCache>(folder, "c", warnings));
        EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", Pixel)).words, compiled.words);
    }
    {
        // Under the none budget the same stage can only come from the stored entry, whose sources
        // come back as names.
        StageCompilePool cached(none, std::make_unique<ShaderCache>(folder, "c", warnings));
        const StageCompile hit = StageCompilePool::wait(*cached.submit(data, "uses.hlsl", Pixel));
        EXPECT_EQ(hit.words, compiled.words) << hit.diagnostics;
        EXPECT_EQ(hit.sources, (std::vector<std::string>{"uses.hlsl", "common/colour.hlsl"}));
    }
    // One stored stage makes exactly one entry file, named with the e- prefix.
    const std::vector<fs::path> entries = filesStartingWith("e-");
    ASSERT_EQ(entries.size(), 1u);
    const std::string whole = dir.read(entries[0].lexically_relative(dir.path()).string());
    std::string flipped = whole;
    // Flips one bit in the middle byte of the entry.
    flipped[flipped.size() / 2] ^= 0x10;
    // Three damaged forms: three bytes short, one bit flipped, and empty.
    for (const std::string& damaged : {whole.substr(0, whole.size() - 3), flipped, std::string()}) {
        std::ofstream(entries[0], std::ios::binary | std::ios::trunc) << damaged;
        StageCompilePool cached(none, std::make_unique<ShaderCache>(folder, "c", warnings));
        // Under the none budget a rejected entry leaves the words empty, instead of handing back
        // damaged code.
        EXPECT_FALSE(StageCompilePool::wait(*cached.submit(data, "uses.hlsl", Pixel)).words)
            << "a damaged entry is not used";
        StageCompilePool pool(StageCompileBudget, std::make_unique<ShaderCache>(folder, "c", warnings));
        // The real pool recompiles the stage and writes the entry back byte for byte as it was,
        // and the damage costs no warning.
        EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", Pixel)).words, compiled.words);
        EXPECT_EQ(dir.read(entries[0].lexically_relative(dir.path()).string()), whole) << "replaced";
    }
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(ShaderCacheTest, AStageCompiledAheadIsTakenAndOneQueuedAfreshAfterAnEditGivesTheNewCode) {
    const CachedStage red = compileHere();
    StageCompilePool pool(StageCompileBudget, nullptr, 1);
    // Queues the pixel stage to compile ahead, before anything asks for it.
    pool.prefetch(data, "uses.hlsl", Pixel);
    // One helper takes jobs in order: once the next one is done, the stage ahead is compiled.
    StageCompilePool::wait(*pool.submit(data, "uses.hlsl", gpu::ProgramStage::Vertex));
    // The edit comes after the stage ahead was compiled, so that copy still holds the red code.
    dir.write("Data/common/colour.hlsl", "float4 colour() { return float4(0, 1, 0, 1); }\n");
    const CachedStage green = compileHere();
    ASSERT_NE(green.words, red.words);

    // With true, the stage is queued afresh and the copy compiled from the old text is dropped, so
    // the submit gets the green words.
    pool.prefetch(data, "uses.hlsl", Pixel, true);
    EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", Pixel)).words, green.words)
        << "the stage queued afresh, with the file as it is now";
    dir.write("Data/common/colour.hlsl", Colour);
    // The last submit took the fresh stage ahead, so this one compiles now and follows the
    // restored file.
    EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", Pixel)).words, red.words)
        << "nothing is left ahead to take";
}

TEST_F(ShaderCacheTest, AFolderThatCannotBeWrittenCostsOneLineAndNothingElse) {
    // A plain file named cache stops the cache's folder from being created below it.
    dir.write("cache", "a file where the folder would go");
    StageCompilePool pool(StageCompileBudget, std::make_unique<ShaderCache>(folder / "vantorel", "c", warnings));
    const CachedStage compiled = compileHere();
    // Two rounds of two submits each still compile the stage. The failed write shows up once, as a
    // single warning line for the whole pool.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", Pixel)).words, compiled.words);
        EXPECT_EQ(StageCompilePool::wait(*pool.submit(data, "uses.hlsl", gpu::ProgramStage::Pixel)).words,
                  compiled.words);
    }
    EXPECT_EQ(warnings.str(), "Shader cache: cannot write " + (folder / "vantorel").string() +
                                  " (Not a directory); shaders are compiled without it\n");
}

TEST_F(ShaderCacheTest, TheFolderIsKeptUnderItsLimitByRemovingWhatWasUsedLongestAgo) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("shader" + std::to_string(i) + ".hlsl");
        dir.write("Data/" + names.back(), "float4 PS() : SV_Target { return " + std::to_string(i) + "; }\n");
    }
    // Total bytes of all the files now in the cache folder.
    const auto folderBytes = [this] {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            total += entry.file_size();
        }
        return total;
    };
    // Stores one stage a little after the last, so that the order of use does not hang on the
    // file system clock's resolution.
    const auto store = [&](ShaderCache& cache, const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cache.store(name, Pixel, compileHere(name));
    };
    ShaderCache unlimited(folder, "c", warnings);
    // With no limit all three entries stay, which gives the size of three stored stages.
    for (int i = 0; i < 3; ++i) {
        store(unlimited, names[i]);
    }
    const std::uintmax_t three = folderBytes();
    // Room for three stages and a half.
    ShaderCache cache(folder, "c", warnings, three + three / 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Finding names[0] counts as a use, so it is no longer the one used longest ago.
    ASSERT_TRUE(cache.find(data, names[0], Pixel)) << "used again: now the most recent";
    // The fourth entry puts the folder over the limit, so names[1], used longest ago, is removed.
    // The fifth then pushes out names[2].
    store(cache, names[3]);
    store(cache, names[4]);
    EXPECT_TRUE(cache.find(data, names[0], Pixel));
    EXPECT_FALSE(cache.find(data, names[1], Pixel)) << "used longest ago";
    EXPECT_FALSE(cache.find(data, names[2], Pixel));
    EXPECT_TRUE(cache.find(data, names[3], Pixel));
    EXPECT_TRUE(cache.find(data, names[4], Pixel));
    // After the removals the folder stays within its limit, and no warning was written.
    EXPECT_LE(folderBytes(), three + three / 6);
    EXPECT_EQ(warnings.str(), "");
}

} // namespace
