// TrueType table directory, head, maxp, cmap (formats 0, 2, 4, 6) and loca.
#include "fonts/TrueTypeParser.h"

#include <algorithm>

namespace velpra {

namespace {

// Both code maps have one element per 16-bit code; SetOnce checks codes against this number, so
// its target must be this long.
constexpr uint32_t kCodeCount = 65536;

// The first glyph stored for a code wins, and glyph 0 is never stored, so a later subtable can
// still fill the gap. The mask makes a delta wrap as the format expects: 5 + 0xFFFE gives 3.
void SetOnce(std::vector<uint16_t>& target, uint32_t code, uint32_t glyph) {
    glyph &= 0xFFFF;
    if (code < kCodeCount && glyph != 0 && target[code] == 0) target[code] = static_cast<uint16_t>(glyph);
}

}  // namespace

// A read outside the data gives 0 instead of failing, so callers check the range themselves
// wherever 0 would be a misleading value.
uint16_t TrueTypeParser::U16(uint64_t offset) const {
    if (!Fits(offset, 2)) return 0;
    return static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
}

uint32_t TrueTypeParser::U32(uint64_t offset) const {
    // Checked as a whole, so a value cut off after two bytes reads as 0 and not as half a number.
    if (!Fits(offset, 4)) return 0;
    return (uint32_t{U16(offset)} << 16) | U16(offset + 2);
}

// Keeps a view of the bytes, not a copy, so the data must outlive the parser's use.
Status TrueTypeParser::ParseDirectory(std::span<const uint8_t> data) {
    data_ = data;
    tables_.clear();
    if (data.size() < 13) return -1;
    uint32_t numTables = U16(4);
    // The header takes 12 bytes and each record 16, and at least one byte must follow: 10 tables
    // need more than 172 bytes.
    if (12 + 16 * uint64_t{numTables} >= data.size()) return -1;
    for (uint32_t i = 0; i < numTables; ++i) {
        uint64_t at = 12 + 16 * uint64_t{i};
        Table table{U32(at), U32(at + 4), U32(at + 8), U32(at + 12)};
        // For a repeated tag the last record stays. Offsets and lengths are stored unchecked, so
        // each user of tables_ has to test them.
        tables_[table.tag] = table;
    }
    return 0;
}

// The outputs are written only on success; a table reaching past the data counts as missing.
bool TrueTypeParser::FindTable(uint32_t tag, uint32_t* offset, uint32_t* length) const {
    auto found = tables_.find(tag);
    if (found == tables_.end() || !Fits(found->second.offset, found->second.length)) return false;
    *offset = found->second.offset;
    *length = found->second.length;
    return true;
}

// Resets earlier results first, so one parser can read several fonts. With identity set, codes map
// to equal glyph numbers and cmap is not read; otherwise the maps come from ReadCmap.
Status TrueTypeParser::Parse(std::span<const uint8_t> data, bool identity) {
    codeToGlyph_.assign(kCodeCount, 0);
    unicodeToGlyph_.assign(kCodeCount, 0);
    hasUnicode_ = hasMacRoman_ = false;
    macRomanToGlyph_.fill(0);
    bbox_.fill(0);
    numGlyphs_ = indexToLocFormat_ = 0;
    if (ParseDirectory(data) != 0) return -1;
    auto head = tables_.find(SfntTag("head"));
    // A missing or short head is no error: the box stays zero and loca is taken as the short
    // format.
    if (head != tables_.end() && Fits(head->second.offset, 56)) {
        uint64_t at = head->second.offset;
        // The cast restores the sign: 0xFF38 becomes -200.
        for (size_t i = 0; i < 4; ++i) bbox_[i] = static_cast<int16_t>(U16(at + 36 + 2 * i));
        indexToLocFormat_ = U16(at + 50);
    }
    auto maxp = tables_.find(SfntTag("maxp"));
    if (maxp != tables_.end() && Fits(maxp->second.offset, 32)) numGlyphs_ = U16(maxp->second.offset + 4);
    if (!identity) return ReadCmap();
    auto loca = tables_.find(SfntTag("loca"));
    if (loca == tables_.end()) return -1;
    // loca has one entry more than there are glyphs, to mark the end of the last: 100 glyphs need
    // 202 bytes in the short format, 404 in the long.
    uint64_t need = indexToLocFormat_ != 0 ? uint64_t{numGlyphs_} * 4 + 4 : uint64_t{numGlyphs_} * 2 + 2;
    if (!Fits(loca->second.offset, need)) return -1;
    for (uint32_t i = 0; i < numGlyphs_; ++i) codeToGlyph_[i] = static_cast<uint16_t>(i);
    return 0;
}

// Merges the platform 3 and Mac Roman subtables into codeToGlyph_ in record order, and keeps
// separate copies of the first Unicode and the first Mac Roman one.
Status TrueTypeParser::ReadCmap() {
    auto cmap = tables_.find(SfntTag("cmap"));
    if (cmap == tables_.end() || !Fits(cmap->second.offset, 4)) return -1;
    uint64_t base = cmap->second.offset;
    uint32_t records = U16(base + 2);
    if (records == 0) return 0;
    bool readAny = false;
    bool skippedAny = false;
    for (uint32_t i = 0; i < records; ++i) {
        uint64_t at = base + 4 + 8 * uint64_t{i};
        if (!Fits(at, 8)) return -1;
        uint16_t platform = U16(at);
        uint16_t encoding = U16(at + 2);
        bool unicode = platform == 3 && encoding == 1;
        bool macRoman = platform == 1 && encoding == 0;
        if (platform != 3 && !macRoman) continue;
        uint64_t offset = base + U32(at + 4);
        // ReadSubtable takes a 32-bit offset, so a larger sum would be cut to a wrong position.
        if (offset > UINT32_MAX) return -1;
        std::vector<uint16_t> own;
        // Unicode and Mac Roman subtables are read into a map of their own; read straight into
        // codeToGlyph_, they would be mixed with codes from earlier records.
        std::vector<uint16_t>* target = &codeToGlyph_;
        if (unicode || macRoman) {
            own.assign(kCodeCount, 0);
            target = &own;
        }
        int32_t result = ReadSubtable(static_cast<uint32_t>(offset), *target);
        if (result == -2) {
            // A format this reader does not know (12, 13, 14 of newer fonts):
            // the other subtables may still serve.
            skippedAny = true;
            continue;
        }
        if (result != 0) return -1;
        readAny = true;
        if (target == &own) {
            // If Mac Roman comes first with 65 to glyph 36 and Unicode follows with 65 to glyph
            // 40, codeToGlyph_ keeps 36 while unicodeToGlyph_ holds 40.
            for (uint32_t code = 0; code < kCodeCount; ++code) SetOnce(codeToGlyph_, code, own[code]);
            if (unicode && !hasUnicode_) {
                hasUnicode_ = true;
                unicodeToGlyph_ = own;
            } else if (macRoman && !hasMacRoman_) {
                hasMacRoman_ = true;
                std::copy_n(own.begin(), 256, macRomanToGlyph_.begin());
            }
        }
    }
    // Fails only if every subtable tried had an unknown format; a cmap with no record of interest
    // succeeds and leaves the maps empty.
    return skippedAny && !readAny ? -1 : 0;
}

// Returns 0 when read, -1 when damaged, and -2 for a newer format the caller may skip.
int32_t TrueTypeParser::ReadSubtable(uint32_t offset, std::vector<uint16_t>& target) {
    if (!Fits(offset, 6)) return -1;
    uint16_t format = U16(offset);
    uint32_t length = U16(offset + 2);
    // Must come before the length check, because newer formats do not keep a 16-bit length at this
    // position.
    if (format != 0 && format != 2 && format != 4 && format != 6) return format > 6 ? -2 : -1;
    if (!Fits(offset, length)) return -1;
    const uint64_t end = uint64_t{offset} + length;
    auto inside = [&](uint64_t at, uint64_t size) { return at + size <= end; };
    switch (format) {
        case 0:
            for (uint32_t code = 0; code < 256 && inside(offset + 6 + code, 1); ++code) {
                SetOnce(target, code, data_[offset + 6 + code]);
            }
            return 0;
        case 2: {
            uint64_t keys = uint64_t{offset} + 6;
            uint64_t headers = keys + 512;
            if (!inside(keys, 512)) return -1;
            for (uint32_t high = 0; high < 256; ++high) {
                // A key is the subheader's byte offset, eight bytes each, so key 16 means
                // subheader 2.
                uint32_t index = U16(keys + 2 * high) / 8;
                uint64_t header = headers + 8 * uint64_t{index};
                if (!inside(header, 8)) continue;
                uint32_t firstCode = U16(header);
                uint32_t entryCount = U16(header + 2);
                uint32_t idDelta = U16(header + 4);
                uint64_t rangeAt = header + 6;
                // The range offset counts from its own position, not from the start of the
                // subtable.
                uint64_t glyphs = rangeAt + U16(rangeAt);
                if (index == 0) {
                    // A one-byte code: the high byte itself, through subheader 0.
                    if (high < firstCode || high - firstCode >= entryCount) continue;
                    uint64_t at = glyphs + 2 * uint64_t{high - firstCode};
                    uint32_t value = inside(at, 2) ? U16(at) : 0;
                    // 0 means no glyph and must be tested before the delta is added, or a missing
                    // code would get a real glyph.
                    if (value != 0) SetOnce(target, high, value + idDelta);
                    continue;
                }
                for (uint32_t i = 0; i < entryCount && firstCode + i < 256; ++i) {
                    uint64_t at = glyphs + 2 * uint64_t{i};
                    if (!inside(at, 2)) break;
                    uint32_t value = U16(at);
                    // High byte 0x81, firstCode 0x40 and i = 2 give code 0x8142.
                    if (value != 0) SetOnce(target, high * 256 + firstCode + i, value + idDelta);
                }
            }
            return 0;
        }
        case 4: {
            uint32_t segCountX2 = U16(uint64_t{offset} + 6);
            uint32_t segments = segCountX2 / 2;
            uint64_t ends = uint64_t{offset} + 14;
            // The extra 2 skips the padding word after the end codes. With segCountX2 = 8 the
            // arrays start 14, 24, 32 and 40 bytes into the subtable.
            uint64_t starts = ends + segCountX2 + 2;
            uint64_t deltas = starts + segCountX2;
            uint64_t ranges = deltas + segCountX2;
            if (!inside(ranges, segCountX2)) return -1;
            // Segments are sorted; a segment that overlaps the one before is
            // cut so that no code is visited twice.
            uint32_t next = 0;
            for (uint32_t s = 0; s < segments; ++s) {
                uint32_t last = U16(ends + 2 * s);
                // After a segment 10-20, one of 15-30 starts at 21, so the segments together visit
                // at most 65536 codes however many there are.
                uint32_t first = std::max<uint32_t>(U16(starts + 2 * s), next);
                uint32_t delta = U16(deltas + 2 * s);
                uint64_t rangeAt = ranges + 2 * s;
                uint32_t rangeOffset = U16(rangeAt);
                for (uint32_t code = first; code <= last; ++code) {
                    if (rangeOffset == 0) {
                        // Code 65 with delta 65507 sums to 65572, which SetOnce wraps to glyph 36.
                        SetOnce(target, code, code + delta);
                        continue;
                    }
                    // Counts from the segment's stored start, not from the cut first, or a
                    // shortened segment would read the wrong glyphs.
                    uint64_t at = rangeAt + rangeOffset + 2 * uint64_t{code - U16(starts + 2 * s)};
                    uint32_t value = Fits(at, 2) ? U16(at) : 0;
                    if (value != 0) SetOnce(target, code, value + delta);
                }
                next = std::max(next, last + 1);
            }
            return 0;
        }
        case 6: {
            uint32_t firstCode = U16(uint64_t{offset} + 6);
            uint32_t entryCount = U16(uint64_t{offset} + 8);
            for (uint32_t i = 0; i < entryCount && firstCode + i < kCodeCount; ++i) {
                uint64_t at = uint64_t{offset} + 10 + 2 * uint64_t{i};
                if (!inside(at, 2)) break;
                SetOnce(target, firstCode + i, U16(at));
            }
            return 0;
        }
        default: return -1;
    }
}

// Gives positions in the whole file, not within glyf. The result is empty without both tables and
// may be shorter than the glyph count plus one, so callers must check its size.
std::vector<uint32_t> TrueTypeParser::GlyphStarts() const {
    std::vector<uint32_t> starts;
    uint32_t locaOffset, locaLength, glyfOffset, glyfLength;
    if (!FindTable(SfntTag("loca"), &locaOffset, &locaLength) ||
        !FindTable(SfntTag("glyf"), &glyfOffset, &glyfLength)) {
        return starts;
    }
    bool longFormat = indexToLocFormat_ != 0;
    uint32_t entries = std::min<uint32_t>(numGlyphs_ + 1u, locaLength / (longFormat ? 4 : 2));
    starts.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint64_t at = uint64_t{locaOffset} + (longFormat ? 4 * uint64_t{i} : 2 * uint64_t{i});
        // The short format stores half the offset: 150 means byte 300.
        uint64_t value = longFormat ? U32(at) : uint64_t{U16(at)} * 2;
        // A value equal to the table length is valid, as it marks the end of the last glyph. The
        // first one beyond it ends the list, so indexes still match glyph numbers.
        if (value > glyfLength) break;
        starts.push_back(glyfOffset + static_cast<uint32_t>(value));
    }
    return starts;
}

}  // namespace velpra
