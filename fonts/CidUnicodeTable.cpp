// CID to Unicode through ToUnicode, and glyph tables built from it.
#include "fonts/CidUnicodeTable.h"

#include <algorithm>
#include <unordered_map>

#include "fonts/CMapProgram.h"
#include "fonts/CMapResource.h"
#include "fonts/GlyphTables.h"
#include "fonts/TrueTypeParser.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"

namespace velpra {

namespace {

constexpr uint32_t kMaxCid = 65535;
// Codes walked over all ranges of a CMap: more than any real font uses.
constexpr uint64_t kMaxCodesWalked = uint64_t{1} << 20;
// ToUnicode programs larger than this are not read.
constexpr size_t kMaxToUnicodeBytes = size_t{8} << 20;

// The length is part of the key because codes of equal value but different length are distinct:
// <41> gives 0x100000041, <0041> gives 0x200000041.
uint64_t CodeKey(uint32_t value, uint8_t length) { return (uint64_t{length} << 32) | value; }

// The first Unicode value given for a CID stays. Zero marks an unset entry, so a zero value is not
// stored, and the table grows only up to the highest CID that has one.
void Put(std::vector<uint32_t>& table, uint64_t cid, uint32_t unicode) {
    if (cid > kMaxCid || unicode == 0) return;
    if (table.size() <= cid) table.resize(cid + 1, 0);
    if (table[cid] == 0) table[cid] = unicode;
}

}  // namespace

std::vector<uint32_t> ReadCidUnicodes(Document& doc, PdfObject fontDict, const CMapResource* cmap) {
    std::vector<uint32_t> table;
    if (cmap == nullptr) return table;
    const bool identity = cmap->IsName() && (cmap->NameText() == "Identity-H" || cmap->NameText() == "Identity-V");
    CMapProgram encoding;
    // An empty table is the answer to every failure here; callers take it as having no evidence
    // about the CIDs.
    if (!identity && !cmap->ReadProgram(encoding)) return table;

    PdfObject value = DictGet(doc, fontDict, nm::ToUnicode);
    ResolvedObject stream(doc, value);
    if (!stream.Is(kStream)) return table;
    std::vector<uint8_t> data;
    StreamReader reader(doc, IsReference(value) ? RefKey(value) : ObjectRef{}, stream.Get());
    if (reader.DecodeStreamAll(data) != 0 || data.size() > kMaxToUnicodeBytes) return table;
    const CMapProgram toUnicode = ReadCMapProgram(data);

    // One budget for the whole call: in the non-identity case the ToUnicode and encoding passes
    // draw on the same count.
    uint64_t walked = 0;
    if (identity) {
        // Two-byte codes are the CIDs.
        for (const CMapRange& range : toUnicode.unicodeRanges) {
            if (range.low.length != 2) continue;
            // The 64-bit counter lets a range ending at 0xFFFFFFFF finish; a 32-bit one would wrap
            // to 0 and go on.
            for (uint64_t code = range.low.value; code <= range.high.value && walked < kMaxCodesWalked; ++code, ++walked) {
                // In unicodeRanges, cid holds the Unicode value of the range's first code: <0003>
                // to <0005> with 0x41 sets CIDs 3, 4 and 5 to 0x41, 0x42 and 0x43.
                Put(table, code, static_cast<uint32_t>(range.cid + (code - range.low.value)));
            }
        }
        return table;
    }
    // Joins two maps over the character code: if ToUnicode sends <20> to U+0020 and the encoding
    // sends <20> to CID 1, entry 1 becomes 0x20. Where ranges overlap, emplace keeps the first
    // value.
    std::unordered_map<uint64_t, uint32_t> unicodeOfCode;
    for (const CMapRange& range : toUnicode.unicodeRanges) {
        for (uint64_t code = range.low.value; code <= range.high.value && walked < kMaxCodesWalked; ++code, ++walked) {
            unicodeOfCode.emplace(CodeKey(static_cast<uint32_t>(code), range.low.length),
                                  static_cast<uint32_t>(range.cid + (code - range.low.value)));
        }
    }
    for (const CMapRange& range : encoding.cidRanges) {
        for (uint64_t code = range.low.value; code <= range.high.value && walked < kMaxCodesWalked; ++code, ++walked) {
            auto found = unicodeOfCode.find(CodeKey(static_cast<uint32_t>(code), range.low.length));
            if (found != unicodeOfCode.end()) Put(table, range.cid + (code - range.low.value), found->second);
        }
    }
    return table;
}

// The result has one glyph per entry of cidUnicodes, 0 where none is found. The Mac Roman subtable
// is asked only when the Unicode one gives nothing, which includes values beyond the end of its
// table.
std::vector<uint16_t> GlyphsByUnicode(std::span<const uint32_t> cidUnicodes, const TrueTypeParser& program) {
    std::vector<uint16_t> glyphs(cidUnicodes.size(), 0);
    const std::vector<uint16_t>& unicode = program.UnicodeToGlyph();
    for (size_t cid = 0; cid < cidUnicodes.size(); ++cid) {
        uint32_t u = cidUnicodes[cid];
        if (u == 0) continue;
        if (program.HasUnicodeSubtable() && u < unicode.size()) glyphs[cid] = unicode[u];
        if (glyphs[cid] == 0 && program.HasMacRomanSubtable()) {
            int32_t code = MacRomanCodeOfUnicode(u);
            if (code >= 0 && code < 256) glyphs[cid] = program.MacRomanToGlyph()[static_cast<size_t>(code)];
        }
    }
    return glyphs;
}

std::vector<uint16_t> GlyphsByGlyphNames(std::span<const uint32_t> cidUnicodes, std::span<const std::string> names) {
    std::unordered_map<uint32_t, uint16_t> glyphOf;
    // Glyph 0 is .notdef and also stands for "none" in the result, so the walk starts at 1. When
    // several glyphs share a character, the lowest index wins.
    for (size_t glyph = 1; glyph < names.size() && glyph <= 0xFFFF; ++glyph) {
        uint32_t unicode = UnicodeOfGlyphName(names[glyph]);
        if (unicode != 0) glyphOf.emplace(unicode, static_cast<uint16_t>(glyph));
    }
    std::vector<uint16_t> glyphs(cidUnicodes.size(), 0);
    for (size_t cid = 0; cid < cidUnicodes.size(); ++cid) {
        // CIDs without Unicode hold 0, which is never a key in glyphOf, so they stay at glyph 0.
        auto found = glyphOf.find(cidUnicodes[cid]);
        if (found != glyphOf.end()) glyphs[cid] = found->second;
    }
    return glyphs;
}

// True when fewer than half of the CIDs that reach a glyph reach the one of their own number. For
// {0, 2, 3, 3}, three are reached and one is its own, and 2 < 3 gives true. CID 0 is left out, and
// with nothing reached the answer is false, so the CIDs still count as glyph indexes.
bool CidsAreNotGlyphIndexes(std::span<const uint16_t> byUnicode) {
    size_t reached = 0, own = 0;
    for (size_t cid = 1; cid < byUnicode.size(); ++cid) {
        if (byUnicode[cid] == 0) continue;
        ++reached;
        if (byUnicode[cid] == cid) ++own;
    }
    return reached > 0 && own * 2 < reached;
}

}  // namespace velpra
