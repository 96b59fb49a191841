#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantorel {

struct DataFile;

struct Attribute {
    std::string name;
    std::string value;
};

struct Declaration {
    std::string name;
    std::vector<Attribute> attributes;
};

// The parsed form of declaration files, in order of appearance.
using DeclarationTree = std::vector<Declaration>;

// Declarations and attributes one file may hold together.
inline constexpr std::size_t MaxDeclarationEntries = std::size_t{1} << 20;

// Appends the declarations of `file` to `tree`, reading it token by token. Throws
// Error("Error in <name> : <message>") at the first syntax error, for a string value that holds a
// zero byte (values are read as C strings), beyond MaxDeclarationEntries and when the
// declarations do not fit in memory.
void parseDeclarations(const DataFile& file, DeclarationTree& tree);

// Value of the first attribute named exactly `name`, or nullptr. Valid while the tree is unchanged.
const char* findAttribute(const Declaration& declaration, const char* name);

} // namespace vantorel
