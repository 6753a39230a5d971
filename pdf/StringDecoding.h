#pragma once
// Decoded bytes of PDF strings, which are kept in their source form.
#include <cstdint>
#include <span>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Resolves the escapes of a literal string's text.
std::vector<uint8_t> Unescape(std::span<const uint8_t> text);
// Decodes a hexadecimal string's text (white space ignored, odd digit padded with 0).
std::vector<uint8_t> DecodeHexText(std::span<const uint8_t> text);
// The bytes of a String object, decoded by its kind.
std::vector<uint8_t> DecodeStringBytes(const Document& doc, PdfObject string);

}  // namespace velpra
