// Shader include resolver: resolveInclude on a data folder that the input builds.
// Each input line is one step:
//   "F NAME=TEXT"    writes Data/NAME (folders made on the way; names leaving Data/ are skipped)
//   "L NAME=TARGET"  makes Data/NAME a symbolic link to TARGET, which may point anywhere
//   "C COUNT"        sets the number of includes the compile has resolved so far
//   "I FROM|NAME|DEPTH"  resolves #include "NAME" in the source named FROM at DEPTH
// Beside Data/ lies outside.hlsl. An answer must name a regular file inside Data/ (also after
// following links) and hold its bytes; a refusal names no file and says why; includes past the
// depth or count limits, or from a source that is not under "Data/", are refused.

#include "fuzz_support.h"
#include "shaders/development/include_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

using namespace vantorel;
using vantorel::fuzz::check;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MaxSteps = 64;

std::string readAll(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A name the harness may create under Data/: relative and never climbing out.
bool staysBelow(const fs::path& name) {
    if (name.empty() || name.is_absolute() || name.has_root_name()) {
        return false;
    }
    const fs::path normal = name.lexically_normal();
    return !normal.empty() && normal != "." && *normal.begin() != "..";
}

// Whether `path`, links followed, lies inside `root` (both canonical).
bool inside(const fs::path& root, const fs::path& path) {
    auto part = path.begin();
    for (const fs::path& rootPart : root) {
        if (part == path.end() || *part != rootPart) {
            return false;
        }
        ++part;
    }
    return true;
}

void writeFile(const fs::path& data, const std::string& step) {
    const std::size_t equals = step.find('=');
    const fs::path name = step.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (!staysBelow(name)) {
        return;
    }
    std::error_code ignored;
    fs::create_directories((data / name).parent_path(), ignored);
    if (step[0] == 'F') {
        std::ofstream(data / name, std::ios::binary)
            << (equals == std::string::npos ? std::string() : step.substr(equals + 1));
    } else {
        fs::create_symlink(equals == std::string::npos ? std::string() : step.substr(equals + 1), data / name,
                           ignored);
    }
}

void checkResolve(const fs::path& data, const std::string& step, IncludeContext& context) {
    std::istringstream fields(step.substr(2));
    std::string requesting;
    std::string requested;
    std::string depthText;
    std::getline(fields, requesting, '|');
    std::getline(fields, requested, '|');
    std::getline(fields, depthText);
    // shaderc hands over C strings.
    requesting = requesting.c_str();
    requested = requested.c_str();
    const std::size_t depth = depthText.empty() ? 1 : std::strtoul(depthText.c_str(), nullptr, 10);
    const std::size_t before = context.resolved;

    IncludeAnswer answer;
    resolveInclude(context, requested, requesting, depth, answer);
    check(context.resolved == before + 1, "every include is counted");
    if (answer.sourceName.empty()) {
        check(answer.content.starts_with("cannot include \"" + requested + "\": "),
              "refusal gives the reason");
        return;
    }
    check(before < MaxIncludesPerCompile, "include past the count limit");
    check(depth <= MaxIncludeDepth, "include past the depth limit");
    check(requesting.starts_with(SourcePrefix), "include from an unknown source");
    check(answer.sourceName.starts_with(SourcePrefix), "answer named outside Data/");
    const fs::path relative(answer.sourceName.substr(SourcePrefix.size()));
    check(staysBelow(relative) && relative == relative.lexically_normal(), "answer name is plain");
    const fs::path file = data / relative;
    check(fs::is_regular_file(file), "answer is a regular file");
    check(inside(fs::canonical(data), fs::canonical(file)), "answer lies outside Data/");
    check(answer.content == readAll(file), "answer holds the file's bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const fuzz::ScratchDir scratch;
    const fs::path data = scratch.path() / "Data";
    std::error_code ignored;
    fs::remove_all(data, ignored);
    fs::create_directory(data);
    static const bool outside = [&] {
        std::ofstream(scratch.path() / "outside.hlsl") << "float4 outside;";
        return true;
    }();
    (void)outside;

    IncludeContext context{data};
    std::istringstream lines(std::string(reinterpret_cast<const char*>(bytes), size));
    std::string step;
    for (std::size_t steps = 0; steps < MaxSteps && std::getline(lines, step); ++steps) {
        if (step.size() < 2 || step[1] != ' ') {
            continue;
        }
        if (step[0] == 'F' || step[0] == 'L') {
            writeFile(data, step);
        } else if (step[0] == 'C') {
            context.resolved =
                std::min<std::size_t>(std::strtoul(step.c_str() + 2, nullptr, 10), 2 * MaxIncludesPerCompile);
        } else if (step[0] == 'I') {
            checkResolve(data, step, context);
        }
    }
    return 0;
}
