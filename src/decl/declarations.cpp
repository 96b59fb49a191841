#include "decl/declarations.h"

#include "assets/data_files.h"
#include "decl/tokenizer.h"
#include "error.h"

#include <string_view>

namespace vantorel {
namespace {

// The text of a String token without its quotes. An unclosed string that is a lone quote has
// no closing character to drop.
std::string unquote(const std::string& text) {
    return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

class Parser {
public:
    Parser(const DataFile& file, DeclarationTree& tree) : file_(file), tree_(tree) {
        if (file.size > 0) {
            text_.assign(reinterpret_cast<const char*>(file.bytes), file.size);
        }
        tokenize(text_, tokens_);
    }

    void parse() {
        while (i_ < tokens_.size()) {
            parseDeclaration();
        }
    }

private:
    void parseDeclaration() {
        if (tokens_[i_].kind != TokenKind::Name) {
            fail("Declaration name expected");
        }
        Declaration& declaration = tree_.emplace_back();
        declaration.name = tokens_[i_].text;
        ++i_;
        if (!hasToken() || tokens_[i_].text != "{") {
            fail("{ expected");
        }
        if (isLast()) {
            fail("Attribute expected");
        }
        ++i_;
        while (true) {
            const Token& token = tokens_[i_];
            if (token.kind == TokenKind::Name) {
                parseAttribute(declaration.attributes.emplace_back());
            } else if (token.text == "}") {
                ++i_;
                return;
            } else {
                fail("Attribute name expected");
            }
        }
    }

    // Reads name = value from the attribute name at `i_`; leaves `i_` at the next attribute position.
    void parseAttribute(Attribute& attribute) {
        attribute.name = tokens_[i_].text;
        ++i_;
        if (!hasToken() || tokens_[i_].text != "=") {
            fail("= expected");
        }
        ++i_;
        if (!hasToken()) {
            fail("string or number expected");
        }
        const Token& value = tokens_[i_];
        if (value.kind == TokenKind::String) {
            attribute.value = unquote(value.text);
        } else if (value.kind == TokenKind::Number) {
            attribute.value = value.text;
        } else {
            fail("string or number expected");
        }
        if (isLast()) {
            fail("} expected");
        }
        ++i_;
    }

    bool hasToken() const { return i_ < tokens_.size(); }
    bool isLast() const { return i_ + 1 == tokens_.size(); }

    [[noreturn]] void fail(std::string_view message) const {
        throw Error("Error in " + file_.name + " : " + std::string(message));
    }

    const DataFile& file_;
    DeclarationTree& tree_;
    std::string text_;
    std::vector<Token> tokens_;
    std::size_t i_ = 0;
};

} // namespace

void parseDeclarations(const DataFile& file, DeclarationTree& tree) {
    Parser(file, tree).parse();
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
