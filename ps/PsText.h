#pragma once
// Builders for PostScript text: integers, reals, and text from the PDF kept
// inside its token or comment line.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velpra {

// Appends "%d" of value.
void AppendInt(std::string& out, int64_t value);
// Appends FormatReal of value.
void AppendReal(std::string& out, float value);
// Appends value with six decimals ("%f"), locale-free.
void AppendFixed(std::string& out, double value);

// Text for a DSC comment value: bytes outside printable ASCII become \ooo
// escapes so that the comment stays one line.
std::string CommentSafe(std::span<const uint8_t> bytes);
// The same, ending before the escape that would take it beyond maxLength
// characters, so that a comment line stays within a printer's line length.
std::string CommentSafe(std::span<const uint8_t> bytes, size_t maxLength);
inline std::string CommentSafe(std::string_view text) {
    return CommentSafe(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace velpra
