#pragma once

#include "gpu/program_layout.h"
#include "shaders/development/include_resolver.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A stage as the cache keeps it: its SPIR-V words and the files its compile read.
struct CachedStage {
    std::vector<std::uint32_t> words;
    std::vector<SourceDigest> sources; // the stage's own file first, every file it read after
};

// Compiled stages kept between runs in a folder, so that a stage whose file and includes did not
// change is not compiled again. An entry's name is a SHA-256 of everything that decides the
// compiler's output: the compiler's identity (version and options), the stage and its entry
// point, the file's name, and the name and bytes of every file the compile read. Which files a
// compile reads is known only after it, so a small list per file and stage (its manifest) keeps
// the sets of files compiles of it have read, most recent first: going back to an earlier
// version of an include finds that version's entry too.
//
// Files are written under a temporary name and renamed into place, and carry a checksum: a
// truncated or corrupt file reads as missing, and the next store replaces it. The folder is kept
// under `maxBytes` by removing the files used longest ago. A folder that cannot be written costs
// only speed: one line on `warnings`, and nothing more is stored. Any number of threads and
// processes may use one folder at once.
class ShaderCache {
public:
    static constexpr std::uint64_t DefaultMaxBytes = std::uint64_t{64} << 20;

    // `identity` names the compiler and its options: entries of another identity are not found.
    ShaderCache(std::filesystem::path folder, std::string identity, std::ostream& warnings,
                std::uint64_t maxBytes = DefaultMaxBytes);

    // The stage `stage` of Data/<name> in `dataDirectory`, when a compile of the same bytes (the
    // file's and every file it read) was stored. Nothing for a name that leaves the folder.
    std::optional<CachedStage> find(const std::filesystem::path& dataDirectory, const std::string& name,
                                    gpu::ProgramStage stage);
    // Keeps a stage compiled from the bytes `compiled.sources` describes (the file `name` first).
    void store(const std::string& name, gpu::ProgramStage stage, const CachedStage& compiled);

    // Marks: facts about content that are costly to learn, kept by a key made of that content
    // (a program that drew on one driver, for instance).
    bool hasMark(const std::string& key);
    void mark(const std::string& key);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::string manifestKey(const std::string& name, gpu::ProgramStage stage, const std::string& fileDigest) const;
    std::optional<std::vector<std::vector<std::string>>> readManifest(const std::filesystem::path& path) const;
    bool createFolder();
    bool write(const std::filesystem::path& path, const std::string& payload);
    void fail(const std::string& reason);
    void keepUnderLimit(std::uint64_t added);

    std::filesystem::path folder_;
    std::string identity_;
    std::ostream& warnings_;
    std::uint64_t maxBytes_;

    std::mutex mutex_;
    bool storing_ = true;               // false after a write failed
    std::optional<std::uint64_t> size_; // bytes in the folder, once counted
};

} // namespace vantorel
