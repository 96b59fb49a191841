/*
 * Writes each data file as a C header that holds its bytes in an unsigned char array, plus
 * filelist.h. filelist.h includes every header and lists the count, names, array pointers and
 * sizes in the order of DataFiles::entries(). Array names come from the file names: characters
 * outside letters, digits and underscore become underscores, and overlong names are shortened with
 * a hash. IdentifierPool keeps the names unique regardless of case and clear of reserved words.
 * The writing loop matches identifiers to entries by index, so both must walk the entries in the
 * same order.
 */
#include "assets/build_export.h"

#include "assets/data_files.h"
#include "error.h"
#include "platform/file_replacement.h"
#include "printable_text.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantorel {

namespace {

// Words an array name must not be: C and C++ keywords, and what filelist.h itself defines or uses.
constexpr std::string_view ReservedIdentifiers[] = {
    // C
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern",
    "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile",
    "while", "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal32", "_Decimal64",
    "_Decimal128", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
    "alignof", "bool", "constexpr", "false", "nullptr", "static_assert", "thread_local", "true", "typeof",
    "typeof_unqual",
    // C++
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class", "compl",
    "concept", "consteval", "constinit", "const_cast", "co_await", "co_return", "co_yield", "decltype",
    "delete", "dynamic_cast", "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "operator", "or", "or_eq", "private", "protected", "public", "reinterpret_cast",
    "requires", "static_cast", "template", "this", "throw", "try", "typeid", "typename", "using", "virtual",
    "wchar_t", "xor", "xor_eq",
    // filelist.h
    "NUM_FILES", "FILE_NAME_TABLE", "FILE_PTR_TABLE", "FILE_SIZE_TABLE", "size_t", "NULL"};

// Identifiers are compared without case, so that no two headers collide on a case-insensitive disk.
std::string foldCase(std::string_view identifier) {
    // Folds ASCII letters only; every other byte is kept as it is.
    std::string folded(identifier);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

bool isIdentifierChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// FNV-1a: a stable 64-bit digest of the name, the same on every machine.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        // Each byte is mixed in before the multiply, so the result depends only on the bytes of
        // the name and their order.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

std::string baseIdentifier(const std::string& name) {
    std::string identifier;
    identifier.reserve(name.size() + 1);
    // An empty name or one with a leading digit gets a "_" prefix: "1.png" becomes "_1_png" and ""
    // becomes "_".
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        identifier += '_';
    }
    for (const char c : name) {
        identifier += isIdentifierChar(static_cast<unsigned char>(c)) ? c : '_';
    }
    // When too long, the start is kept, followed by "_" and the 16 hex digits of the hash, ending
    // exactly at MaxExportIdentifierLength. Names that share a long prefix still differ by their
    // hash.
    if (identifier.size() > MaxExportIdentifierLength) {
        static constexpr char Hex[] = "0123456789abcdef";
        std::string digest(16, '0');
        std::uint64_t hash = nameHash(name);
        // Fills from the last digit four bits at a time, so the most significant digit ends up
        // first.
        for (auto digit = digest.rbegin(); digit != digest.rend(); ++digit, hash >>= 4) {
            *digit = Hex[hash & 15];
        }
        identifier.resize(MaxExportIdentifierLength - digest.size() - 1);
        identifier += '_';
        identifier += digest;
    }
    return identifier;
}

class IdentifierPool {
public:
    // Stored already folded, so no header named like the list, in any case, can replace
    // filelist.h.
    IdentifierPool() { taken_.insert("filelist"); } // filelist.h is the list itself

    // Takes `identifier` when it is free; false otherwise.
    bool claim(const std::string& identifier) {
        // Reserved words are matched with their exact case; only the taken set is folded.
        for (const auto reserved : ReservedIdentifiers) {
            if (identifier == reserved) {
                return false;
            }
        }
        // insert returns false when the folded form is already present, so "Logo" fails after
        // "logo".
        return taken_.insert(foldCase(identifier)).second;
    }

    // Takes the first free base + "_2", "_3", ...
    std::string claimSuffixed(const std::string& base) {
        // One counter per folded base, starting at 2. It stays past the last suffix handed out, so
        // the next collision on the same base starts there instead of at 2.
        std::size_t& next = nextSuffix_.try_emplace(foldCase(base), 2).first->second;
        for (;; ++next) {
            std::string candidate = base + "_" + std::to_string(next);
            if (claim(candidate)) {
                ++next;
                return candidate;
            }
        }
    }

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, std::size_t> nextSuffix_;
};

// A C string literal holding exactly the bytes of `text`.
std::string cStringLiteral(std::string_view text) {
    static constexpr char Octal[] = "01234567";
    std::string literal = "\"";
    char previous = '\0';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (c == '?' && previous == '?') {
            literal += "\\?"; // no "??x" trigraph
        } else if (byte >= 0x20 && byte < 0x7F) {
            literal += c;
        } else {
            // Always three octal digits, so a digit that follows cannot join the escape: byte 10
            // followed by "1" gives "\0121".
            literal += '\\';
            literal += Octal[byte >> 6];
            literal += Octal[(byte >> 3) & 7];
            literal += Octal[byte & 7];
        }
        previous = c;
    }
    literal += '"';
    return literal;
}

struct DecimalByte {
    char digits[3];
    std::uint8_t length;
};

// Built at compile time so headerText writes digits by lookup: 7 gives "7", 42 gives "42", 200
// gives "200".
constexpr std::array<DecimalByte, 256> makeDecimalBytes() {
    std::array<DecimalByte, 256> table{};
    for (int value = 0; value < 256; ++value) {
        DecimalByte& entry = table[static_cast<std::size_t>(value)];
        if (value >= 100) {
            entry = {{char('0' + value / 100), char('0' + value / 10 % 10), char('0' + value % 10)}, 3};
        } else if (value >= 10) {
            entry = {{char('0' + value / 10), char('0' + value % 10), 0}, 2};
        } else {
            entry = {{char('0' + value), 0, 0}, 1};
        }
    }
    return table;
}

constexpr std::array<DecimalByte, 256> DecimalBytes = makeDecimalBytes();

std::string headerText(const std::string& identifier, const DataFile& file) {
    const std::uint32_t size = file.size;
    // A file of size 0 still gets a one-element array holding 0, while FILE_SIZE_TABLE records its
    // size as 0.
    std::string text =
        "const unsigned char " + identifier + "[" + std::to_string(size == 0 ? 1 : size) + "] = {\n";
    if (size == 0) {
        text += "0};";
        return text;
    }
    const std::size_t start = text.size();
    // At most three digits and a separator per byte, a line end per ten, and the closing "}".
    text.resize(start + std::size_t{size} * 4 + size / 10 + 1);
    char* out = text.data() + start;
    for (std::uint32_t i = 0; i < size; ++i) {
        const DecimalByte& number = DecimalBytes[file.bytes[i]];
        for (std::uint8_t d = 0; d < number.length; ++d) {
            *out++ = number.digits[d];
        }
        if (i + 1 == size) {
            *out++ = '}';
            *out++ = ';';
        } else {
            *out++ = ',';
        }
        // A line break follows every tenth byte, after its separator.
        if ((i + 1) % 10 == 0) {
            *out++ = '\n';
        }
    }
    // For the bytes {7, 200}, 9 characters are reserved and "7,200};" is written; the resize trims
    // the text to those 7.
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

// A link standing at `path` is replaced, never written through.
void writeFile(const std::string& path, const std::string& text) {
    platform::replaceFile(path, platform::bytesOf(text));
}

} // namespace

std::vector<std::string> exportIdentifiers(const std::vector<std::string>& names) {
    std::vector<std::string> identifiers;
    identifiers.reserve(names.size());
    for (const auto& name : names) {
        identifiers.push_back(baseIdentifier(name));
    }
    // Every first holder keeps its identifier before any suffix is handed out, so a name that
    // already reads "a_b_2" keeps it even when "a.b" and "a_b" come before it.
    IdentifierPool pool;
    std::vector<bool> claimed(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        claimed[i] = pool.claim(identifiers[i]);
    }
    // Names "a.b", "a_b" and "a_b_2" give the bases "a_b", "a_b" and "a_b_2". The first pass
    // claims the first and third, and this pass turns the middle one into "a_b_3" because "a_b_2"
    // is already taken.
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (!claimed[i]) {
            identifiers[i] = pool.claimSuffixed(identifiers[i]);
        }
    }
    return identifiers;
}

std::vector<std::string> exportIdentifiers(const DataFiles& files) {
    std::vector<std::string> names;
    names.reserve(files.entries().size());
    for (const auto& entry : files.entries()) {
        names.push_back(entry.first);
    }
    return exportIdentifiers(names);
}

void requireExportFolder(const std::string& path) {
    std::error_code error;
    // The error_code form turns a missing path, a path to a file, and an unreadable status into
    // the same Error rather than a filesystem exception.
    if (!std::filesystem::is_directory(path, error)) {
        throw Error("Path does not exist: " + path);
    }
}

void exportDataFiles(const std::string& path, const DataFiles& files, std::ostream& console) {
    console << "Exporting data to:" << printable(path) << std::endl;
    requireExportFolder(path);

    const std::size_t count = files.entries().size();
    const std::vector<std::string> identifiers = exportIdentifiers(files);

    std::string includes;
    std::string names = "#define NUM_FILES " + std::to_string(count) + "\n\n";
    std::string pointers;
    std::string sizes;
    if (count == 0) {
        // ISO C has no zero-length arrays: one null entry that no index below NUM_FILES reaches.
        names += "const char* FILE_NAME_TABLE[1] = {\n0};\n";
        pointers = "const unsigned char* FILE_PTR_TABLE[1] = {\n0};\n";
        sizes = "const size_t FILE_SIZE_TABLE[1] = {\n0};\n";
    } else {
        names += "const char* FILE_NAME_TABLE[NUM_FILES] = {\n";
        pointers = "const unsigned char* FILE_PTR_TABLE[NUM_FILES] = {\n";
        sizes = "const size_t FILE_SIZE_TABLE[NUM_FILES] = {\n";
    }

    std::size_t index = 0;
    for (const auto& [name, file] : files.entries()) {
        const std::string& identifier = identifiers[index];
        console << "Exporting file:" << identifier << std::endl;

        // The #include line carries the header's path exactly as it is written here, with `path`
        // as given.
        const std::string headerPath = path + "/" + identifier + ".h";
        includes += "#include \"" + headerPath + "\"\n";
        writeFile(headerPath, headerText(identifier, *file));

        // The last entry closes each table with "};"; every other entry ends with a comma.
        const char* end = ++index == count ? "};\n" : ",\n";
        names += cStringLiteral(name) + end;
        pointers += identifier + end;
        sizes += std::to_string(file->size) + end;
    }

    console << "Creating file list..." << std::endl;
    // The list is written last, after every header it includes.
    writeFile(path + "/filelist.h", includes + "\n" + names + "\n" + pointers + "\n" + sizes + "\n");
}

} // namespace vantorel
