// The TrueType reader, the code-to-glyph relation and the sfnts breaks.
#include <gtest/gtest.h>

#include <string>

#include "fonts/FontEncoding.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/Type42Writer.h"
#include "SfntBuilder.h"
#include "resources/OpenFileFixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string FontWithCmap(const std::string& cmap) {
    return BuildSfnt({{"cmap", cmap}, {"head", HeadTable(-10, -20, 900, 800)}, {"maxp", MaxpTable(300)}});
}

}  // namespace

TEST(TrueTypeParserTest, DirectoryHeadAndMaxp) {
    std::string font = FontWithCmap(CmapTable({{{3, 1}, Format6(65, {5})}}));
    TrueTypeParser parser;
    ASSERT_EQ(parser.Parse(Bytes(font), false), 0);
    EXPECT_EQ(parser.NumGlyphs(), 300);
    EXPECT_EQ(parser.BoundingBox()[0], -10);
    EXPECT_EQ(parser.BoundingBox()[3], 800);
    EXPECT_EQ(parser.CodeToGlyph()[65], 5);

    EXPECT_EQ(parser.Parse(Bytes(font.substr(0, 12)), false), -1);
    // A directory that claims more tables than the file holds.
    std::string many = font;
    many[4] = 0x10;
    EXPECT_EQ(parser.Parse(Bytes(many), false), -1);
    // No cmap, and a short head that only leaves the box at zero.
    std::string bare = BuildSfnt({{"head", std::string(20, '\0')}, {"maxp", MaxpTable(3)}});
    EXPECT_EQ(parser.Parse(Bytes(bare), false), -1);
    EXPECT_EQ(parser.BoundingBox()[2], 0);
}

TEST(TrueTypeParserTest, CmapFormats) {
    // (1,0) format 0 before (3,1) format 4: the Macintosh table wins for 0-255.
    std::string macFirst = FontWithCmap(CmapTable({
        {{1, 0}, Format0({{65, 10}, {66, 11}})},
        {{3, 1}, Format4({{{65, 90}, 100}, {{0x2019, 0x2019}, static_cast<uint32_t>(0x10000 - 0x2019 + 7)}})},
    }));
    TrueTypeParser parser;
    ASSERT_EQ(parser.Parse(Bytes(macFirst), false), 0);
    EXPECT_EQ(parser.CodeToGlyph()[65], 10);
    EXPECT_EQ(parser.CodeToGlyph()[66], 11);
    EXPECT_EQ(parser.CodeToGlyph()[67], 167);
    EXPECT_EQ(parser.CodeToGlyph()[0x2019], 7);
    EXPECT_TRUE(parser.HasMacRomanSubtable());
    EXPECT_TRUE(parser.HasUnicodeSubtable());
    EXPECT_EQ(parser.UnicodeToGlyph()[65], 165);

    // A symbol font mapped at F020-F0FF lands on 20-FF.
    std::string symbol = FontWithCmap(CmapTable({{{3, 0}, Format4({{{0xF020, 0xF0FF}, 0x10000 - 0xF020 + 3}})}}));
    ASSERT_EQ(parser.Parse(Bytes(symbol), false), 0);
    auto folded = BuildGlyphForCode(parser, true, nullptr);
    EXPECT_EQ(folded[0x20], 3);
    EXPECT_EQ(folded[0xFF], 3 + 0xDF);
    EXPECT_EQ(folded[0x1F], 0);

    // Format 2: one-byte codes through subheader 0, two-byte codes 0x81xx.
    std::string f2;
    PutU16(f2, 2);
    std::string keys(512, '\0');
    keys[2 * 0x81 + 1] = 8;  // high byte 0x81 -> subheader 1
    std::string body;
    PutU16(body, 0x41);  // subheader 0: firstCode, entryCount, idDelta, idRangeOffset
    PutU16(body, 2);
    PutU16(body, 0);
    PutU16(body, 2 + 8);  // from this field over subheader 1 to the glyphs
    PutU16(body, 0x40);  // subheader 1
    PutU16(body, 1);
    PutU16(body, 5);
    PutU16(body, 2 + 4);
    PutU16(body, 20);  // glyphs of subheader 0
    PutU16(body, 21);
    PutU16(body, 30);  // glyph of subheader 1
    PutU16(f2, 6 + 512 + static_cast<uint32_t>(body.size()));
    PutU16(f2, 0);
    f2 += keys + body;
    ASSERT_EQ(parser.Parse(Bytes(FontWithCmap(CmapTable({{{3, 1}, f2}}))), false), 0);
    EXPECT_EQ(parser.CodeToGlyph()[0x41], 20);
    EXPECT_EQ(parser.CodeToGlyph()[0x42], 21);
    EXPECT_EQ(parser.CodeToGlyph()[0x8140], 35);

    // Format 6 alone is accepted; format 12 alone is not, beside format 4 it is skipped.
    ASSERT_EQ(parser.Parse(Bytes(FontWithCmap(CmapTable({{{3, 1}, Format6(0x30, {4, 0, 6})}}))), false), 0);
    EXPECT_EQ(parser.CodeToGlyph()[0x30], 4);
    EXPECT_EQ(parser.CodeToGlyph()[0x31], 0);
    EXPECT_EQ(parser.CodeToGlyph()[0x32], 6);
    std::string f12;
    PutU16(f12, 12);
    PutU16(f12, 0);
    PutU32(f12, 16);
    PutU32(f12, 0);
    PutU32(f12, 0);
    EXPECT_EQ(parser.Parse(Bytes(FontWithCmap(CmapTable({{{3, 10}, f12}}))), false), -1);
    EXPECT_EQ(parser.Parse(Bytes(FontWithCmap(CmapTable({{{3, 10}, f12}, {{3, 1}, Format6(0x30, {4})}}))), false), 0);
    EXPECT_EQ(parser.CodeToGlyph()[0x30], 4);
    // Format 3 and a subtable past the end of the file are errors.
    std::string f3;
    PutU16(f3, 3);
    PutU16(f3, 6);
    PutU16(f3, 0);
    EXPECT_EQ(parser.Parse(Bytes(FontWithCmap(CmapTable({{{3, 1}, f3}}))), false), -1);
    std::string cut = FontWithCmap(CmapTable({{{3, 1}, Format6(0x30, {4})}}));
    cut[12 + 8] = 0x7F;  // the cmap table's offset
    EXPECT_EQ(parser.Parse(Bytes(cut), false), -1);
}

TEST(TrueTypeParserTest, IdentityNeedsLoca) {
    std::string loca(2 * 4, '\0');
    std::string font = BuildSfnt({{"head", HeadTable(0, 0, 1, 1)}, {"loca", loca}, {"maxp", MaxpTable(3)}});
    TrueTypeParser parser;
    ASSERT_EQ(parser.Parse(Bytes(font), true), 0);
    EXPECT_EQ(parser.CodeToGlyph()[2], 2);
    EXPECT_EQ(parser.CodeToGlyph()[3], 0);
    // loca for 60000 glyphs would pass the end of the file.
    std::string shortLoca = BuildSfnt({{"head", HeadTable(0, 0, 1, 1)}, {"loca", loca}, {"maxp", MaxpTable(60000)}});
    EXPECT_EQ(parser.Parse(Bytes(shortLoca), true), -1);
}

TEST(SfntsBreaksTest, BreaksAtBoundariesWithinTheLimit) {
    // Tables end at 20000, 40000 and 100000; glyphs inside the last table.
    EXPECT_EQ(SfntsBreaks(40000, {0, 20000, 40000}), (std::vector<uint32_t>{20000, 40000}));
    EXPECT_EQ(SfntsBreaks(100000, {0, 20000, 40000, 60000, 70000, 100000}),
              (std::vector<uint32_t>{20000, 40000, 70000, 100000}));
    // A table longer than a piece without inner boundaries is cut at the limit.
    EXPECT_EQ(SfntsBreaks(70000, {0, 70000}), (std::vector<uint32_t>{32768, 65536, 70000}));
    EXPECT_EQ(SfntsBreaks(0, {}), std::vector<uint32_t>{});
    // Odd boundaries are passed over: the pad byte must follow an even count.
    EXPECT_EQ(SfntsBreaks(50001, {0, 31297, 31296, 40001, 50001}), (std::vector<uint32_t>{31296, 50001}));
}

namespace {
class Type42Test : public OpenFileFixture {};
}  // namespace

TEST_F(Type42Test, NonSymbolicFontsGoThroughGlyphNames) {
    PdfBuilder b = OnePage();
    b.Object(10, "/WinAnsiEncoding");
    b.Object(11, "<< /Differences [65 /Euro /uni0042] >>");
    Open(b.Build());
    // U+2019 -> 7, U+20AC -> 8, U+0041 -> 9, U+0042 -> 10; the Mac table maps
    // e-acute (Mac Roman 142) to 11.
    std::string font = FontWithCmap(CmapTable({
        {{1, 0}, Format0({{142, 11}, {65, 30}})},
        {{3, 1}, Format4({{{0x41, 0x42}, 0x10000 - 0x41 + 9},
                          {{0x2019, 0x2019}, 0x10000 - 0x2019 + 7},
                          {{0x20AC, 0x20AC}, 0x10000 - 0x20AC + 8}})},
    }));
    TrueTypeParser parser;
    ASSERT_EQ(parser.Parse(Bytes(font), false), 0);
    FontEncoding win(doc(), MakeReference(10, 0));
    auto glyphs = BuildGlyphForCode(parser, false, &win);
    EXPECT_EQ(glyphs[146], 7);   // quoteright
    EXPECT_EQ(glyphs[128], 8);   // Euro
    EXPECT_EQ(glyphs[65], 9);    // A through (3,1), not the Mac table's 30
    EXPECT_EQ(glyphs[233], 11);  // eacute through the Mac Roman code
    // Folding stays for a symbolic font.
    EXPECT_EQ(BuildGlyphForCode(parser, true, &win)[146], 0);
    EXPECT_EQ(BuildGlyphForCode(parser, true, &win)[65], 30);
    FontEncoding diffs(doc(), MakeReference(11, 0));
    auto named = BuildGlyphForCode(parser, false, &diffs);
    EXPECT_EQ(named[65], 8);
    EXPECT_EQ(named[66], 10);  // uni0042 -> U+0042
    EXPECT_EQ(named[39], 7);       // StandardEncoding's quoteright
}

TEST_F(Type42Test, WritesTheFont) {
    Open(OnePage().Build());
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> segments = {{{32, 126}, 0x10000 - 29}};
    std::string font = FontWithCmap(CmapTable({{{3, 1}, Format4(segments)}}));
    Type42Request request;
    request.program = Bytes(font);
    request.fontName = "ABCDEF+Sans(1)";
    request.firstChar = 32;
    request.lastChar = 126;
    ASSERT_EQ(WriteType42Font(doc(), request), 0);
    std::string out = TakeOutput();
    EXPECT_EQ(out.rfind("%%BeginResource: font ABCDEF+Sans(1)\n%!PS-TrueTypeFont-65536-65536-1\n11 dict begin/FontName "
                        "(ABCDEF+Sans\\(1\\)) cvn def\n", 0), 0u);
    EXPECT_NE(out.find("dup 32 /g3 put\ndup 33 /g4 put\n"), std::string::npos);
    EXPECT_NE(out.find("/FontBBox [-10 -20 900 800] def\n/FontType 42 def\n/sfnts[<00010000"), std::string::npos);
    EXPECT_NE(out.find("00>]def\n/CharStrings 96 dict dup begin\n/.notdef 0 def\n/g3 3 def\n"), std::string::npos);
    size_t entries = 0;
    for (size_t at = out.find("\n/g"); at != std::string::npos; at = out.find("\n/g", at + 1)) ++entries;
    EXPECT_EQ(entries, 95u);
    EXPECT_NE(out.find("/g97 97 def\nend readonly def\nmark (ABCDEF+Sans\\(1\\)) cvn currentdict end {definefont} "
                       "stopped {cleartomark} {pop pop} ifelse\n%%EndResource\n"), std::string::npos);

    // Reversed or outside ranges are bounded; the count is never below 1.
    request.firstChar = 300;
    request.lastChar = -5;
    ASSERT_EQ(WriteType42Font(doc(), request), 0);
    out = TakeOutput();
    EXPECT_NE(out.find("/CharStrings 1 dict"), std::string::npos);
    EXPECT_EQ(out.find(" put\n"), std::string::npos);

    // An unreadable program writes nothing.
    std::string broken = font.substr(0, 20);
    request.program = Bytes(broken);
    EXPECT_EQ(WriteType42Font(doc(), request), -1);
    EXPECT_EQ(TakeOutput(), "");
}

TEST(TrueTypeParserTest, DamagedFilesAreReadWithinTheirBounds) {
    std::string f4 = Format4({{{0x20, 0x7E}, 3}, {{0xF020, 0xF0FF}, 5}});
    std::string good = BuildSfnt({{"cmap", CmapTable({{{1, 0}, Format0({{65, 3}})}, {{3, 1}, f4}})},
                                  {"glyf", std::string(64, 'g')},
                                  {"head", HeadTable(0, 0, 1, 1, 1)},
                                  {"loca", std::string(16, '\x10')},
                                  {"maxp", MaxpTable(3)}});
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345; };
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = good;
        for (int i = 0; i < 4; ++i) damaged[next() % damaged.size()] = static_cast<char>(next() >> 16);
        if (round % 7 == 0) damaged.resize(next() % damaged.size());
        TrueTypeParser parser;
        if (parser.Parse(Bytes(damaged), false) == 0) {
            BuildGlyphForCode(parser, round % 2 == 0, nullptr);
            std::vector<uint32_t> starts = parser.GlyphStarts();
            for (uint32_t start : starts) EXPECT_LE(start, damaged.size());
        }
        (void)parser.Parse(Bytes(damaged), true);
    }
}
