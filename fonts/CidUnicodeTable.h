#pragma once
// What a composite font's CIDs stand for, read through its ToUnicode CMap,
// and the glyph table that follows from it for a program whose glyphs are
// not indexed by CID: CID to Unicode to the program's own cmap.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class CMapResource;
class Document;
class TrueTypeParser;

// CID -> Unicode value (0 when unknown) for the CIDs the font's encoding
// reaches: the identity encodings, or an embedded CMap's own mappings.
// Empty without a ToUnicode stream or for a predefined CMap of another kind.
std::vector<uint32_t> ReadCidUnicodes(Document& doc, PdfObject fontDict, const CMapResource* cmap);

// CID -> glyph through the Unicode values and the program's Windows Unicode
// subtable, else its Macintosh Roman one; glyph 0 where neither maps.
std::vector<uint16_t> GlyphsByUnicode(std::span<const uint32_t> cidUnicodes, const TrueTypeParser& program);

// CID -> glyph through the Unicode values and the glyph names of a CFF
// charset (by glyph index); glyph 0 where no name stands for the value.
std::vector<uint16_t> GlyphsByGlyphNames(std::span<const uint32_t> cidUnicodes, std::span<const std::string> names);

// The glyph table by Unicode shows that the CIDs are not glyph indexes:
// of the CIDs it reaches a glyph for, fewer than half reach their own number.
bool CidsAreNotGlyphIndexes(std::span<const uint16_t> byUnicode);

}  // namespace velpra
