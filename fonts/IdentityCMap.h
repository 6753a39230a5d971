#pragma once
// The CID-to-glyph table of a TrueType CIDFont, its CIDMap text and the CMap
// written for the identity encodings, which maps each two-byte code to the
// CID that indexes the table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velpra {

struct GidEntry {
    uint16_t code = 0;
    uint16_t gid = 0;
};

// Values per CIDMap string: two bytes each, so a string stays well below the
// 65535 bytes that interpreters allow.
inline constexpr size_t kCidMapPieceValues = 16384;

// Entry 0 is (0, 0); then (code, glyph) for every code that maps a glyph,
// in code order.
std::vector<GidEntry> IdentityGidTable(std::span<const uint16_t> codeToGlyph);
// Entry i is (i, the big-endian value at byte 2i); at most 65536 entries.
std::vector<GidEntry> GidTableFromMap(std::span<const uint8_t> map);

// "/CIDMap [" ... "]def\n": the glyph values as four hexadecimal digits, in
// strings of at most kCidMapPieceValues values.
void AppendCidMap(std::string& out, std::span<const GidEntry> table);

// The complete CMap resource cmapName over the table (entries 1 on, merged
// into runs of consecutive codes that share their first byte).
void AppendGeneratedCMap(std::string& out, std::string_view cmapName, std::string_view registry,
                         std::string_view ordering, std::span<const GidEntry> table, uint32_t wMode);

}  // namespace velpra
