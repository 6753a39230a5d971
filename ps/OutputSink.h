#pragma once
// The only way PostScript leaves the library, and the one real-number format.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace velpra {

class Document;

// Hands bytes to the document's output: -4085 (recorded) without one,
// otherwise the output's result unchanged.
Status WriteOutput(Document& doc, const uint8_t* bytes, uint32_t length);
Status WriteOutput(Document& doc, std::string_view text);

// Text of a real: "%f", trailing zeros and point removed, "-0" -> "0", at
// most 31 characters. buffer holds at least 32 bytes.
void FormatReal(float value, char* buffer);
std::string FormatReal(float value);

}  // namespace velpra
