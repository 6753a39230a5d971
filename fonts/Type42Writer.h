#pragma once
// A TrueType program written as a Type 42 font: the file in sfnts, glyphs
// named g<index>, and an Encoding from the font's single-byte codes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"

namespace velpra {

class Document;
class FontEncoding;
class TrueTypeParser;

struct Type42Request {
    std::span<const uint8_t> program;  // the whole TrueType file
    std::string fontName;              // without the slash
    int32_t firstChar = 0;             // FirstChar and LastChar as in the PDF
    int32_t lastChar = 0;
    bool symbolic = false;                 // the descriptor's Symbolic flag
    const FontEncoding* encoding = nullptr;  // the PDF's Encoding, or null
};

// The longest string the sfnts array receives (before its pad byte).
inline constexpr uint32_t kMaxSfntsPiece = 32768;

// The glyph of every single-byte code. Symbolic fonts, and codes the
// standard route does not reach, fold the cmap onto the low byte (the first
// high byte that maps a code wins). Other fonts go from the code to its glyph
// name (encoding, else StandardEncoding), to Unicode, to the (3,1) subtable,
// else through the Mac Roman code to the (1,0) subtable.
std::array<uint16_t, 256> BuildGlyphForCode(const TrueTypeParser& parser, bool symbolic,
                                            const FontEncoding* encoding);

// Writes the font inside its resource comments. 0; -1 when the program
// cannot be read (nothing is written then); or a write error.
Status WriteType42Font(Document& doc, const Type42Request& request);

// Where the sfnts strings of a file of length bytes end: at table ends and,
// inside glyf, at glyph starts, no piece longer than kMaxSfntsPiece and
// none but the last of odd length.
// boundaries: every offset where a string may end.
std::vector<uint32_t> SfntsBreaks(uint32_t length, std::vector<uint32_t> boundaries);

}  // namespace velpra
