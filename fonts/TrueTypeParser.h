#pragma once
// The parts of a TrueType (sfnt) file that the font writers need: the table
// directory, head, maxp, cmap and loca. Every read is checked against the
// data; checksums are not verified.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/Status.h"

namespace velpra {

constexpr uint32_t SfntTag(const char (&text)[5]) {
    return (uint32_t{static_cast<uint8_t>(text[0])} << 24) | (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(text[2])} << 8) | uint32_t{static_cast<uint8_t>(text[3])};
}

class TrueTypeParser {
public:
    struct Table {
        uint32_t tag = 0;
        uint32_t checksum = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    // identity: map every glyph to itself (needs loca) instead of reading cmap.
    // 0, or -1 for a file that cannot be used.
    Status Parse(std::span<const uint8_t> data, bool identity);
    // Only the table directory (for containers whose tables are used as they
    // stand). 0 or -1.
    Status ParseDirectory(std::span<const uint8_t> data);

    // The table's range when it lies wholly inside the data.
    bool FindTable(uint32_t tag, uint32_t* offset, uint32_t* length) const;
    const std::map<uint32_t, Table>& Tables() const { return tables_; }

    const std::array<int16_t, 4>& BoundingBox() const { return bbox_; }
    uint16_t NumGlyphs() const { return numGlyphs_; }
    uint16_t IndexToLocFormat() const { return indexToLocFormat_; }
    // Character code -> glyph, 0 = not mapped: the first cmap subtable (of
    // platform 3, or Macintosh Roman) that maps a code wins.
    const std::vector<uint16_t>& CodeToGlyph() const { return codeToGlyph_; }
    // The Windows Unicode (3,1) and Macintosh Roman (1,0) subtables alone.
    bool HasUnicodeSubtable() const { return hasUnicode_; }
    const std::vector<uint16_t>& UnicodeToGlyph() const { return unicodeToGlyph_; }
    bool HasMacRomanSubtable() const { return hasMacRoman_; }
    const std::array<uint16_t, 256>& MacRomanToGlyph() const { return macRomanToGlyph_; }
    // The start of every glyph in the file (from loca, inside glyf); empty
    // when the tables are missing or damaged.
    std::vector<uint32_t> GlyphStarts() const;

private:
    Status ReadCmap();
    // Reads one subtable into target (entries only while still 0).
    int32_t ReadSubtable(uint32_t offset, std::vector<uint16_t>& target);
    bool Fits(uint64_t offset, uint64_t size) const { return offset + size <= data_.size(); }
    uint16_t U16(uint64_t offset) const;
    uint32_t U32(uint64_t offset) const;

    std::span<const uint8_t> data_;
    std::map<uint32_t, Table> tables_;
    std::array<int16_t, 4> bbox_{};
    uint16_t numGlyphs_ = 0;
    uint16_t indexToLocFormat_ = 0;
    std::vector<uint16_t> codeToGlyph_;
    bool hasUnicode_ = false;
    std::vector<uint16_t> unicodeToGlyph_;
    bool hasMacRoman_ = false;
    std::array<uint16_t, 256> macRomanToGlyph_{};
};

}  // namespace velpra
