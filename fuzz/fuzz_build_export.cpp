// Build export: identifiers and the headers written for the registry's entries.
// Each input line is one data name, registered with the line's own bytes as its contents. The
// export goes into a fresh folder inside a scratch folder; afterwards the folder must hold
// exactly filelist.h and one header per entry, nothing may appear beside it, and every header
// and the name table must read back as the registered bytes.

#include "assets/build_export.h"
#include "assets/data_files.h"
#include "error.h"
#include "fuzz_support.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

using namespace vantorel;
using vantorel::fuzz::check;
namespace fs = std::filesystem;

namespace {

// Caps how many input lines become entries; an empty last piece after a final newline also counts
// toward the cap.
constexpr std::size_t MaxNames = 64;

// clang-format off
const std::set<std::string_view> Reserved = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
    "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while", "bool", "true", "false", "nullptr", "class", "delete", "new", "namespace",
    "template", "this", "NUM_FILES", "FILE_NAME_TABLE", "FILE_PTR_TABLE", "FILE_SIZE_TABLE", "size_t",
    "NULL", "filelist"};
// clang-format on

bool isCIdentifier(std::string_view text) {
    // Only ASCII letters and the underscore count as letters; digits pass the loop's own test, so
    // "_9" is accepted and "9a" is refused by the first-character check.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (text.empty() || !letter(text[0])) {
        return false;
    }
    for (const char c : text) {
        if (!letter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

// Lowercases only ASCII A to Z and leaves every other byte as it is, so "Foo" and "FOO" fold to
// the same key.
std::string folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Binary mode keeps line breaks exactly as written; a file that cannot be opened reads as an empty
// string, which then fails the later comparisons.
std::string readAll(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The bytes of one header's array; checks its declaration line on the way.
std::string headerBytes(const std::string& text, const std::string& identifier, std::uint32_t size) {
    // C allows no zero-length array, so an empty entry is declared with one element: size 0 gives
    // "name[1]" and size 7 gives "name[7]".
    const std::string opening =
        "const unsigned char " + identifier + "[" + std::to_string(size == 0 ? 1 : size) + "] = {\n";
    check(text.starts_with(opening), "header declaration");
    // A line break follows every tenth number, the last one included.
    check(text.ends_with(size % 10 == 0 && size > 0 ? "};\n" : "};"), "header end");
    std::string bytes;
    int value = -1;
    // Digits build up `value`, with -1 meaning no number is pending; any separator closes a
    // pending number, so "12,3}" yields the bytes 12 and 3.
    for (std::size_t i = opening.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // Checked after every digit, so an overlong number such as 2560 fails at 256 before it
            // can grow further.
            check(value < 256, "byte value");
        } else {
            check(c == ',' || c == '\n' || c == '}' || c == ';', "header character");
            if (value >= 0) {
                bytes += static_cast<char>(value);
                value = -1;
            }
        }
    }
    // The single padding element of an empty entry must be a zero byte, and it is dropped so that
    // the result equals the empty contents.
    if (size == 0) {
        check(bytes == std::string(1, '\0'), "empty file as one zero byte");
        return {};
    }
    return bytes;
}

// The bytes of one C string literal line of the name table, its "," or "};" after it.
std::string literalBytes(std::string_view line) {
    check(line.size() >= 2 && line[0] == '"', "literal start");
    std::string bytes;
    std::size_t i = 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
        char c = line[i];
        check(c != '?' || line[i - 1] != '?', "trigraph in a literal");
        // This runs on the raw character of the line, before escape handling, so tabs, newlines
        // and bytes of 0x7F or above must all appear as escapes.
        check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F, "raw byte");
        if (c == '\\') {
            ++i;
            check(i < line.size(), "escape at the end");
            c = line[i];
            // An octal escape is always read as exactly three digits: "\012" gives 0*64 + 1*8 + 2
            // = 10.
            if (c >= '0' && c <= '7') {
                check(i + 2 < line.size(), "short octal escape");
                c = static_cast<char>((c - '0') * 64 + (line[i + 1] - '0') * 8 + (line[i + 2] - '0'));
                i += 2;
            } else {
                check(c == '"' || c == '\\' || c == '?', "escape");
            }
        }
        bytes += c;
    }
    // If the loop ran off the end of the line without meeting an unescaped quote, the literal is
    // unterminated.
    check(i < line.size(), "closing quote");
    // Either "," or "};" is accepted after any name, not just after the last one.
    const std::string_view rest = line.substr(i + 1);
    check(rest == "," || rest == "};", "literal end");
    return bytes;
}

void checkExport(const fs::path& out, const DataFiles& files, const std::vector<std::string>& identifiers) {
    std::set<std::string> expected = {"filelist.h"};
    for (const std::string& identifier : identifiers) {
        expected.insert(identifier + ".h");
    }
    std::set<std::string> found;
    // Subfolders and other non-regular entries fail at once; the names are then compared as sets,
    // so an extra or a missing header is caught.
    for (const auto& entry : fs::directory_iterator(out)) {
        check(entry.is_regular_file(), "only files in the export folder");
        found.insert(entry.path().filename().string());
    }
    check(found == expected, "export folder holds exactly the headers and filelist.h");

    // Identifiers are paired with entries by position, so this relies on exportIdentifiers
    // returning them in the order of files.entries().
    std::size_t index = 0;
    for (const auto& [name, file] : files.entries()) {
        const std::string text = readAll(out / (identifiers[index] + ".h"));
        const std::string contents(reinterpret_cast<const char*>(file->bytes), file->size);
        check(headerBytes(text, identifiers[index], file->size) == contents, "header holds the bytes");
        ++index;
    }

    const std::string list = readAll(out / "filelist.h");
    const std::string tableStart = "FILE_NAME_TABLE[NUM_FILES] = {\n";
    const std::size_t start = list.find(tableStart);
    check(start != std::string::npos, "table of names");
    // Name lines follow the table opening one per line, in entry order, and each must decode to
    // its registered name exactly.
    std::size_t lineStart = start + tableStart.size();
    for (const auto& entry : files.entries()) {
        const std::size_t lineEnd = list.find('\n', lineStart);
        check(lineEnd != std::string::npos, "name line");
        check(literalBytes(std::string_view(list).substr(lineStart, lineEnd - lineStart)) == entry.first,
              "name literal holds the registered name");
        lineStart = lineEnd + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir scratch;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    DataFiles files(scratch.path() / "data", fuzz::nullConsole());
    std::size_t start = 0;
    // Input "a\nb" registers "a" and "b", while "a\n" registers "a" and ""; empty input still
    // registers one empty name.
    for (std::size_t count = 0; start <= text.size() && count < MaxNames; ++count) {
        // When no newline is left, find returns npos, and min clamps it to the text size, so the
        // last piece runs to the end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view name = text.substr(start, end - start);
        // Each line's bytes serve both as the entry's name and as its contents.
        files.createDataFile(std::string(name), name.data(), static_cast<std::uint32_t>(name.size()));
        start = end + 1;
    }

    const std::vector<std::string> identifiers = exportIdentifiers(files);
    check(identifiers.size() == files.entries().size(), "one identifier per entry");
    std::set<std::string> seen;
    for (const std::string& identifier : identifiers) {
        check(isCIdentifier(identifier), "valid C identifier");
        check(!Reserved.contains(identifier), "reserved word");
        // Insert returns false for a key already present, so "Foo" after "foo" fails here.
        check(seen.insert(folded(identifier)).second, "identifiers unique without regard to case");
    }

    const fs::path out = scratch.path() / "out";
    // The scratch folder is static and shared across runs, so the export folder is emptied and
    // recreated to keep headers from an earlier run from counting as extras.
    fs::remove_all(out);
    fs::create_directory(out);
    try {
        exportDataFiles(out.string(), files, fuzz::nullConsole());
    } catch (const Error&) {
        // Only a name too long for the file system may stop the export.
        bool tooLong = false;
        for (const std::string& identifier : identifiers) {
            // A header name is the identifier plus ".h", so an identifier longer than 253
            // characters gives a file name over 255 bytes.
            tooLong = tooLong || identifier.size() + 2 > 255;
        }
        check(tooLong, "export failed without a cause");
        return 0;
    }
    // Every entry left in the scratch folder must be the export folder itself.
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        check(entry.path() == out, "nothing written beside the export folder");
    }
    checkExport(out, files, identifiers);
    return 0;
}
