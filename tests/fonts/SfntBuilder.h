/*
 * Assembles big-endian font data in std::string buffers, so that a test knows each byte a parser
 * will read. The subtable builders feed CmapTable, whose result goes with HeadTable and MaxpTable
 * into the map that BuildSfnt lays out as a file. Both containers compute their offsets from the
 * number of entries, collect the contents in a separate body and join the two at the end.
 * Checksums and binary search fields stay zero.
 */
#pragma once
// Builds small TrueType files and cmap subtables for the font tests.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velpra::test {

// Keeps the low 16 bits only, which Format4 callers use for negative deltas: 0x10000 + 10 - 0x41
// is written as 0xFFC9, or -55.
inline void PutU16(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
inline void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

// tables: tag -> contents, written in tag order, each padded to 4 bytes.
inline std::string BuildSfnt(const std::map<std::string, std::string>& tables, uint32_t version = 0x00010000) {
    std::string out;
    PutU32(out, version);
    PutU16(out, static_cast<uint32_t>(tables.size()));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    // Contents start after 12 header bytes and 16 per table, so four tables put the first at
    // offset 76.
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    std::string body;
    for (const auto& [tag, data] : tables) {
        // The tag is appended as it stands and must be four bytes long, or the directory entries
        // after it shift.
        out += tag;
        PutU32(out, 0);
        PutU32(out, offset + static_cast<uint32_t>(body.size()));
        PutU32(out, static_cast<uint32_t>(data.size()));
        body += data;
        while (body.size() % 4) body += '\0';
    }
    return out + body;
}

// head with the bounding box and loca format; maxp with numGlyphs.
inline std::string HeadTable(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax, uint16_t locFormat = 0) {
    std::string head(54, '\0');
    auto put = [&](size_t at, uint16_t v) {
        head[at] = static_cast<char>(v >> 8);
        head[at + 1] = static_cast<char>(v & 0xFF);
    };
    put(18, 1000);  // unitsPerEm
    put(36, static_cast<uint16_t>(xMin));
    put(38, static_cast<uint16_t>(yMin));
    put(40, static_cast<uint16_t>(xMax));
    put(42, static_cast<uint16_t>(yMax));
    put(50, locFormat);
    return head + std::string(2, '\0');
}
inline std::string MaxpTable(uint16_t glyphs) {
    std::string maxp;
    PutU32(maxp, 0x00010000);
    PutU16(maxp, glyphs);
    return maxp + std::string(26, '\0');
}

inline std::string Format0(const std::map<uint32_t, uint8_t>& map) {
    std::string t;
    PutU16(t, 0);
    PutU16(t, 262);
    PutU16(t, 0);
    for (uint32_t c = 0; c < 256; ++c) t += static_cast<char>(map.count(c) ? map.at(c) : 0);
    return t;
}

// One segment per (start, end, delta) with idRangeOffset 0, plus the final
// 0xFFFF segment.
inline std::string Format4(std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> segments) {
    // With delta 1 the code 0xFFFF wraps to glyph 0. Segments are not sorted here, so callers pass
    // them in ascending order.
    segments.push_back({{0xFFFF, 0xFFFF}, 1});
    uint32_t n = static_cast<uint32_t>(segments.size());
    std::string t;
    PutU16(t, 4);
    // Fourteen header bytes, two of padding and four arrays of n values: one segment plus the
    // final one gives 32.
    PutU16(t, 16 + 8 * n);
    PutU16(t, 0);
    PutU16(t, 2 * n);
    PutU16(t, 0);
    PutU16(t, 0);
    PutU16(t, 0);
    for (auto& s : segments) PutU16(t, s.first.second);
    PutU16(t, 0);
    for (auto& s : segments) PutU16(t, s.first.first);
    for (auto& s : segments) PutU16(t, s.second);
    for (size_t i = 0; i < n; ++i) PutU16(t, 0);
    return t;
}

inline std::string Format6(uint32_t first, const std::vector<uint16_t>& glyphs) {
    std::string t;
    PutU16(t, 6);
    PutU16(t, 10 + 2 * static_cast<uint32_t>(glyphs.size()));
    PutU16(t, 0);
    PutU16(t, first);
    PutU16(t, static_cast<uint32_t>(glyphs.size()));
    for (uint16_t g : glyphs) PutU16(t, g);
    return t;
}

// A cmap of (platform, encoding, subtable) records in the order given.
inline std::string CmapTable(const std::vector<std::pair<std::pair<uint16_t, uint16_t>, std::string>>& records) {
    std::string t;
    PutU16(t, 0);
    PutU16(t, static_cast<uint32_t>(records.size()));
    // Offsets count from the start of the cmap table; a single record puts its subtable at 12.
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
    std::string body;
    for (const auto& r : records) {
        PutU16(t, r.first.first);
        PutU16(t, r.first.second);
        PutU32(t, offset + static_cast<uint32_t>(body.size()));
        body += r.second;
    }
    return t + body;
}

}  // namespace velpra::test
