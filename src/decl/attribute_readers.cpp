/*
 * Each reader looks up the attribute with findAttribute and, only when it exists, converts its
 * C-string value with the value readers into the caller's variable. A default set beforehand
 * therefore survives when the attribute is missing, and a present but malformed number is
 * converted by the value readers' rules.
 */
#include "decl/attribute_readers.h"

#include "decl/value_readers.h"

namespace vantorel {

void readAttributeText(const Declaration& declaration, const char* name, std::string& out) {
    if (const char* value = findAttribute(declaration, name)) {
        out = value;
    }
}

void readAttributeFloat(const Declaration& declaration, const char* name, float& out) {
    if (const char* value = findAttribute(declaration, name)) {
        out = convertFloat(value);
    }
}

void readAttributeInt(const Declaration& declaration, const char* name, std::int32_t& out) {
    if (const char* value = findAttribute(declaration, name)) {
        out = convertInt(value);
    }
}

void readAttributeFloats(const Declaration& declaration, const char* name, float* out, int count) {
    if (const char* value = findAttribute(declaration, name)) {
        readFloats(value, out, count);
    }
}

} // namespace vantorel
