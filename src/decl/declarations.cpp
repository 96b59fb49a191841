#include "decl/declarations.h"

#include "assets/data_files.h"
#include "decl/tokenizer.h"
#include "error.h"

#include <new>
#include <optional>
#include <string_view>

namespace vantorel {
namespace {

// The text of a String token without its quotes. An unclosed string that is a lone quote has
// no closing character to drop.
std::string unquote(std::string_view text) {
    return text.size() < 2 ? std::string() : std::string(text.substr(1, text.size() - 2));
}

std::string_view textOf(const DataFile& file) {
    return file.size == 0 ? std::string_view()
                          : std::string_view(reinterpret_cast<const char*>(file.bytes), file.size);
}

// Reads the file's tokens as it goes, with one token of look-ahead, and stops at the first error.
class Parser {
public:
    Parser(const DataFile& file, DeclarationTree& tree) : file_(file), tree_(tree), tokens_(textOf(file)) {
        current_ = tokens_.next();
        following_ = tokens_.next();
    }

    void parse() {
        while (current_) {
            parseDeclaration();
        }
    }

private:
    void parseDeclaration() {
        if (current_->kind != TokenKind::Name) {
            fail("Declaration name expected");
        }
        countEntry();
        Declaration& declaration = tree_.emplace_back();
        declaration.name = current_->text;
        advance();
        if (!current_ || current_->text != "{") {
            fail("{ expected");
        }
        if (isLast()) {
            fail("Attribute expected");
        }
        advance();
        while (true) {
            if (current_->kind == TokenKind::Name) {
                countEntry();
                parseAttribute(declaration.attributes.emplace_back());
            } else if (current_->text == "}") {
                advance();
                return;
            } else {
                fail("Attribute name expected");
            }
        }
    }

    // Reads name = value from the attribute name at the current token; leaves the next
    // attribute position current.
    void parseAttribute(Attribute& attribute) {
        attribute.name = current_->text;
        advance();
        if (!current_ || current_->text != "=") {
            fail("= expected");
        }
        advance();
        if (!current_) {
            fail("string or number expected");
        }
        if (current_->kind == TokenKind::String) {
            // Values are read as C strings: a zero byte would silently cut the value short.
            if (current_->text.find('\0') != std::string_view::npos) {
                fail("the value of " + attribute.name + " holds a zero byte");
            }
            attribute.value = unquote(current_->text);
        } else if (current_->kind == TokenKind::Number) {
            attribute.value = current_->text;
        } else {
            fail("string or number expected");
        }
        if (isLast()) {
            fail("} expected");
        }
        advance();
    }

    // Bounds the tree's memory, whatever the file holds: a real scene has a few thousand entries.
    void countEntry() {
        if (++entries_ > MaxDeclarationEntries) {
            fail("more than " + std::to_string(MaxDeclarationEntries) + " declarations and attributes");
        }
    }

    void advance() {
        current_ = following_;
        if (current_) {
            following_ = tokens_.next();
        }
    }

    bool isLast() const { return current_ && !following_; }

    [[noreturn]] void fail(std::string_view message) const {
        throw Error("Error in " + file_.name + " : " + std::string(message));
    }

    const DataFile& file_;
    DeclarationTree& tree_;
    Tokenizer tokens_;
    std::optional<TokenView> current_;
    std::optional<TokenView> following_;
    std::size_t entries_ = 0;
};

} // namespace

void parseDeclarations(const DataFile& file, DeclarationTree& tree) {
    try {
        Parser(file, tree).parse();
    } catch (const std::bad_alloc&) {
        throw Error("Error in " + file.name + " : not enough memory for its declarations");
    }
}

const char* findAttribute(const Declaration& declaration, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const Attribute& attribute : declaration.attributes) {
        if (attribute.name == name) {
            return attribute.value.c_str();
        }
    }
    return nullptr;
}

} // namespace vantorel
