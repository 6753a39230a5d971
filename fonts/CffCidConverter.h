#pragma once
// Rewrites a name-keyed CFF font program as a CID-keyed one, so that a
// CIDFontType0 descendant whose program is an ordinary CFF font defines a
// CIDFont. The CID of each glyph is its glyph index unless a table says
// otherwise.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velpra {

// What the first font of a CFF program is, read from its Top DICT.
struct CffFontSummary {
    bool cidKeyed = false;       // the Top DICT starts with ROS
    uint32_t glyphCount = 0;     // entries of the CharStrings INDEX
    uint32_t fontDictCount = 0;  // entries of the FDArray INDEX (CID-keyed only)
    // Glyph-space units per em, from the FontMatrix of the Top DICT and (for
    // CID-keyed fonts) of the first Font DICT; 1000 where they give none or
    // an implausible one.
    float unitsPerEm = 1000;
};

// Reads the header, the Name and Top DICT INDEXes, the Top DICT and the
// INDEXes it points to. False when any of them does not fit the data.
bool ReadCffFontSummary(std::span<const uint8_t> cff, CffFontSummary& summary);

// The glyph names of a name-keyed font's charset, by glyph index (empty
// where a SID names nothing); false for CID-keyed or damaged data.
bool ReadCffGlyphNames(std::span<const uint8_t> cff, std::vector<std::string>& names);

// Converts cff when it holds exactly one name-keyed font and every INDEX,
// DICT and offset it uses lies inside the data. True with the CID-keyed
// program in out (registry Adobe, ordering Identity, one Font DICT carrying
// the font's Private DICT, identity charset); false with out empty for
// CID-keyed, damaged or unusual data, which the caller then writes as it is.
// cidToGlyph, when not empty, gives the glyph of each CID (0: none) in place
// of CID = glyph index; a glyph that several CIDs name keeps the first, and
// glyphs no CID names get CIDs past the last one.
bool ConvertCffToCidKeyed(std::span<const uint8_t> cff, std::vector<uint8_t>& out,
                          std::span<const uint16_t> cidToGlyph = {});

}  // namespace velpra
