// Type 42 output of TrueType programs.
#include "fonts/Type42Writer.h"

#include <algorithm>

#include "fonts/FontEncoding.h"
#include "fonts/FontProgram.h"
#include "fonts/GlyphTables.h"
#include "fonts/TrueTypeParser.h"
#include "pdf/Document.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

// Turns a TrueType program into a PostScript Type 42 font resource. WriteType42Font parses the
// program, has BuildGlyphForCode choose a glyph for each of the 256 codes, then writes Encoding,
// the sfnts strings and CharStrings in that order. Encoding and CharStrings meet through names
// made from glyph numbers, such as g36, so both loops must run over the same codes. The sfnts data
// is cut where SfntsBreaks says, preferably at the table and glyph boundaries that
// TableAndGlyphBoundaries gathers from the parser.
std::array<uint16_t, 256> BuildGlyphForCode(const TrueTypeParser& parser, bool symbolic,
                                            const FontEncoding* encoding) {
    std::array<uint16_t, 256> glyphs{};
    const std::vector<uint16_t>& codes = parser.CodeToGlyph();
    // Codes are looked up by their low byte, and the lowest high byte with a glyph wins: when only
    // 0xF041 is mapped, code 0x41 takes its glyph.
    for (uint32_t low = 0; low < 256; ++low) {
        for (uint32_t high = 0; high < 256; ++high) {
            uint16_t glyph = codes[high * 256 + low];
            if (glyph != 0) {
                glyphs[low] = glyph;
                break;
            }
        }
    }
    if (symbolic || (!parser.HasUnicodeSubtable() && !parser.HasMacRomanSubtable())) return glyphs;
    std::array<std::string, 256> names;
    if (encoding != nullptr) {
        names = encoding->GlyphNames();
    } else {
        const char* const* standard = StandardEncodingNames();
        for (size_t code = 0; code < 256; ++code) names[code] = standard[code];
    }
    for (size_t code = 0; code < 256; ++code) {
        uint32_t unicode = UnicodeOfGlyphName(names[code]);
        if (unicode == 0) continue;
        uint16_t glyph = 0;
        if (parser.HasUnicodeSubtable() && unicode < 65536) glyph = parser.UnicodeToGlyph()[unicode];
        if (glyph == 0 && parser.HasMacRomanSubtable()) {
            int32_t mac = MacRomanCodeOfUnicode(unicode);
            if (mac >= 0) glyph = parser.MacRomanToGlyph()[static_cast<size_t>(mac)];
        }
        // A name that leads to no glyph keeps the one found by code above instead of clearing it.
        if (glyph != 0) glyphs[code] = glyph;
    }
    return glyphs;
}

// Returns the end offset of each piece in rising order, the last being length; a length of 0 gives
// none. Each piece runs to the farthest usable boundary within the limit. If the limit were 8,
// length 20 with boundaries 6, 7 and 14 would give 6, 14 and 20.
std::vector<uint32_t> SfntsBreaks(uint32_t length, std::vector<uint32_t> boundaries) {
    boundaries.push_back(length);
    std::sort(boundaries.begin(), boundaries.end());
    std::vector<uint32_t> breaks;
    uint32_t position = 0;
    size_t next = 0;
    while (position < length) {
        uint32_t limit = position + std::min(kMaxSfntsPiece, length - position);
        uint32_t best = 0;
        while (next < boundaries.size() && boundaries[next] <= limit) {
            // Interpreters drop the last byte of an odd-length string as its
            // pad: every piece but the last must hold an even count so that
            // the pad byte appended to it is the one dropped.
            uint32_t candidate = boundaries[next];
            if (candidate > position && (candidate % 2 == 0 || candidate == length)) best = candidate;
            // The index need not go back: boundaries passed over beyond best are odd, so no later
            // piece could end there either.
            ++next;
        }
        // A table or glyph longer than a piece has to be cut inside.
        if (best == 0) best = limit;
        breaks.push_back(best);
        position = best;
    }
    return breaks;
}

namespace {

std::vector<uint32_t> TableAndGlyphBoundaries(const TrueTypeParser& parser, uint32_t length) {
    std::vector<uint32_t> boundaries;
    for (const auto& [tag, table] : parser.Tables()) {
        if (table.offset <= length) boundaries.push_back(table.offset);
        // Added in 64 bits, since the offset and length of a damaged table could wrap in 32 and
        // pass as a small, false boundary.
        uint64_t end = uint64_t{table.offset} + table.length;
        if (end <= length) boundaries.push_back(static_cast<uint32_t>(end));
    }
    std::vector<uint32_t> glyphs = parser.GlyphStarts();
    boundaries.insert(boundaries.end(), glyphs.begin(), glyphs.end());
    return boundaries;
}

}  // namespace

Status WriteType42Font(Document& doc, const Type42Request& request) {
    if (request.program.empty()) return 0;
    if (request.program.size() > UINT32_MAX) return -1;
    TrueTypeParser parser;
    if (parser.Parse(request.program, false) != 0) return -1;
    std::array<uint16_t, 256> glyphs = BuildGlyphForCode(parser, request.symbolic, request.encoding);
    int32_t first = std::clamp(request.firstChar, 0, 255);
    int32_t last = std::clamp(request.lastChar, 0, 255);
    // Clamping alone would turn a range wholly outside 0 to 255 into one code; last below first
    // makes both loops run zero times.
    if (request.lastChar < 0 || request.firstChar > 255) last = first - 1;  // no code in range

    std::string nameToken;
    AppendPsNameText(nameToken, request.fontName);
    std::string text = "%%BeginResource: font ";
    text += CommentSafe(request.fontName);
    text += '\n';
    int32_t result = WriteOutput(doc, text);
    if (result != 0) return result;

    text = "%!PS-TrueTypeFont-65536-65536-1\n11 dict begin/FontName ";
    text += nameToken;
    text += " def\n/Encoding 256 array\n0 1 255{1 index exch/.notdef put}for\n";
    for (int32_t code = first; code <= last; ++code) {
        if (glyphs[static_cast<size_t>(code)] == 0) continue;
        text += "dup ";
        AppendInt(text, code);
        text += " /g";
        AppendInt(text, glyphs[static_cast<size_t>(code)]);
        text += " put\n";
    }
    text += "readonly def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [";
    const std::array<int16_t, 4>& box = parser.BoundingBox();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) text += ' ';
        AppendInt(text, box[i]);
    }
    text += "] def\n/FontType 42 def\n/sfnts[";
    result = WriteOutput(doc, text);
    if (result != 0) return result;

    uint32_t length = static_cast<uint32_t>(request.program.size());
    uint32_t position = 0;
    for (uint32_t end : SfntsBreaks(length, TableAndGlyphBoundaries(parser, length))) {
        result = WriteOutput(doc, "<");
        if (result != 0) return result;
        if (WriteHexData(doc, request.program.subspan(position, end - position), true, true) != 0) return -1;
        position = end;
    }

    // Room for one entry per code in range plus .notdef: codes 32 to 126 give 96. Codes without a
    // glyph, or sharing one, merely leave room unused.
    int64_t count = last >= first ? int64_t{last} - first + 2 : 1;
    text = "]def\n/CharStrings ";
    AppendInt(text, count);
    text += " dict dup begin\n/.notdef 0 def\n";
    for (int32_t code = first; code <= last; ++code) {
        uint16_t glyph = glyphs[static_cast<size_t>(code)];
        if (glyph == 0) continue;
        text += "/g";
        AppendInt(text, glyph);
        text += ' ';
        AppendInt(text, glyph);
        text += " def\n";
    }
    text += "end readonly def\nmark ";
    // An interpreter that refuses the program (damaged tables) leaves the
    // font undefined instead of ending the job; TZ then takes a substitute.
    text += nameToken;
    // The mark lies below the operands of definefont. On success the two pops remove the returned
    // font and the mark; on failure cleartomark drops whatever the error left, so the stack is
    // level either way.
    text += " currentdict end {definefont} stopped {cleartomark} {pop pop} ifelse\n%%EndResource\n";
    return WriteOutput(doc, text);
}

}  // namespace velpra
