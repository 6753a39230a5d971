#pragma once
// The standard single-byte encodings by glyph name, the tables that turn a
// base encoding into differences against a font's built-in encoding, and the
// Unicode values of glyph names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velpra {

// Base encodings of a simple font's Encoding entry.
enum BaseEncodingKind : uint32_t {
    kMacRomanBase = 1,
    kWinAnsiBase = 2,
    kMacExpertBase = 4,
    kOtherBase = 8,
};

// 256 glyph names each (".notdef" where the encoding has none).
const char* const* StandardEncodingNames();
const char* const* MacRomanEncodingNames();
const char* const* WinAnsiEncodingNames();
const char* const* MacExpertEncodingNames();

// The glyph names that base (kMacRomanBase, kWinAnsiBase or kMacExpertBase)
// places where the font's built-in encoding (StandardEncoding, for the Mac
// Expert table ExpertEncoding) does not already hold them; null entries are
// codes where nothing needs to change. Any other base gives all nulls.
using DifferenceTable = std::array<const char*, 256>;
DifferenceTable BuiltInDifferenceTable(uint32_t base);

// The Unicode value a glyph name stands for: the standard Latin glyph names,
// "uniXXXX" and "uXXXX" to "uXXXXXX"; 0 when unknown.
uint32_t UnicodeOfGlyphName(std::string_view name);
// The standard glyph name of a Unicode value, else "uniXXXX" ("uXXXXXX"
// past the Basic Multilingual Plane); ".notdef" for 0.
std::string GlyphNameOfUnicode(uint32_t unicode);
// The glyph name of a CFF standard string of the ISO Adobe set (SIDs 0 to
// 228); empty for any other SID.
std::string_view CffIsoAdobeName(uint32_t sid);
// The Mac Roman code of a Unicode value, -1 when the encoding lacks it.
int32_t MacRomanCodeOfUnicode(uint32_t unicode);

}  // namespace velpra
