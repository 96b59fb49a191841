#pragma once

#include "decl/declarations.h"

#include <cstdint>
#include <string>

namespace vantorel {

// Each reads the attribute `name` of `declaration` into `out` when it is present and leaves
// `out` unchanged when it is absent.
void readAttributeText(const Declaration& declaration, const char* name, std::string& out);
void readAttributeFloat(const Declaration& declaration, const char* name, float& out);
void readAttributeInt(const Declaration& declaration, const char* name, std::int32_t& out);
// `count` numbers with readFloats: missing numbers read as 0.
void readAttributeFloats(const Declaration& declaration, const char* name, float* out, int count);

} // namespace vantorel
