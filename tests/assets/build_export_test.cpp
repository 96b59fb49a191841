/*
 * Tests the export that turns a DataFiles registry into C source: one header per entry holding an
 * unsigned char array, and filelist.h, which includes every header by absolute path and declares
 * NUM_FILES plus tables of names, array pointers and sizes in byte-wise key order. The fixture
 * fills the registry only through createDataFile, exports into the out/ folder of a temp directory
 * and captures the export's progress lines in its console stream. exportIdentifiers, which maps
 * entry names to distinct C identifiers, is tested alone and through the header names it produces.
 * The last tests compile the export as C99 with warnings as errors and run a program that compares
 * every name and byte.
 */
#include "assets/build_export.h"

#include "assets/data_files.h"
#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using vantorel::test::errorText;

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class BuildExport : public ::testing::Test {
protected:
    // The export refuses a directory that does not exist, so out/ is created before any test runs
    // it.
    BuildExport() { fs::create_directory(dir.path() / "out"); }

    std::string out() const { return (dir.path() / "out").string(); }

    // Both overloads hand the bytes to createDataFile: the vector for arbitrary bytes, the
    // string_view for text. The size is narrowed to 32 bits.
    void add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        files.createDataFile(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    void add(const std::string& name, std::string_view bytes) {
        files.createDataFile(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    void exportAll() { exportDataFiles(out(), files, console); }
    std::string read(const std::string& file) const { return dir.read("out/" + file); }

    // `text` with every '@' standing for the export directory.
    std::string atOut(std::string text) const {
        // Lets expected text name the export path, which differs with each temp directory.
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            text.replace(at, 1, out());
        }
        return text;
    }

    // Declared before files because members are built in declaration order, and the registry's
    // folder is taken from dir.path().
    TempDir dir;
    // Receives the registry's own "Creating file" lines, so console holds only the export's lines.
    std::ostringstream log;
    DataFiles files{dir.path() / "Data", log};
    std::ostringstream console;
};

std::vector<std::uint8_t> sequence(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// ---- per-entry headers ----

TEST_F(BuildExport, HeaderBreaksLineAfterEveryTenthNumber) {
    add("ten.bin", sequence({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    add("twelve.bin", sequence({255, 0, 100, 7, 10, 99, 128, 1, 200, 30, 11, 12}));
    add("twenty.bin", std::string(20, 'A'));
    exportAll();

    // A line break follows every tenth number. When the tenth is also the last, the break comes
    // after the closing "};". So ten and twenty bytes end with a newline, while twelve bytes end
    // right after "};".
    EXPECT_EQ(read("ten_bin.h"), "const unsigned char ten_bin[10] = {\n0,1,2,3,4,5,6,7,8,9};\n");
    EXPECT_EQ(read("twelve_bin.h"),
              "const unsigned char twelve_bin[12] = {\n255,0,100,7,10,99,128,1,200,30,\n11,12};");
    EXPECT_EQ(read("twenty_bin.h"), "const unsigned char twenty_bin[20] = {\n65,65,65,65,65,65,65,65,65,65,\n"
                                    "65,65,65,65,65,65,65,65,65,65};\n");
}

TEST_F(BuildExport, HeaderOfOneByteAndOfNoBytes) {
    add("one", sequence({200}));
    add("empty.dat", "");
    exportAll();

    // A single byte gives a one-element array with no trailing newline, since the count is not a
    // multiple of ten.
    EXPECT_EQ(read("one.h"), "const unsigned char one[1] = {\n200};");
    // A zero-length array is not C: one zero byte stands in, the size table says 0.
    EXPECT_EQ(read("empty_dat.h"), "const unsigned char empty_dat[1] = {\n0};");
    // "empty.dat" sorts before "one", so the size table reads 0 then 1.
    EXPECT_NE(read("filelist.h").find("const size_t FILE_SIZE_TABLE[NUM_FILES] = {\n0,\n1};\n"),
              std::string::npos);
}

// ---- filelist.h ----

TEST_F(BuildExport, SingleEntryListKeepsRegisteredName) {
    add("scene01.txt", "abc");
    exportAll();

    // The header and array use the identifier scene01_txt, while the name table keeps
    // "scene01.txt" as registered.
    EXPECT_EQ(read("scene01_txt.h"), "const unsigned char scene01_txt[3] = {\n97,98,99};");
    EXPECT_EQ(read("filelist.h"), atOut("#include \"@/scene01_txt.h\"\n"
                                        "\n"
                                        "#define NUM_FILES 1\n"
                                        "\n"
                                        "const char* FILE_NAME_TABLE[NUM_FILES] = {\n"
                                        "\"scene01.txt\"};\n"
                                        "\n"
                                        "const unsigned char* FILE_PTR_TABLE[NUM_FILES] = {\n"
                                        "scene01_txt};\n"
                                        "\n"
                                        "const size_t FILE_SIZE_TABLE[NUM_FILES] = {\n"
                                        "3};\n"
                                        "\n"));
}

TEST_F(BuildExport, EntriesFollowByteWiseKeyOrder) {
    add("b.txt", "bb");
    add("a.txt", "a");
    add("C.txt", "");
    exportAll();

    // 'C' is byte 0x43 and sorts before 'a' at 0x61, so the upper-case name comes first. The
    // console lines name each entry by its identifier.
    EXPECT_EQ(console.str(), atOut("Exporting data to:@\n"
                                   "Exporting file:C_txt\n"
                                   "Exporting file:a_txt\n"
                                   "Exporting file:b_txt\n"
                                   "Creating file list...\n"));
    EXPECT_EQ(read("filelist.h"), atOut("#include \"@/C_txt.h\"\n"
                                        "#include \"@/a_txt.h\"\n"
                                        "#include \"@/b_txt.h\"\n"
                                        "\n"
                                        "#define NUM_FILES 3\n"
                                        "\n"
                                        "const char* FILE_NAME_TABLE[NUM_FILES] = {\n"
                                        "\"C.txt\",\n"
                                        "\"a.txt\",\n"
                                        "\"b.txt\"};\n"
                                        "\n"
                                        "const unsigned char* FILE_PTR_TABLE[NUM_FILES] = {\n"
                                        "C_txt,\n"
                                        "a_txt,\n"
                                        "b_txt};\n"
                                        "\n"
                                        "const size_t FILE_SIZE_TABLE[NUM_FILES] = {\n"
                                        "0,\n"
                                        "1,\n"
                                        "2};\n"
                                        "\n"));
}

TEST_F(BuildExport, NamesAreWrittenAsCStringLiterals) {
    // The literal is split so the hex escape ends before the digit 1; otherwise the 1 would be
    // read as part of the escape.
    add("say \"hi\"\\?\?=\n\xc3\xa9"
        "1",
        "x");
    exportAll();
    // The quote and backslash are escaped, and the second question mark becomes \? so no trigraph
    // can form. The newline and the two high bytes become three-digit octal escapes. Because an
    // octal escape stops after three digits, the 1 that follows stays a plain character.
    EXPECT_NE(read("filelist.h").find("= {\n\"say \\\"hi\\\"\\\\?\\?=\\012\\303\\2511\"};\n"),
              std::string::npos)
        << read("filelist.h");
}

TEST_F(BuildExport, EmptyRegistryGivesListWithoutEntries) {
    exportAll();
    EXPECT_EQ(console.str(), "Exporting data to:" + out() + "\nCreating file list...\n");
    // With no entries there are no include lines, so the text starts with a blank line. Each table
    // keeps a size of one holding 0, because C has no zero-length arrays, while NUM_FILES stays 0.
    EXPECT_EQ(read("filelist.h"), "\n"
                                  "#define NUM_FILES 0\n"
                                  "\n"
                                  "const char* FILE_NAME_TABLE[1] = {\n"
                                  "0};\n"
                                  "\n"
                                  "const unsigned char* FILE_PTR_TABLE[1] = {\n"
                                  "0};\n"
                                  "\n"
                                  "const size_t FILE_SIZE_TABLE[1] = {\n"
                                  "0};\n"
                                  "\n");
}

// ---- identifiers ----

TEST(ExportIdentifiers, ReplaceEveryNonIdentifierByte) {
    // Every byte outside letters, digits and underscore becomes one underscore. So the two-byte
    // character and the dot in the fourth name give three underscores.
    EXPECT_EQ(exportIdentifiers({"scene01.txt", "x/y-z", "a b.c", "\xc3\xa9.png", "Shader_vs", "ok_1"}),
              (std::vector<std::string>{"scene01_txt", "x_y_z", "a_b_c", "___png", "Shader_vs", "ok_1"}));
}

TEST(ExportIdentifiers, LeadingDigitOrEmptyNameGetsUnderscore) {
    // An identifier may not start with a digit or be empty, so an underscore goes in front. "1"
    // thus becomes "_1", and the later literal "_1" finds that taken and gets the suffix "_2".
    EXPECT_EQ(exportIdentifiers({"", "1", "1abc", "9.txt", "_1"}),
              (std::vector<std::string>{"_", "_1", "_1abc", "_9_txt", "_1_2"}));
}

TEST(ExportIdentifiers, LaterNameGetsFirstFreeSuffix) {
    EXPECT_EQ(exportIdentifiers({"a-b", "a.b", "a_b"}), (std::vector<std::string>{"a_b", "a_b_2", "a_b_3"}));
    // A name that already reads like a suffixed one keeps it.
    EXPECT_EQ(exportIdentifiers({"a.b", "a_b", "a_b_2"}),
              (std::vector<std::string>{"a_b", "a_b_3", "a_b_2"}));
}

TEST(ExportIdentifiers, HeaderNamesDifferBeyondLetterCase) {
    // Identifiers are compared with letter case folded, since they also name header files. "a_txt"
    // collides with "A_txt", and "a_txt_2" with "a_TXT_2", leaving "_3".
    EXPECT_EQ(exportIdentifiers({"A.txt", "a.txt", "a_TXT_2"}),
              (std::vector<std::string>{"A_txt", "a_txt_3", "a_TXT_2"}));
}

TEST(ExportIdentifiers, AvoidKeywordsAndListNames) {
    // Keywords and the names used in filelist.h count as taken. "FileList" folds onto the list
    // header's name, and "filelist" then finds "_2" already used by it.
    EXPECT_EQ(exportIdentifiers({"FileList", "NUM_FILES", "class", "filelist", "int", "size_t"}),
              (std::vector<std::string>{"FileList_2", "NUM_FILES_2", "class_2", "filelist_3", "int_2",
                                        "size_t_2"}));
}

TEST(ExportIdentifiers, ManyCollidingNamesStayValidAndDistinct) {
    // Most of these characters map to '_' or fold to the same letter, so the generated names
    // collide heavily.
    const std::string alphabet = "aA._-2/";
    std::set<std::string> nameSet;
    std::uint32_t state = 12345;
    for (int n = 0; n < 5000; ++n) {
        std::string name;
        // A linear congruential step drives both the length, from 0 to 6, and each character, so
        // empty names are included.
        const std::size_t length = (state >> 16) % 7;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            name += alphabet[(state >> 16) % alphabet.size()];
        }
        state = state * 1103515245u + 12345u;
        // The set drops repeats and sorts the names, so each input name is distinct.
        nameSet.insert(name);
    }
    const std::vector<std::string> names(nameSet.begin(), nameSet.end());
    const std::vector<std::string> identifiers = exportIdentifiers(names);

    // Checks that the generator produced enough distinct names for the test to mean something.
    ASSERT_GT(names.size(), 2000u);
    ASSERT_EQ(identifiers.size(), names.size());
    const std::regex valid("[A-Za-z_][A-Za-z0-9_]*");
    std::set<std::string> folded;
    // The identifier is copied by value, so folding it to lower case leaves the returned vector
    // unchanged. Every folded identifier must be unique and must differ from the list header's
    // name.
    for (auto identifier : identifiers) {
        EXPECT_TRUE(std::regex_match(identifier, valid)) << identifier;
        std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(identifier, "filelist");
        EXPECT_TRUE(folded.insert(identifier).second) << identifier;
    }
}

TEST_F(BuildExport, CollidingNamesGetTheirOwnHeaders) {
    add("a.b", "1");
    add("a_b", "22");
    add("x/y-z", "3");
    // The registry overload takes names in key order, so "a.b" keeps the plain identifier and
    // "a_b" gets "_2".
    EXPECT_EQ(exportIdentifiers(files), (std::vector<std::string>{"a_b", "a_b_2", "x_y_z"}));
    exportAll();

    // The bytes '1', '2' and '3' are written as 49, 50 and 51.
    EXPECT_EQ(read("a_b.h"), "const unsigned char a_b[1] = {\n49};");
    EXPECT_EQ(read("a_b_2.h"), "const unsigned char a_b_2[2] = {\n50,50};");
    EXPECT_EQ(read("x_y_z.h"), "const unsigned char x_y_z[1] = {\n51};");
    const std::string list = read("filelist.h");
    EXPECT_NE(list.find("{\n\"a.b\",\n\"a_b\",\n\"x/y-z\"};\n"), std::string::npos);
    EXPECT_NE(list.find("{\na_b,\na_b_2,\nx_y_z};\n"), std::string::npos);
}

TEST_F(BuildExport, NamesThatLeadOutsideStillWriteOnlyIntoTheExportDirectory) {
    add("../up.txt", "1");
    add("/abs/x.txt", "2");
    add("sub/../../y", "3");
    add("..", "4");
    add("", "5");
    exportAll();

    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(out())) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        written.insert(entry.path().filename().string());
    }
    // Slashes and dots become underscores, so no name reaches a parent or absolute path.
    // "sub/../../y" gives seven underscores between sub and y, ".." gives "__" and the empty name
    // gives "_".
    EXPECT_EQ(written, (std::set<std::string>{"___up_txt.h", "_abs_x_txt.h", "sub_______y.h", "__.h", "_.h",
                                              "filelist.h"}));
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        beside.insert(entry.path().filename().string());
    }
    // Nothing was written beside out/, and the entries made with createDataFile did not create the
    // registry's Data folder.
    EXPECT_EQ(beside, std::set<std::string>{"out"});
}

// ---- failures ----

TEST_F(BuildExport, PathMustBeAnExistingDirectory) {
    add("a.txt", "a");
    const std::string missing = (dir.path() / "missing").string();
    // The announcing line is printed before the check fails, and the missing directory is not
    // created.
    EXPECT_EQ(errorText([&] { exportDataFiles(missing, files, console); }),
              "Path does not exist: " + missing);
    EXPECT_EQ(console.str(), "Exporting data to:" + missing + "\n");
    EXPECT_FALSE(fs::exists(missing));

    const std::string file = dir.write("plain", "x").string();
    // A regular file at the path is refused with the same message.
    EXPECT_EQ(errorText([&] { exportDataFiles(file, files, console); }), "Path does not exist: " + file);
}

TEST_F(BuildExport, UnwritableFileStopsExport) {
    add("a.txt", "a");
    add("b.txt", "b");
    // A directory with the header's name makes writing that header fail.
    fs::create_directory(dir.path() / "out" / "b_txt.h");
    EXPECT_EQ(errorText([&] { exportAll(); }), "Cannot write " + out() + "/b_txt.h");
    // a_txt.h comes first in key order and stays written. The failure stops the export before
    // filelist.h.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / "a_txt.h"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "filelist.h"));

    fs::remove(dir.path() / "out" / "b_txt.h");
    // With every entry header writable again, only the list header fails.
    fs::create_directory(dir.path() / "out" / "filelist.h");
    EXPECT_EQ(errorText([&] { exportAll(); }), "Cannot write " + out() + "/filelist.h");
}

// ---- the export compiled as C ----

std::string hexBytes(const std::string& bytes, bool terminate) {
    // Each byte is written as "0x..,": five characters plus the terminating null fit the buffer.
    std::string text;
    char number[8];
    for (const char c : bytes) {
        std::snprintf(number, sizeof number, "0x%02x,", static_cast<unsigned char>(c));
        text += number;
    }
    // terminate appends a 0 as the string's terminator. Empty data also gets one 0, so the C array
    // is never zero-length.
    return text + (terminate || bytes.empty() ? "0" : "");
}

// Compiles `program` (C99, warnings as errors; the export includes its headers by absolute path),
// runs it and returns its exit status; -1 when it does not compile.
int compileAndRun(const TempDir& dir, const std::string& program) {
    dir.write("main.c", program);
    const std::string base = dir.path().string();
    // Paths are wrapped in single quotes for the shell, and the compiler's output is kept in
    // cc.log to show on failure.
    const std::string compile = std::string("'") + VANTOREL_C_COMPILER +
                                "' -std=c99 -pedantic-errors -Wall -Wextra -Werror -o '" + base +
                                "/check' '" + base + "/main.c' > '" + base + "/cc.log' 2>&1";
    if (std::system(compile.c_str()) != 0) {
        ADD_FAILURE() << dir.read("cc.log");
        return -1;
    }
    const int status = std::system(("'" + base + "/check'").c_str());
    // A run ended by a signal has no exit code and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BuildExport, ExportCompilesAndHoldsEveryByte) {
    // The inputs cover an empty file, a high byte, control bytes including zero, names that
    // collide after replacement, a name with a quote, a backslash and a question-mark pair, a
    // keyword and a mixed-case name. The "7" sits in its own literal so the hex escape ends before
    // it.
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"scene01.txt", "camera 1\n"},
        {"empty.dat", ""},
        {"a.b", std::string(1, '\xc8')},
        {"a_b", std::string("\0\1\2\3\4\5\6\7\x08\x09\x0a\x0b", 12)},
        {"x/y-z", "ten bytes!"},
        {"1st quote\" back\\slash ?\?= \xc3\xa9"
         "7",
         "q"},
        {"int", "kw"},
        {"Shader_vs", "spirv"},
    };
    std::string large;
    std::uint32_t state = 7;
    for (int i = 0; i < 100000; ++i) {
        // A second linear congruential generator fills 100000 bytes, taking the top byte of each
        // state.
        state = state * 1664525u + 1013904223u;
        large += static_cast<char>(state >> 24);
    }
    inputs.emplace_back("music.mp3", large);
    for (const auto& [name, bytes] : inputs) {
        add(name, bytes);
    }
    exportAll();

    std::string program = "#include <stddef.h>\n#include <string.h>\n#include \"out/filelist.h\"\n";
    std::string table;
    std::size_t index = 0;
    // entries() iterates in the same key order as the export's tables, so EXPECTED[i] lines up
    // with FILE_NAME_TABLE[i].
    for (const auto& [name, file] : files.entries()) {
        const auto input =
            std::find_if(inputs.begin(), inputs.end(), [&](auto& in) { return in.first == name; });
        const std::string bytes = input->second;
        const std::string id = std::to_string(index++);
        // Names are stored with a terminating 0 and checked with strlen and memcmp, so they must
        // hold no zero byte.
        program += "static const unsigned char name" + id + "[] = {" + hexBytes(name, true) + "};\n";
        program += "static const unsigned char data" + id + "[] = {" + hexBytes(bytes, false) + "};\n";
        table += "{name" + id + ", " + std::to_string(name.size()) + ", data" + id + ", " +
                 std::to_string(bytes.size()) + "},\n";
    }
    // Each failed check returns its own code, 1 to 4, so the exit status tells which table
    // disagreed. An empty entry skips memcmp, because its array holds only the placeholder byte.
    program +=
        "struct expected { const unsigned char* name; size_t nameLength; const unsigned char* bytes;"
        " size_t size; };\n"
        "static const struct expected EXPECTED[] = {\n" +
        table +
        "};\n"
        "int main(void) {\n"
        "    size_t i;\n"
        "    if (NUM_FILES != " +
        std::to_string(inputs.size()) +
        ") return 1;\n"
        "    for (i = 0; i < NUM_FILES; ++i) {\n"
        "        if (strlen(FILE_NAME_TABLE[i]) != EXPECTED[i].nameLength) return 2;\n"
        "        if (memcmp(FILE_NAME_TABLE[i], EXPECTED[i].name, EXPECTED[i].nameLength)) return 2;\n"
        "        if (FILE_SIZE_TABLE[i] != EXPECTED[i].size) return 3;\n"
        "        if (EXPECTED[i].size && memcmp(FILE_PTR_TABLE[i], EXPECTED[i].bytes, EXPECTED[i].size))"
        " return 4;\n"
        "    }\n"
        "    return 0;\n"
        "}\n";
    EXPECT_EQ(compileAndRun(dir, program), 0);
}

TEST_F(BuildExport, EmptyExportCompiles) {
    exportAll();
    // The placeholder zero in each table is checked along with NUM_FILES.
    EXPECT_EQ(compileAndRun(dir,
                            "#include <stddef.h>\n#include \"out/filelist.h\"\n"
                            "int main(void) {\n"
                            "    return NUM_FILES == 0 && FILE_NAME_TABLE[0] == 0 && FILE_PTR_TABLE[0] == 0"
                            " && FILE_SIZE_TABLE[0] == 0 ? 0 : 1;\n"
                            "}\n"),
              0);
}

TEST(ExportIdentifiers, LongNamesAreCutToAPrefixAndAHash) {
    const std::string prefix(300, 'a');
    // The first two names share their first 300 characters. The 200-character name is kept whole,
    // while the 201-character one is cut.
    const std::vector<std::string> names{prefix + "1.png", prefix + "2.png", std::string(200, 'b'),
                                         std::string(201, 'c'), prefix + "1.png"};
    const std::vector<std::string> identifiers = exportIdentifiers(names);
    // Up to the limit a name keeps its identifier; above it, the first 183 characters stay.
    EXPECT_EQ(identifiers[2], std::string(200, 'b'));
    for (const std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(identifiers[i].size(), MaxExportIdentifierLength) << i;
        // A cut identifier is the first 183 characters, an underscore, then lower-case hex digits
        // filling it up to MaxExportIdentifierLength.
        EXPECT_EQ(identifiers[i].substr(0, 184), names[i].substr(0, 183) + "_") << i;
        EXPECT_EQ(identifiers[i].find_first_not_of("0123456789abcdef", 184), std::string::npos)
            << identifiers[i];
    }
    // The hash part tells apart names whose first 183 characters match.
    EXPECT_NE(identifiers[0], identifiers[1]);
    // The same name gives the same identifier in every export; a repeat is told apart as usual.
    EXPECT_EQ(exportIdentifiers({names[0]})[0], identifiers[0]);
    // The repeat gets "_2" appended after the cut identifier.
    EXPECT_EQ(identifiers[4], identifiers[0] + "_2");
}

} // namespace
} // namespace vantorel
