// Glyph tables, CIDMap strings and the generated CMap.
#include "fonts/IdentityCMap.h"

#include <algorithm>

#include "fonts/CMapProgram.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Values per line inside a CIDMap string.
constexpr size_t kValuesPerLine = 32;
// Ranges per begincidrange block.
constexpr size_t kRangesPerBlock = 100;
// Codes are stored in 16 bits, so 65536 entries is the most for which GidTableFromMap can still
// give each index its own code.
constexpr size_t kMaxEntries = 65536;

// Works from the top four bits down and always gives four digits, so 0x1A2 becomes 01a2 and bits
// above the low 16 are dropped. AppendCidMap relies on the fixed width, as it writes values with
// no separator.
void AppendHex4(std::string& out, uint32_t value) {
    static const char kHex[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// Codes first to last, both included, take consecutive CIDs; cid is the one for first, which is
// the table index of its entry.
struct Run {
    uint16_t first;
    uint16_t last;
    size_t cid;
};

}  // namespace

std::vector<GidEntry> IdentityGidTable(std::span<const uint16_t> codeToGlyph) {
    std::vector<GidEntry> table{{0, 0}};
    // Stopping before code 65535 keeps the table, with its leading entry, within 65536 entries, so
    // every index still fits a 16-bit CID.
    size_t end = std::min<size_t>(codeToGlyph.size(), 65535);
    for (size_t code = 0; code < end; ++code) {
        if (codeToGlyph[code] != 0) table.push_back({static_cast<uint16_t>(code), codeToGlyph[code]});
    }
    return table;
}

std::vector<GidEntry> GidTableFromMap(std::span<const uint8_t> map) {
    // An odd last byte is ignored: 5 bytes give 2 entries.
    size_t count = std::min(map.size() / 2, kMaxEntries);
    std::vector<GidEntry> table(count);
    for (size_t i = 0; i < count; ++i) {
        table[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>((map[2 * i] << 8) | map[2 * i + 1])};
    }
    return table;
}

void AppendCidMap(std::string& out, std::span<const GidEntry> table) {
    out += "/CIDMap [";
    for (size_t start = 0; start < table.size(); start += kCidMapPieceValues) {
        size_t end = std::min(table.size(), start + kCidMapPieceValues);
        out += '<';
        for (size_t i = start; i < end; ++i) {
            // PostScript skips white space inside a hexadecimal string, so the break does not
            // alter the data.
            if (i > start && (i - start) % kValuesPerLine == 0) out += '\n';
            AppendHex4(out, table[i].gid);
        }
        out += ">\n";
    }
    out += "]def\n";
}

void AppendGeneratedCMap(std::string& out, std::string_view cmapName, std::string_view registry,
                         std::string_view ordering, std::span<const GidEntry> table, uint32_t wMode) {
    // Runs of consecutive codes; a run ends where the first byte changes,
    // as a CMap range may vary in its last byte only.
    std::vector<Run> runs;
    // Entry 0 is left out here because code 0 gets its own range line below.
    for (size_t i = 1; i < table.size(); ++i) {
        uint16_t code = table[i].code;
        // Codes 0041, 0042 and 0044 at indexes 1 to 3 give the runs 0041-0042 from CID 1 and 0044
        // from CID 3. Codes 00ff and 0100 are consecutive but split.
        if (!runs.empty() && code == runs.back().last + 1 && (code & 0xFF00) == (runs.back().first & 0xFF00)) {
            runs.back().last = code;
        } else {
            runs.push_back({code, code, i});
        }
    }
    out += "%!PS-Adobe-3.0 Resource-CMap\n%%DocumentNeededResources: ProcSet (CIDInit)\n"
           "%%IncludeResource: ProcSet (CIDInit)\n%%BeginResource: CMap (";
    out += cmapName;
    out += ")\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
    AppendCidSystemInfo(out, registry, ordering, 0);
    out += "/CMapName /";
    out += cmapName;
    out += " def\n/CMapType 1 def\n/WMode ";
    AppendInt(out, wMode == 1 ? 1 : 0);
    out += " def\n1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n";
    // The first block also maps code 0 to CID 0.
    size_t lines = runs.size() + 1;
    size_t done = 0;
    bool first = true;
    while (done < lines) {
        // A block's count must be written before its lines, so it is fixed first: 250 lines go out
        // as 100, 100 and 50.
        size_t count = std::min(kRangesPerBlock, lines - done);
        AppendInt(out, static_cast<int64_t>(count));
        out += " begincidrange\n";
        for (size_t k = 0; k < count; ++k) {
            if (first) {
                out += "<0000> <0000> 0\n";
                first = false;
                continue;
            }
            // The code 0 line takes position 0, so position n holds run n - 1; the second block
            // starts with runs[99].
            const Run& run = runs[done + k - 1];
            out += '<';
            AppendHex4(out, run.first);
            out += "> <";
            AppendHex4(out, run.last);
            out += "> ";
            AppendInt(out, static_cast<int64_t>(run.cid));
            out += '\n';
        }
        out += "endcidrange\n";
        done += count;
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n";
}

}  // namespace velpra
