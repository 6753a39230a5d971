// Name-keyed CFF programs rewritten as CID-keyed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/CffCidConverter.h"
#include "fonts/CffFontSet.h"
#include "fonts/TrueTypeParser.h"

using namespace velpra;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A DICT integer in five bytes.
void PutNumber(Bytes& out, int32_t v) {
    out.push_back(29);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
}

Bytes Index(const std::vector<Bytes>& items) {
    Bytes out;
    Put16(out, items.size());
    if (items.empty()) return out;
    out.push_back(1);
    size_t offset = 1;
    out.push_back(static_cast<uint8_t>(offset));
    for (const Bytes& item : items) out.push_back(static_cast<uint8_t>(offset += item.size()));
    for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
    return out;
}

struct TinyFont {
    Bytes data;
    size_t charStrings = 0;  // where the CharStrings INDEX starts
    size_t priv = 0;         // where the Private DICT starts
};

// A three-glyph name-keyed font: a version string, global and local
// subroutines, a charset, and Top DICT offsets that point at them.
TinyFont MakeTinyFont(uint32_t names = 1, const Bytes& matrix = {}) {
    const Bytes charset = {0, 0, 34, 0, 35};  // format 0: "A", "B"
    const Bytes charStrings = Index({{139, 14}, {139, 10, 14}, {139, 139, 11, 14}});
    const Bytes localSubrs = Index({{11}});
    Bytes privDict;
    PutNumber(privDict, 500);
    privDict.push_back(20);  // defaultWidthX
    PutNumber(privDict, 0);  // Subrs offset, set below
    privDict.push_back(19);
    const size_t subrsOperand = privDict.size() - 6;

    std::vector<Bytes> nameItems;
    for (uint32_t i = 0; i < names; ++i) nameItems.push_back({'T', 'i', 'n', 'y'});
    const Bytes nameIndex = Index(nameItems);
    auto topDict = [&](size_t charsetAt, size_t charStringsAt, size_t privAt) {
        Bytes dict = matrix;
        PutNumber(dict, 391);
        dict.push_back(0);  // version: the first string
        dict.insert(dict.end(), {139, 139, 139, 139, 5});  // FontBBox 0 0 0 0
        PutNumber(dict, static_cast<int32_t>(charsetAt));
        dict.push_back(15);
        PutNumber(dict, static_cast<int32_t>(charStringsAt));
        dict.push_back(17);
        PutNumber(dict, static_cast<int32_t>(privDict.size()));
        PutNumber(dict, static_cast<int32_t>(privAt));
        dict.push_back(18);
        return dict;
    };
    const Bytes strings = Index({{'1', '.', '0'}});
    const Bytes globalSubrs = Index({{11}});
    const size_t topSize = Index({topDict(0, 0, 0)}).size();
    const size_t charsetAt = 4 + nameIndex.size() + topSize + strings.size() + globalSubrs.size();
    const size_t charStringsAt = charsetAt + charset.size();
    const size_t privAt = charStringsAt + charStrings.size();
    // The local Subrs follow the Private DICT after a gap of three bytes.
    const int32_t subrsRelative = static_cast<int32_t>(privDict.size() + 3);
    Bytes subrsNumber;
    PutNumber(subrsNumber, subrsRelative);
    std::copy(subrsNumber.begin(), subrsNumber.end(), privDict.begin() + static_cast<ptrdiff_t>(subrsOperand));

    TinyFont font;
    font.data = {1, 0, 4, 1};
    for (const Bytes& part : {nameIndex, Index({topDict(charsetAt, charStringsAt, privAt)}), strings, globalSubrs,
                              charset, charStrings, privDict, Bytes{0, 0, 0}, localSubrs}) {
        font.data.insert(font.data.end(), part.begin(), part.end());
    }
    font.charStrings = charStringsAt;
    font.priv = privAt;
    return font;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(CffCidConversionTest, ConvertsANameKeyedFont) {
    const TinyFont font = MakeTinyFont();
    CffFontSummary before;
    ASSERT_TRUE(ReadCffFontSummary(font.data, before));
    EXPECT_FALSE(before.cidKeyed);
    EXPECT_EQ(before.glyphCount, 3u);

    Bytes converted;
    ASSERT_TRUE(ConvertCffToCidKeyed(font.data, converted));
    CffFontSummary after;
    ASSERT_TRUE(ReadCffFontSummary(converted, after));
    EXPECT_TRUE(after.cidKeyed);
    EXPECT_EQ(after.glyphCount, 3u);
    EXPECT_EQ(after.fontDictCount, 1u);
    // The font set still defines the font under its own name.
    std::string name;
    EXPECT_EQ(ReadCffFontName(converted, name), 0);
    EXPECT_EQ(name, "Tiny");
    // Registry and ordering join the strings; glyph programs, the global
    // and the local Subrs are carried over byte for byte.
    EXPECT_TRUE(Contains(converted, {'1', '.', '0', 'A', 'd', 'o', 'b', 'e', 'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}));
    EXPECT_TRUE(Contains(converted, {0, 3, 1, 1, 3, 6, 10, 139, 14, 139, 10, 14, 139, 139, 11, 14}));
    EXPECT_TRUE(Contains(converted, {0, 1, 1, 1, 2, 11}));
    // Identity charset (format 2, CIDs 1 and up for glyphs 1 and 2) and
    // FDSelect (format 3, one range over all three glyphs).
    EXPECT_TRUE(Contains(converted, {2, 0, 1, 0, 1, 3, 0, 1, 0, 0, 0, 0, 3}));

    // A CID-keyed program is left alone.
    Bytes again;
    EXPECT_FALSE(ConvertCffToCidKeyed(converted, again));
    EXPECT_TRUE(again.empty());
}

TEST(CffCidConversionTest, GlyphUnitsFollowTheFontMatrix) {
    // FontMatrix [1/2048 0 0 1/2048 0 0], the scale as a real of nibbles.
    const Bytes real = {30, 0x0a, 0x00, 0x04, 0x88, 0x28, 0x12, 0x5f};
    Bytes matrix;
    for (int i = 0; i < 6; ++i) {
        if (i == 0 || i == 3) {
            matrix.insert(matrix.end(), real.begin(), real.end());
        } else {
            matrix.push_back(139);
        }
    }
    matrix.insert(matrix.end(), {12, 7});
    struct Case {
        const char* what;
        Bytes matrix;
        float unitsPerEm;
    };
    const Case cases[] = {
        {"no matrix", {}, 1000},
        {"a TrueType-sized em", matrix, 2048},
        {"a matrix no renderer draws with", {139, 139, 139, 139, 139, 139, 12, 7}, 1000},
    };
    for (const Case& c : cases) {
        const TinyFont font = MakeTinyFont(1, c.matrix);
        CffFontSummary summary;
        ASSERT_TRUE(ReadCffFontSummary(font.data, summary)) << c.what;
        EXPECT_FLOAT_EQ(summary.unitsPerEm, c.unitsPerEm) << c.what;
        // Rewritten as CID-keyed, the glyphs keep their size.
        Bytes converted;
        ASSERT_TRUE(ConvertCffToCidKeyed(font.data, converted)) << c.what;
        ASSERT_TRUE(ReadCffFontSummary(converted, summary)) << c.what;
        EXPECT_FLOAT_EQ(summary.unitsPerEm, c.unitsPerEm) << c.what;
    }
}

TEST(CffCidConversionTest, LeavesUnusualAndDamagedDataAlone) {
    const TinyFont font = MakeTinyFont();
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes data = font.data;
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<ptrdiff_t>(at));
        return data;
    };
    const size_t end = font.data.size();
    struct Case {
        const char* what;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"two fonts in the set", MakeTinyFont(2).data},
        {"header of major version 2", patched(0, {2})},
        {"header size beyond the data", Bytes{1, 0, 200, 1}},
        {"CharStrings INDEX with offset size 5", patched(font.charStrings + 2, {5})},
        {"CharStrings data past the end", patched(font.charStrings + 6, {0xFF})},
        {"Private DICT with a reserved byte", patched(font.priv, {255})},
        {"Private DICT operands without an operator", patched(font.priv + 11, {139})},
        {"local Subrs past the end", patched(font.priv + 7, {0x7F})},
        {"cut in the local Subrs", Bytes(font.data.begin(), font.data.begin() + static_cast<ptrdiff_t>(end - 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out = {1};
        EXPECT_FALSE(ConvertCffToCidKeyed(c.data, out));
        EXPECT_TRUE(out.empty());
    }
    // Every cut and every byte changed to each of a few values stays in
    // bounds (the sanitizer builds check the reads); what converts reads
    // back as CID-keyed.
    for (size_t length = 0; length < end; ++length) {
        Bytes out;
        EXPECT_FALSE(ConvertCffToCidKeyed({font.data.data(), length}, out)) << length;
    }
    for (size_t at = 0; at < end; ++at) {
        for (uint8_t value : {0x00, 0x01, 0x0C, 0x1C, 0x1D, 0x1E, 0x7F, 0xFF}) {
            Bytes out;
            if (ConvertCffToCidKeyed(patched(at, {value}), out)) {
                CffFontSummary summary;
                EXPECT_TRUE(ReadCffFontSummary(out, summary) && summary.cidKeyed) << at;
            }
        }
    }
}

// A table of glyphs by CID becomes the charset (format 0); glyphs it does
// not name get CIDs past its last, a glyph named twice keeps its first CID,
// and a table that leaves no 16-bit CID for the rest is not used.
TEST(CffCidConversionTest, CidTablesBecomeTheCharset) {
    const TinyFont font = MakeTinyFont();
    struct Case {
        std::vector<uint16_t> table;
        Bytes charset;  // format 0 and the CIDs of glyphs 1 and 2, then FDSelect's start
        uint8_t cidCountLow;
    };
    std::vector<uint16_t> high(65536, 0);
    high[65535] = 1;
    const Case cases[] = {
        {{0, 2, 1}, {0, 0, 2, 0, 1, 3}, 3},
        {{0, 0, 0, 1, 1, 7}, {0, 0, 3, 0, 4, 3}, 5},
        {high, {2, 0, 1, 0, 1, 3}, 3},
    };
    for (const Case& c : cases) {
        Bytes converted;
        ASSERT_TRUE(ConvertCffToCidKeyed(font.data, converted, c.table));
        EXPECT_TRUE(Contains(converted, c.charset)) << c.table.size();
        // CIDCount (operator 12 34) as a five-byte integer.
        EXPECT_TRUE(Contains(converted, {29, 0, 0, 0, c.cidCountLow, 12, 34})) << c.table.size();
    }
}

// The glyph names of the charset: custom strings and the ISO Adobe
// standard strings, by glyph index.
TEST(CffCidConversionTest, GlyphNamesComeFromTheCharset) {
    TinyFont font = MakeTinyFont();
    std::vector<std::string> names;
    ASSERT_TRUE(ReadCffGlyphNames(font.data, names));
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "A", "B"}));
    // SID 391 is the font's first own string.
    const Bytes charset = {0, 0, 34, 0, 35};
    auto at = std::search(font.data.begin(), font.data.end(), charset.begin(), charset.end());
    ASSERT_NE(at, font.data.end());
    at[3] = 0x01;
    at[4] = 0x87;
    ASSERT_TRUE(ReadCffGlyphNames(font.data, names));
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "A", "1.0"}));
    // CID-keyed programs and cut data have no names to give.
    Bytes converted;
    ASSERT_TRUE(ConvertCffToCidKeyed(font.data, converted));
    EXPECT_FALSE(ReadCffGlyphNames(converted, names));
    for (size_t length = 0; length < font.data.size(); ++length) {
        std::vector<std::string> cut;
        (void)ReadCffGlyphNames({font.data.data(), length}, cut);
    }
}

TEST(CffCidConversionTest, ConvertsAnInstalledOpenTypeFont) {
    const char* path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    std::ifstream file(path, std::ios::binary);
    if (!file) GTEST_SKIP() << "no " << path;
    const Bytes otf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TrueTypeParser container;
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(container.ParseDirectory(otf), 0);
    ASSERT_TRUE(container.FindTable(SfntTag("CFF "), &offset, &length));
    const std::span<const uint8_t> cff = std::span<const uint8_t>(otf).subspan(offset, length);

    CffFontSummary before, after;
    ASSERT_TRUE(ReadCffFontSummary(cff, before));
    ASSERT_FALSE(before.cidKeyed);
    Bytes converted;
    ASSERT_TRUE(ConvertCffToCidKeyed(cff, converted));
    ASSERT_TRUE(ReadCffFontSummary(converted, after));
    EXPECT_TRUE(after.cidKeyed);
    EXPECT_EQ(after.glyphCount, before.glyphCount);
    EXPECT_GT(after.glyphCount, 100u);
}
