#pragma once

#include <shaderc/shaderc.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// Source names given to the compiler, and so shown in its messages, are "Data/" + the name
// relative to the data directory, whatever that directory is.
inline const std::string SourcePrefix = "Data/";
inline constexpr std::size_t MaxIncludeDepth = 32;
// Includes one compile may resolve, at every depth together: a few files that each include the
// next twice would otherwise make millions.
inline constexpr std::size_t MaxIncludesPerCompile = 1024;

// The bytes of a regular file; nothing when it is not one or cannot be read.
std::optional<std::string> readSourceText(const std::filesystem::path& path);

// One answer to an #include; owns the strings shaderc reads until it releases the result.
struct IncludeAnswer {
    shaderc_include_result result{};
    std::string sourceName; // empty for a refused include
    std::string content;    // the text, or the reason for a refusal
};

// A file one compile read: its data name and the SHA-256 of the bytes it read, empty when it
// could not be read.
struct SourceDigest {
    std::string name;
    std::string sha256;
    bool operator==(const SourceDigest&) const = default;
};

// What the resolver knows of one compile.
struct IncludeContext {
    std::filesystem::path dataDirectory;
    std::size_t resolved = 0; // includes answered so far, refused ones too
    std::vector<std::string>* sources = nullptr; // receives each file an include names in the folder
    std::vector<SourceDigest>* digests = nullptr; // receives each of them with what was read
};

// Adds the data name `name` to `sources` (when there is a list) unless it is there already.
void noteSource(std::vector<std::string>* sources, const std::string& name);

// Adds `name` with the digest of `text` (none: it could not be read) to `digests` (when there is
// a list) unless the name is there already.
void noteDigest(std::vector<SourceDigest>* digests, const std::string& name, const std::optional<std::string>& text);

// Resolves `requested` relative to the folder of `requesting` (a source name); both quoted and
// angle-bracket includes resolve this way, and the result must stay in the data directory.
// A refusal leaves the source name empty and gives the reason as the content.
void resolveInclude(IncludeContext& context, const std::string& requested, const std::string& requesting,
                    std::size_t depth, IncludeAnswer& answer);

} // namespace vantorel
