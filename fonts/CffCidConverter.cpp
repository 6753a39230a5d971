// Name-keyed to CID-keyed CFF: the Top DICT gains ROS, CIDCount, FDArray and
// FDSelect, the Private DICT moves into the one Font DICT, and the charset
// maps each glyph index to the same CID or to the one a table gives. Every structure is checked against
// the data before any byte of it is copied.
#include "fonts/CffCidConverter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <new>

#include "fonts/GlyphTables.h"

namespace velpra {

namespace {

// Strings every CFF knows; the String INDEX starts after them.
constexpr uint32_t kStandardStrings = 391;
// The highest SID two bytes can hold. ReadNameKeyedFont checks against it before Convert adds two
// strings.
constexpr uint32_t kMaxSid = 65535;
// Also keeps operand indexes below 64, the width of DictEntry::realMask.
constexpr size_t kMaxDictOperands = 48;

// DICT operators; the two-byte ones (escape 12) as 1200 + second byte.
constexpr uint32_t kOpCharset = 15;
constexpr uint32_t kOpEncoding = 16;
constexpr uint32_t kOpCharStrings = 17;
constexpr uint32_t kOpPrivate = 18;
constexpr uint32_t kOpSubrs = 19;
constexpr uint32_t kOpFontMatrix = 1207;
constexpr uint32_t kOpSyntheticBase = 1220;
constexpr uint32_t kOpRos = 1230;
constexpr uint32_t kOpCidCount = 1234;
constexpr uint32_t kOpFdArray = 1236;
constexpr uint32_t kOpFdSelect = 1237;

// An INDEX whose offsets were all checked: they start at 1, never
// decrease, and the last one ends inside the data.
struct CffIndex {
    // Position of the count field; begin to end spans the whole INDEX, so Convert can copy one
    // byte for byte.
    size_t begin = 0;
    size_t end = 0;  // one past the last data byte
    uint32_t count = 0;
    uint32_t offSize = 0;
    size_t offsets = 0;   // position of the first offset
    size_t dataBase = 0;  // position of data byte 1, less one

    // Needs i below count and the same data that ReadIndex accepted, because nothing is checked
    // again here. Offset i + 1 exists for the last item too, as an INDEX holds count + 1 offsets.
    std::span<const uint8_t> Item(std::span<const uint8_t> data, uint32_t i) const {
        size_t first = OffsetAt(data, i);
        size_t last = OffsetAt(data, i + 1);
        return data.subspan(dataBase + first, last - first);
    }

    size_t OffsetAt(std::span<const uint8_t> data, uint32_t i) const {
        size_t value = 0;
        for (uint32_t k = 0; k < offSize; ++k) value = (value << 8) | data[offsets + size_t{i} * offSize + k];
        return value;
    }
};

// On success index.end is where a directly following structure begins, which is how ReadFontStart
// walks from one INDEX to the next. On false, index may be half filled and must not be used.
bool ReadIndex(std::span<const uint8_t> data, size_t position, CffIndex& index) {
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (position > data.size() || data.size() - position < 2) return false;
    index = CffIndex{};
    index.begin = position;
    index.count = (uint32_t{data[position]} << 8) | data[position + 1];
    if (index.count == 0) {
        index.end = position + 2;
        return true;
    }
    if (data.size() - position < 3) return false;
    index.offSize = data[position + 2];
    if (index.offSize < 1 || index.offSize > 4) return false;
    index.offsets = position + 3;
    const uint64_t offsetBytes = uint64_t{index.count + 1} * index.offSize;
    // Must hold before OffsetAt is called, since that reads its bytes unchecked.
    if (offsetBytes > data.size() - index.offsets) return false;
    // Offsets count from 1, hence a base one byte early. With position 0, count 2 and offSize 1,
    // the offsets take bytes 3 to 5 and dataBase is 3 + 3 - 1 = 5. Offsets 1, 3, 4 then put item 0
    // at bytes 6 and 7, item 1 at byte 8, and end at 9.
    index.dataBase = index.offsets + static_cast<size_t>(offsetBytes) - 1;
    const size_t dataRoom = data.size() - index.dataBase;  // at least 1
    size_t previous = 1;
    for (uint32_t i = 0; i <= index.count; ++i) {
        size_t offset = index.OffsetAt(data, i);
        // An offset may equal dataRoom, since the last one points one past the data. Equal
        // neighbours are accepted and stand for an empty item.
        if ((i == 0 && offset != 1) || offset < previous || offset > dataRoom) return false;
        previous = offset;
    }
    index.end = index.dataBase + previous;
    return true;
}

// One DICT entry: its operator, its operands and where its bytes lie.
struct DictEntry {
    uint32_t op = 0;
    size_t begin = 0;  // first operand byte, within the DICT
    size_t end = 0;    // one past the operator
    uint32_t operandCount = 0;
    // Integer operands; the slot of a real operand holds 0 here.
    std::array<int64_t, kMaxDictOperands> values{};
    std::array<double, kMaxDictOperands> reals{};  // the value of a real operand
    uint64_t realMask = 0;  // bit i: operand i is a real number

    // Reads either kind of operand as a double. A missing operand gives 0, which UnitsPerEm turns
    // into 1000.
    double Number(uint32_t i) const {
        if (i >= operandCount) return 0;
        return (realMask >> i & 1) != 0 ? reals[i] : static_cast<double>(values[i]);
    }

    // The operand i as a non-negative integer that fits in size_t.
    bool Offset(uint32_t i, size_t* value) const {
        // A real operand is refused even when its value is whole. A negative one would become a
        // huge position in the cast.
        if (i >= operandCount || (realMask >> i & 1) != 0 || values[i] < 0) return false;
        *value = static_cast<size_t>(values[i]);
        return true;
    }
};

// Operands precede their operator, so one entry is filled until an operator byte closes it, then
// pushed and started afresh. Entries keep the order of the data, which the tests for a leading ROS
// rely on. They are appended, so the caller passes an empty vector.
bool ParseDict(std::span<const uint8_t> dict, std::vector<DictEntry>& entries) {
    DictEntry entry;
    size_t p = 0;
    while (p < dict.size()) {
        const uint8_t b = dict[p];
        if (b <= 21) {
            if (b == 12) {
                if (dict.size() - p < 2) return false;
                // Escape 12 followed by 7 becomes 1207, which cannot be confused with the one-byte
                // operator 7.
                entry.op = 1200 + dict[p + 1];
                p += 2;
            } else {
                entry.op = b;
                p += 1;
            }
            entry.end = p;
            entries.push_back(entry);
            entry = DictEntry{};
            // The next entry starts at its first operand, so begin to end covers operands and
            // operator and can be copied as raw bytes.
            entry.begin = p;
            continue;
        }
        if (entry.operandCount == kMaxDictOperands) return false;
        int64_t value = 0;
        bool real = false;
        const size_t room = dict.size() - p;
        if (b == 28) {
            if (room < 3) return false;
            // The cast to int16_t restores the sign: FF 9C is 65436 unsigned and -100 here.
            value = static_cast<int16_t>((dict[p + 1] << 8) | dict[p + 2]);
            p += 3;
        } else if (b == 29) {
            if (room < 5) return false;
            uint32_t raw = (uint32_t{dict[p + 1]} << 24) | (uint32_t{dict[p + 2]} << 16) |
                           (uint32_t{dict[p + 3]} << 8) | dict[p + 4];
            value = static_cast<int32_t>(raw);
            p += 5;
        } else if (b == 30) {
            // Nibbles up to the one that ends the number.
            real = true;
            ++p;
            bool ended = false;
            std::string text;
            while (p < dict.size() && !ended) {
                // High nibble first. After the leading 1E, the bytes A0 01 FF hold a, 0, 0, 1, f
                // and f, which gives ".001"; the last f is padding that the ended test skips.
                for (const int nibble : {dict[p] >> 4, dict[p] & 0xF}) {
                    if (ended) break;
                    if (nibble <= 9) {
                        text += static_cast<char>('0' + nibble);
                    } else if (nibble == 0xa) {
                        text += '.';
                    } else if (nibble == 0xb) {
                        text += 'E';
                    } else if (nibble == 0xc) {
                        text += "E-";
                    } else if (nibble == 0xe) {
                        text += '-';
                    } else if (nibble == 0xf) {
                        ended = true;
                    }
                    // Bounds the text that damaged data can build up.
                    if (text.size() > 64) return false;
                }
                ++p;
            }
            if (!ended) return false;
            // from_chars, unlike strtod, reads '.' whatever locale the host
            // program has set.
            double parsed = 0;
            const auto read = std::from_chars(text.data(), text.data() + text.size(), parsed);
            // A number that does not parse or is out of range counts as 0 and does not fail the
            // DICT.
            entry.reals[entry.operandCount] = read.ec == std::errc{} && std::isfinite(parsed) ? parsed : 0;
        } else if (b >= 32 && b <= 246) {
            // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
            value = int64_t{b} - 139;
            p += 1;
        } else if (b >= 247 && b <= 250) {
            if (room < 2) return false;
            // Two bytes cover 108 to 1131: 247, 0 gives 108, and 250, 255 gives 3 * 256 + 255 +
            // 108 = 1131.
            value = (int64_t{b} - 247) * 256 + dict[p + 1] + 108;
            p += 2;
        } else if (b >= 251 && b <= 254) {
            if (room < 2) return false;
            // The negative counterpart, -108 to -1131: 254, 255 gives -3 * 256 - 255 - 108 =
            // -1131.
            value = -(int64_t{b} - 251) * 256 - dict[p + 1] - 108;
            p += 2;
        } else {
            return false;
        }
        if (real) entry.realMask |= uint64_t{1} << entry.operandCount;
        entry.values[entry.operandCount++] = value;
    }
    // Operands without an operator end a damaged DICT.
    return entry.operandCount == 0;
}

// The first match wins when an operator is repeated. The pointer leads into entries, so it must
// not be kept once that vector changes.
const DictEntry* FindEntry(const std::vector<DictEntry>& entries, uint32_t op) {
    for (const DictEntry& entry : entries) {
        if (entry.op == op) return &entry;
    }
    return nullptr;
}

void AppendCard16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendCard32(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Every number the converter writes into a DICT takes five bytes, so that
// the DICT sizes are known before the offsets they hold.
void AppendDictNumber(std::vector<uint8_t>& out, size_t value) {
    out.push_back(29);
    AppendCard32(out, value);
}

// Undoes the coding ParseDict uses: 1230 is written as the bytes 12, 30.
void AppendOperator(std::vector<uint8_t>& out, uint32_t op) {
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<uint8_t>(op - 1200));
    } else {
        out.push_back(static_cast<uint8_t>(op));
    }
}

void AppendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Must agree with AppendIndex, because Convert works out positions from it before writing. One
// item of 11 bytes takes 3 + 4 * 2 + 11 = 22 bytes.
size_t IndexSize(size_t count, size_t dataLength) { return count == 0 ? 2 : 3 + 4 * (count + 1) + dataLength; }

// An INDEX of four-byte offsets over items.
void AppendIndex(std::vector<uint8_t>& out, const std::vector<std::span<const uint8_t>>& items) {
    AppendCard16(out, items.size());
    if (items.empty()) return;
    out.push_back(4);
    // The offsets go out before the data, so the items are walked twice. Items of 5 and 8 bytes
    // give the offsets 1, 6 and 14.
    size_t offset = 1;
    AppendCard32(out, offset);
    for (const auto& item : items) {
        offset += item.size();
        AppendCard32(out, offset);
    }
    for (const auto& item : items) AppendBytes(out, item);
}

// The pieces of a name-keyed font that the conversion keeps.
struct NameKeyedFont {
    CffIndex names, topDicts, strings, globalSubrs, charStrings, localSubrs;
    std::vector<DictEntry> top, priv;
    // Views into the caller's data, which must outlive this struct.
    std::span<const uint8_t> topDict, privDict;
    bool hasLocalSubrs = false;
};

// Accepts CID-keyed fonts too; the callers tell them apart. The first four INDEXes follow one
// another without stored positions, so each is read from the end of the one before, while
// CharStrings is reached by an offset from the start of the data.
bool ReadFontStart(std::span<const uint8_t> cff, NameKeyedFont& font) {
    if (cff.size() < 4 || cff[0] != 1 || cff[2] < 4) return false;
    if (!ReadIndex(cff, cff[2], font.names) || !ReadIndex(cff, font.names.end, font.topDicts) ||
        font.topDicts.count == 0 || !ReadIndex(cff, font.topDicts.end, font.strings) ||
        !ReadIndex(cff, font.strings.end, font.globalSubrs)) {
        return false;
    }
    font.topDict = font.topDicts.Item(cff, 0);
    if (!ParseDict(font.topDict, font.top)) return false;
    const DictEntry* charStrings = FindEntry(font.top, kOpCharStrings);
    size_t position = 0;
    // Refusing an empty CharStrings INDEX means a font has at least one glyph from here on;
    // Convert counts on it when it computes glyphs - 2.
    return charStrings != nullptr && charStrings->Offset(0, &position) &&
           ReadIndex(cff, position, font.charStrings) && font.charStrings.count > 0;
}

// Narrows ReadFontStart to what Convert can rewrite: a single font without CID operators or a
// synthetic base, whose Private DICT lies within the data.
bool ReadNameKeyedFont(std::span<const uint8_t> cff, NameKeyedFont& font) {
    if (!ReadFontStart(cff, font)) return false;
    if (font.names.count != 1 || font.topDicts.count != 1) return false;
    for (uint32_t op : {kOpRos, kOpSyntheticBase, kOpCidCount, kOpFdArray, kOpFdSelect}) {
        if (FindEntry(font.top, op) != nullptr) return false;
    }
    const DictEntry* privEntry = FindEntry(font.top, kOpPrivate);
    size_t privSize = 0, privOffset = 0;
    // The operands of Private are its size and then its offset, in that order.
    if (privEntry == nullptr || !privEntry->Offset(0, &privSize) || !privEntry->Offset(1, &privOffset) ||
        privOffset > cff.size() || privSize > cff.size() - privOffset) {
        return false;
    }
    font.privDict = cff.subspan(privOffset, privSize);
    if (!ParseDict(font.privDict, font.priv)) return false;
    if (const DictEntry* subrs = FindEntry(font.priv, kOpSubrs)) {
        size_t relative = 0;
        // Subrs counts from the start of the Private DICT, not of the data: with privOffset 2000
        // and an operand of 60, the INDEX is read at 2060.
        if (!subrs->Offset(0, &relative) || relative > cff.size() - privOffset ||
            !ReadIndex(cff, privOffset + relative, font.localSubrs)) {
            return false;
        }
        font.hasLocalSubrs = true;
    }
    // Convert appends two strings, so the last SID is 391 + count + 1 and must not pass 65535.
    // That leaves room for 65143 strings of the font's own.
    return uint64_t{kStandardStrings} + font.strings.count + 2 <= kMaxSid + 1;
}

// Where the written structures start in the converted program.
struct Layout {
    size_t charset = 0, fdSelect = 0, charStrings = 0, fdArray = 0, priv = 0;
    size_t privSize = 0;
    uint32_t cidCount = 0;
};

// Convert calls this twice, first with positions still zero to learn the size, then with the real
// ones. Both results have the same length because the numbers take five bytes whatever their
// value.
std::vector<uint8_t> BuildTopDict(const NameKeyedFont& font, const Layout& layout) {
    std::vector<uint8_t> dict;
    // ROS comes first: it is what makes the font CID-keyed.
    AppendDictNumber(dict, kStandardStrings + font.strings.count);
    // The new strings come after the font's own: with 10 strings, the registry is SID 401 and the
    // ordering SID 402.
    AppendDictNumber(dict, kStandardStrings + font.strings.count + 1);
    AppendDictNumber(dict, 0);
    AppendOperator(dict, kOpRos);
    for (const DictEntry& entry : font.top) {
        // CharStrings and charset are written anew below with their new positions, Private moves
        // to the Font DICT, and a CID-keyed font has no Encoding.
        if (entry.op == kOpCharset || entry.op == kOpEncoding || entry.op == kOpCharStrings ||
            entry.op == kOpPrivate) {
            continue;
        }
        // Raw bytes keep real numbers exactly as they were. SIDs in them stay right because
        // Convert keeps the font's strings in order.
        AppendBytes(dict, font.topDict.subspan(entry.begin, entry.end - entry.begin));
    }
    AppendDictNumber(dict, layout.cidCount);
    AppendOperator(dict, kOpCidCount);
    AppendDictNumber(dict, layout.charset);
    AppendOperator(dict, kOpCharset);
    AppendDictNumber(dict, layout.charStrings);
    AppendOperator(dict, kOpCharStrings);
    AppendDictNumber(dict, layout.fdArray);
    AppendOperator(dict, kOpFdArray);
    AppendDictNumber(dict, layout.fdSelect);
    AppendOperator(dict, kOpFdSelect);
    return dict;
}

std::vector<uint8_t> BuildPrivateDict(const NameKeyedFont& font) {
    std::vector<uint8_t> dict;
    for (const DictEntry& entry : font.priv) {
        if (entry.op != kOpSubrs) AppendBytes(dict, font.privDict.subspan(entry.begin, entry.end - entry.begin));
    }
    // The local Subrs follow the Private DICT directly.
    if (font.hasLocalSubrs) {
        // The argument is worked out before anything is appended, and this entry takes 5 + 1
        // bytes, so the offset equals the final DICT size. With 40 bytes copied, Subrs is 46 and
        // the DICT is 46 bytes long.
        AppendDictNumber(dict, dict.size() + 6);
        AppendOperator(dict, kOpSubrs);
    }
    return dict;
}

// charset format 0: the CID of each glyph after glyph 0 (which is CID 0).
std::vector<uint8_t> TableCharset(uint32_t glyphs, std::span<const uint16_t> cidToGlyph, uint32_t* cidCount) {
    // 0 marks a glyph without a CID yet, which works because the loop below starts at CID 1.
    std::vector<uint32_t> cidOfGlyph(glyphs, 0);
    uint32_t last = 0;
    for (size_t cid = 1; cid < cidToGlyph.size(); ++cid) {
        uint16_t glyph = cidToGlyph[cid];
        if (glyph == 0 || glyph >= glyphs || cidOfGlyph[glyph] != 0) continue;
        cidOfGlyph[glyph] = static_cast<uint32_t>(cid);
        last = std::max<uint32_t>(last, static_cast<uint32_t>(cid));
    }
    std::vector<uint8_t> charset = {0};
    for (uint32_t glyph = 1; glyph < glyphs; ++glyph) {
        // With 4 glyphs and the table {0, 2, 2}, CID 1 goes to glyph 2 and CID 2 is passed over,
        // so last is 1. Glyph 1 then gets CID 2, glyph 3 gets CID 3, and cidCount becomes 4.
        if (cidOfGlyph[glyph] == 0) cidOfGlyph[glyph] = ++last;
        // CIDs are 16-bit numbers: a table that leaves no room for the
        // glyphs it does not name is not used.
        if (last > 65535) return {};
        AppendCard16(charset, cidOfGlyph[glyph]);
    }
    *cidCount = last + 1;
    return charset;
}

// Expects a font that ReadNameKeyedFont accepted. It first sizes the pieces and fixes their
// positions, then writes them in that same order. A piece added or moved must change in both
// places, or the stored offsets point at the wrong bytes.
void Convert(std::span<const uint8_t> cff, const NameKeyedFont& font, std::span<const uint16_t> cidToGlyph,
             std::vector<uint8_t>& out) {
    const uint32_t glyphs = font.charStrings.count;
    Layout layout;
    layout.cidCount = glyphs;
    std::vector<uint8_t> charset;
    // When the table cannot be used, the result is empty and cidCount keeps the glyph count, which
    // suits the identity charset below.
    if (!cidToGlyph.empty()) charset = TableCharset(glyphs, cidToGlyph, &layout.cidCount);
    if (!charset.empty()) {
    } else if (glyphs == 1) {
        charset = {0};
    } else {
        // glyph 0 is CID 0, the range covers the rest.
        charset = {2};
        AppendCard16(charset, 1);
        // A range stores its first CID and how many follow it: 5 glyphs give 1 and 3, for CIDs 1
        // to 4.
        AppendCard16(charset, glyphs - 2);
    }
    // FDSelect format 3: one range, every glyph in Font DICT 0.
    std::vector<uint8_t> fdSelect = {3};
    AppendCard16(fdSelect, 1);
    AppendCard16(fdSelect, 0);
    fdSelect.push_back(0);
    // The sentinel that closes the range, one past the last glyph index.
    AppendCard16(fdSelect, glyphs);

    std::vector<std::span<const uint8_t>> strings;
    size_t stringBytes = 0;
    for (uint32_t i = 0; i < font.strings.count; ++i) {
        strings.push_back(font.strings.Item(cff, i));
        stringBytes += strings.back().size();
    }
    static constexpr uint8_t kRegistry[] = {'A', 'd', 'o', 'b', 'e'};
    static constexpr uint8_t kOrdering[] = {'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
    // Registry before ordering, as BuildTopDict numbers them.
    strings.emplace_back(kRegistry);
    strings.emplace_back(kOrdering);
    // The arrays have no terminating zero, so this adds 5 + 8 = 13 bytes.
    stringBytes += sizeof kRegistry + sizeof kOrdering;

    const std::vector<uint8_t> privDict = BuildPrivateDict(font);
    const std::span<const uint8_t> nameIndex = cff.subspan(font.names.begin, font.names.end - font.names.begin);
    const std::span<const uint8_t> globalSubrs =
        cff.subspan(font.globalSubrs.begin, font.globalSubrs.end - font.globalSubrs.begin);
    const std::span<const uint8_t> charStrings =
        cff.subspan(font.charStrings.begin, font.charStrings.end - font.charStrings.begin);
    const size_t fontDictSize = 5 + 5 + 1;

    // The positions in layout are still zero; only the length of this DICT is used.
    const size_t topDictSize = BuildTopDict(font, layout).size();
    size_t position = 4 + nameIndex.size() + IndexSize(1, topDictSize) + IndexSize(strings.size(), stringBytes) +
                      globalSubrs.size();
    layout.charset = position;
    position += charset.size();
    layout.fdSelect = position;
    position += fdSelect.size();
    layout.charStrings = position;
    position += charStrings.size();
    layout.fdArray = position;
    position += IndexSize(1, fontDictSize);
    layout.priv = position;
    layout.privSize = privDict.size();

    std::vector<uint8_t> fontDict;
    AppendDictNumber(fontDict, layout.privSize);
    AppendDictNumber(fontDict, layout.priv);
    AppendOperator(fontDict, kOpPrivate);
    const std::vector<uint8_t> topDict = BuildTopDict(font, layout);

    out = {1, 0, 4, 4};
    AppendBytes(out, nameIndex);
    AppendIndex(out, {topDict});
    AppendIndex(out, strings);
    AppendBytes(out, globalSubrs);
    AppendBytes(out, charset);
    AppendBytes(out, fdSelect);
    // Charstrings can be copied unchanged because glyph order stays the same and both kinds of
    // subroutine INDEX are copied whole, so subroutine numbers keep their meaning.
    AppendBytes(out, charStrings);
    AppendIndex(out, {fontDict});
    AppendBytes(out, privDict);
    if (font.hasLocalSubrs) {
        // Must come straight after privDict, where the Subrs offset from BuildPrivateDict points.
        AppendBytes(out, cff.subspan(font.localSubrs.begin, font.localSubrs.end - font.localSubrs.begin));
    }
}

// Units per em of a glyph matrix whose first element is scale; 1000 for
// a matrix no renderer would draw with.
float UnitsPerEm(double scale) {
    // The negated test catches NaN as well as zero and negative values.
    if (!(scale > 0)) return 1000;
    const double units = 1 / scale;
    // 0.001 gives 1000 and 1/2048 gives 2048, while 0.5 gives 2, which is below 16 and falls back
    // to 1000.
    return units >= 16 && units <= 65536 ? static_cast<float>(units) : 1000;
}

}  // namespace

// Also used by ConvertCffToCidKeyed to check its own output. On false, summary may already hold
// some values.
bool ReadCffFontSummary(std::span<const uint8_t> cff, CffFontSummary& summary) {
    summary = CffFontSummary{};
    NameKeyedFont font;
    try {
        if (!ReadFontStart(cff, font)) return false;
        summary.glyphCount = font.charStrings.count;
        summary.cidKeyed = !font.top.empty() && font.top.front().op == kOpRos;
        if (!summary.cidKeyed) {
            const DictEntry* topMatrix = FindEntry(font.top, kOpFontMatrix);
            summary.unitsPerEm = UnitsPerEm(topMatrix != nullptr ? topMatrix->Number(0) : 0.001);
            return true;
        }
        const DictEntry* fdArray = FindEntry(font.top, kOpFdArray);
        size_t position = 0;
        CffIndex fontDicts;
        if (fdArray == nullptr || !fdArray->Offset(0, &position) || !ReadIndex(cff, position, fontDicts)) return false;
        summary.fontDictCount = fontDicts.count;
        // The glyph matrix of a CID-keyed font is the Font DICT's times the
        // Top DICT's; either may be left out.
        std::vector<DictEntry> fontDict;
        const DictEntry* fdMatrix = nullptr;
        // A first Font DICT that is absent or does not parse counts as one without a matrix; the
        // summary still succeeds.
        if (fontDicts.count > 0 && ParseDict(fontDicts.Item(cff, 0), fontDict)) {
            fdMatrix = FindEntry(fontDict, kOpFontMatrix);
        }
        const DictEntry* topMatrix = FindEntry(font.top, kOpFontMatrix);
        double scale = 0.001;
        if (topMatrix != nullptr || fdMatrix != nullptr) {
            scale = (topMatrix != nullptr ? topMatrix->Number(0) : 1) * (fdMatrix != nullptr ? fdMatrix->Number(0) : 1);
        }
        summary.unitsPerEm = UnitsPerEm(scale);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadCffGlyphNames(std::span<const uint8_t> cff, std::vector<std::string>& names) {
    names.clear();
    try {
        NameKeyedFont font;
        if (!ReadFontStart(cff, font) || (!font.top.empty() && font.top.front().op == kOpRos)) return false;
        const uint32_t glyphs = font.charStrings.count;
        const DictEntry* charsetEntry = FindEntry(font.top, kOpCharset);
        size_t position = 0;
        // Without a charset entry position stays 0, which selects the predefined charset below.
        if (charsetEntry != nullptr && !charsetEntry->Offset(0, &position)) return false;
        std::vector<uint32_t> sids = {0};
        if (position == 0) {
            // The predefined ISO Adobe charset: glyph i is SID i.
            for (uint32_t glyph = 1; glyph < glyphs; ++glyph) sids.push_back(glyph);
        } else if (position <= 2) {
            return false;  // the expert charsets name no text glyphs
        } else {
            if (position >= cff.size()) return false;
            const uint8_t format = cff[position++];
            auto card16 = [&](size_t at) { return (uint32_t{cff[at]} << 8) | cff[at + 1]; };
            // sids already holds glyph 0, which the charset data leaves out. A range adds at least
            // its first SID, so the loop always advances.
            while (sids.size() < glyphs) {
                if (format == 0) {
                    if (cff.size() - position < 2) return false;
                    sids.push_back(card16(position));
                    position += 2;
                } else if (format == 1 || format == 2) {
                    const size_t size = format == 1 ? 3 : 4;
                    if (cff.size() - position < size) return false;
                    uint32_t first = card16(position);
                    uint32_t left = format == 1 ? cff[position + 2] : card16(position + 2);
                    position += size;
                    // left counts the SIDs after first, hence the <=. A range that runs past the
                    // last glyph is cut off there.
                    for (uint32_t k = 0; k <= left && sids.size() < glyphs; ++k) sids.push_back(first + k);
                } else {
                    return false;
                }
            }
        }
        for (uint32_t sid : sids) {
            if (sid < kStandardStrings) {
                names.emplace_back(CffIsoAdobeName(sid));
            } else if (sid - kStandardStrings < font.strings.count) {
                std::span<const uint8_t> text = font.strings.Item(cff, sid - kStandardStrings);
                names.emplace_back(text.begin(), text.end());
            } else {
                // The empty entry keeps later names at their own glyph index.
                names.emplace_back();
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        names.clear();
        return false;
    }
}

// cff must not view the storage of out, which is cleared before cff is read.
bool ConvertCffToCidKeyed(std::span<const uint8_t> cff, std::vector<uint8_t>& out,
                          std::span<const uint16_t> cidToGlyph) {
    out.clear();
    try {
        NameKeyedFont font;
        if (!ReadNameKeyedFont(cff, font)) return false;
        Convert(cff, font, cidToGlyph, out);
        // The result must read back as the same font, now CID-keyed.
        CffFontSummary summary;
        if (!ReadCffFontSummary(out, summary) || !summary.cidKeyed || summary.fontDictCount != 1 ||
            summary.glyphCount != font.charStrings.count) {
            out.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace velpra
