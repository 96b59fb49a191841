#include "decl/declarations.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantorel::test::errorText;

namespace vantorel {
namespace {

// Any parse error propagates out of this helper and fails the test.
DeclarationTree parse(std::string_view text, const std::string& name = "scene01.txt") {
    DeclarationTree tree;
    parseDeclarations(test::makeDataFile(name, text), tree);
    return tree;
}

// The error text of parsing `text`, or "" when it parses.
std::string parseError(std::string_view text, DeclarationTree& tree,
                       const std::string& name = "scene01.txt") {
    // A parse that does not throw gives the text "no error", which this helper turns into "".
    const std::string error = errorText([&] { parseDeclarations(test::makeDataFile(name, text), tree); });
    return error == "no error" ? "" : error;
}

// This overload parses into a tree that is thrown away, for tests that only check the message.
std::string parseError(std::string_view text) {
    DeclarationTree tree;
    return parseError(text, tree);
}

TEST(DeclarationParser, ReadsDeclarationsAndAttributesInOrder) {
    // Line breaks and spacing are free, either quote style may be used, and attribute names may
    // hold dots and digits.
    const auto tree = parse("Scene {\n"
                            "    name = \"intro\"  music = \"track.mp3\"\n"
                            "    clearcolor = \"0 0 0 1\"\n"
                            "}\n"
                            "Segment { name = \"a\" length = 64 fadein = -4 }\n"
                            "Camera{a.b2=1.50 c='x'}");
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, "Scene");
    ASSERT_EQ(tree[0].attributes.size(), 3u);
    EXPECT_EQ(tree[0].attributes[2].name, "clearcolor");
    EXPECT_EQ(tree[0].attributes[2].value, "0 0 0 1");
    EXPECT_EQ(tree[1].name, "Segment");
    ASSERT_EQ(tree[1].attributes.size(), 3u);
    EXPECT_EQ(tree[1].attributes[1].value, "64");
    EXPECT_EQ(tree[1].attributes[2].value, "-4");
    ASSERT_EQ(tree[2].attributes.size(), 2u);
    EXPECT_EQ(tree[2].attributes[0].name, "a.b2");
    EXPECT_EQ(tree[2].attributes[0].value, "1.50");
    EXPECT_EQ(tree[2].attributes[1].value, "x");
}

TEST(DeclarationParser, KeepsValuesAsWritten) {
    const auto tree =
        parse("M { a = 1e-3 b = 1.2.3 c = \" x\\\\y \" d = '' e = \"a\\\"b\" f = 5 g = \"5\" }");
    ASSERT_EQ(tree.size(), 1u);
    const std::vector<std::string> expected = {"1e-3", "1.2.3", " x\\\\y ", "", "a\\\"b", "5", "5"};
    ASSERT_EQ(tree[0].attributes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tree[0].attributes[i].value, expected[i]) << "attribute " << i;
    }
}

TEST(DeclarationParser, AcceptsEmptyInputAndEmptyDeclarations) {
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("// only\n# comments\n/* here */ </ and here />").empty());
    const auto tree = parse("Scene { } Empty{}");
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_TRUE(tree[0].attributes.empty());
    EXPECT_EQ(tree[1].name, "Empty");

    // A default DataFile with no bytes parses to nothing and raises no error.
    DataFile withoutBytes;
    DeclarationTree untouched;
    parseDeclarations(withoutBytes, untouched);
    EXPECT_TRUE(untouched.empty());
}

TEST(DeclarationParser, AppendsToAnExistingTree) {
    DeclarationTree tree;
    parseDeclarations(test::makeDataFile("a.txt", "A { }"), tree);
    parseDeclarations(test::makeDataFile("b.txt", "B { }"), tree);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].name, "A");
    EXPECT_EQ(tree[1].name, "B");
}

TEST(DeclarationParser, ReportsEachSyntaxError) {
    // Each case lists the first message the parser gives. A bare = must stand alone, so "==", "+="
    // and "=//" are all refused. Commas, semicolons and numeric attribute names are refused too.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"{ }", "Declaration name expected"},
        {"Scene { } 5", "Declaration name expected"},
        {"\"Scene\" { }", "Declaration name expected"},
        {"Scene", "{ expected"},
        {"Scene ( }", "{ expected"},
        {"Scene Segment { }", "{ expected"},
        {"Scene {", "Attribute expected"},
        {"Scene { a }", "= expected"},
        {"Scene { a", "= expected"},
        {"Scene { a == 1 }", "= expected"},
        {"Scene { a += 1 }", "= expected"},
        {"Scene { a =//x\n 1 }", "= expected"},
        {"Scene { a = }", "string or number expected"},
        {"Scene { a =", "string or number expected"},
        {"Scene { a = b }", "string or number expected"},
        {"Scene { a = true }", "string or number expected"},
        {"Scene { a = { }", "string or number expected"},
        {"Scene { a = 1", "} expected"},
        {"Scene { a = \"unterminated }", "} expected"},
        {"Scene { a = '", "} expected"},
        {"Scene { a = \"x\", b = 1 }", "Attribute name expected"},
        {"Scene { a = 1; }", "Attribute name expected"},
        {"Scene { 5 = 1 }", "Attribute name expected"},
        {"Scene { a = 1 $ }", "Attribute name expected"},
    };
    for (const auto& [input, message] : cases) {
        EXPECT_EQ(parseError(input), std::string("Error in scene01.txt : ") + message) << "input: " << input;
    }
}

TEST(DeclarationParser, RefusesAZeroByteInAQuotedValue) {
    // Values are read as C strings: "flat.hlsl" would be loaded in place of the name written.
    EXPECT_EQ(parseError(std::string("Mesh { shader = \"flat.hlsl\0 more\" }", 35)),
              "Error in scene01.txt : the value of shader holds a zero byte");
    EXPECT_EQ(parseError(std::string("Mesh { a = 1 b = '\0' }", 22)),
              "Error in scene01.txt : the value of b holds a zero byte");
    // Outside a value a zero byte is a character like any other that has no place there.
    EXPECT_EQ(parseError(std::string("Mesh { a = 1 \0 }", 16)),
              "Error in scene01.txt : Attribute name expected");
}

TEST(DeclarationParser, BoundsTheDeclarationsAndAttributesOfOneFile) {
    std::string text;
    // Each "A{a=1}" counts as two entries, one declaration and one attribute, so half the limit of
    // blocks fills exactly 1048576 entries. One more declaration or attribute goes over the limit.
    for (std::size_t i = 0; i < MaxDeclarationEntries / 2; ++i) {
        text += "A{a=1}";
    }
    DeclarationTree tree;
    EXPECT_EQ(parseError(text, tree), "");
    EXPECT_EQ(tree.size(), MaxDeclarationEntries / 2);
    EXPECT_EQ(parseError(text + "B{}"),
              "Error in scene01.txt : more than 1048576 declarations and attributes");
    EXPECT_EQ(parseError(text + "B{b=2}"),
              "Error in scene01.txt : more than 1048576 declarations and attributes");
}

TEST(DeclarationParser, RunningOutOfMemoryIsAClearError) {
    std::string text;
    for (std::size_t i = 0; i < MaxDeclarationEntries / 2; ++i) {
        text += "A{a=1}";
    }
    // A limit of 32 << 20, that is 32 MiB, is set for the parse. An empty result means the limit
    // could not be set.
    const auto error = test::errorWithMemoryLimit(32ull << 20, [&] {
        DeclarationTree tree;
        parseDeclarations(test::makeDataFile("big.txt", text), tree);
    });
    if (!error) {
        GTEST_SKIP() << "no address space limit under the sanitizers";
    }
    EXPECT_EQ(*error, "Error in big.txt : not enough memory for its declarations");
}

TEST(DeclarationParser, NamesTheFileInTheError) {
    DeclarationTree tree;
    EXPECT_EQ(parseError("Scene", tree, "Scenes/intro.txt"), "Error in Scenes/intro.txt : { expected");
}

TEST(DeclarationParser, KeepsPartialDeclarationsOnError) {
    DeclarationTree tree;
    // Parsing stops at "w }": w was already added with an empty value before "= expected" was
    // thrown, and everything parsed earlier is kept.
    EXPECT_NE(parseError("A { x = 1 } B { y = 2 z = \"3\" w }", tree), "");
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].attributes.size(), 1u);
    EXPECT_EQ(tree[1].name, "B");
    ASSERT_EQ(tree[1].attributes.size(), 3u);
    EXPECT_EQ(tree[1].attributes[1].value, "3");
    EXPECT_EQ(tree[1].attributes[2].name, "w");
    EXPECT_EQ(tree[1].attributes[2].value, "");

    DeclarationTree lone;
    // The attribute whose quote never closes is kept with an empty value.
    EXPECT_NE(parseError("Scene { a = '", lone), "");
    ASSERT_EQ(lone.size(), 1u);
    ASSERT_EQ(lone[0].attributes.size(), 1u);
    EXPECT_EQ(lone[0].attributes[0].value, "");
}

TEST(FindAttribute, ReturnsTheFirstExactMatch) {
    // Lookup takes the first "a" and is case-sensitive. A prefix such as "abc" does not match
    // "ab". An empty value returns "" rather than nullptr, while an empty name and nullptr both
    // return nullptr.
    const auto tree = parse("Scene { a = 1 a = 2 Name = \"x\" empty = \"\" ab = 3 }");
    const Declaration& scene = tree.at(0);
    EXPECT_STREQ(findAttribute(scene, "a"), "1");
    EXPECT_STREQ(findAttribute(scene, "Name"), "x");
    EXPECT_EQ(findAttribute(scene, "name"), nullptr);
    EXPECT_STREQ(findAttribute(scene, "empty"), "");
    EXPECT_STREQ(findAttribute(scene, "ab"), "3");
    EXPECT_EQ(findAttribute(scene, "abc"), nullptr);
    EXPECT_EQ(findAttribute(scene, ""), nullptr);
    EXPECT_EQ(findAttribute(scene, nullptr), nullptr);
}

} // namespace
} // namespace vantorel
