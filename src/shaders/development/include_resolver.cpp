/*
 * Answers shader #include requests by mapping them to files under the data directory, and records
 * every file it tries so a caller can later tell whether a compile's inputs changed.
 * resolveInclude checks, in turn, the per-compile count, the nesting depth, the including file's
 * name and the requested path. It then notes the file's name and digest before checking that the
 * read worked, so a missing file is recorded too. The note helpers keep only the first entry for
 * each name.
 */
#include "shaders/development/include_resolver.h"

#include "assets/data_paths.h"
#include "shaders/development/sha256.h"

#include <algorithm>

#include <fstream>
#include <sstream>
#include <system_error>

namespace vantorel {
namespace fs = std::filesystem;

std::optional<std::string> readSourceText(const fs::path& path) {
    std::error_code error;
    // The error_code overload keeps a failed status check from throwing; any failure counts as not
    // a regular file.
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    // bad() catches a read error partway through; an empty file still yields an empty string
    // rather than nothing.
    if (stream.bad()) {
        return std::nullopt;
    }
    return std::move(text).str();
}

void noteSource(std::vector<std::string>* sources, const std::string& name) {
    if (sources && std::find(sources->begin(), sources->end(), name) == sources->end()) {
        sources->push_back(name);
    }
}

void noteDigest(std::vector<SourceDigest>* digests, const std::string& name, const std::optional<std::string>& text) {
    if (!digests || std::any_of(digests->begin(), digests->end(),
                                [&name](const SourceDigest& digest) { return digest.name == name; })) {
        return;
    }
    // An unreadable file is recorded with an empty digest, so creating it later changes what is
    // recorded.
    digests->push_back({name, text ? sha256Of(*text) : std::string()});
}

void resolveInclude(IncludeContext& context, const std::string& requested, const std::string& requesting,
                    std::size_t depth, IncludeAnswer& answer) {
    const auto refuse = [&answer, &requested](const std::string& reason) {
        answer.content = "cannot include \"" + requested + "\": " + reason;
    };
    // The counter rises before any other check, so refused includes also count toward the limit.
    if (++context.resolved > MaxIncludesPerCompile) {
        return refuse("more than " + std::to_string(MaxIncludesPerCompile) + " includes in one compile");
    }
    if (depth > MaxIncludeDepth) {
        return refuse("includes nested more than " + std::to_string(MaxIncludeDepth) + " deep");
    }
    if (!requesting.starts_with(SourcePrefix)) {
        return refuse("unknown including file " + requesting);
    }
    const fs::path requestedPath(requested);
    if (!isPlainRelative(requestedPath)) {
        return refuse("only paths relative to the including file are allowed");
    }
    // Drops the prefix to get the including file's folder inside the data directory; for example,
    // Data/fx/water.hlsl asking for common.hlsl gives fx/common.hlsl.
    const fs::path folder = fs::path(requesting.substr(SourcePrefix.size())).parent_path();
    const fs::path relative = (folder / requestedPath).lexically_normal();
    // A normalized path that still begins with .. climbs above the data root; staysInside checks
    // the rest against the directory itself.
    if (relative.empty() || *relative.begin() == ".." || !staysInside(context.dataDirectory, relative)) {
        return refuse("the file lies outside the data directory");
    }
    // Also when it cannot be opened: creating it is a change that matters.
    noteSource(context.sources, relative.generic_string());
    std::optional<std::string> text = readSourceText(context.dataDirectory / relative);
    noteDigest(context.digests, relative.generic_string(), text);
    if (!text) {
        return refuse("cannot open " + SourcePrefix + relative.generic_string());
    }
    answer.sourceName = SourcePrefix + relative.generic_string();
    answer.content = std::move(*text);
}

} // namespace vantorel
