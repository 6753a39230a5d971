// Composite fonts: the CIDFont resource of TrueType descendants, the CMaps
// (generated, predefined and embedded) and the TZzero line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/CMapProgram.h"
#include "fonts/CMapResource.h"
#include "fonts/CidFont.h"
#include "fonts/CidType2Font.h"
#include "fonts/FontResource.h"
#include "fonts/IdentityCMap.h"
#include "fonts/Type0Font.h"
#include "pdf/PdfObject.h"
#include "resources/OpenFileFixture.h"
#include "support/ApiHarness.h"
#include "fonts/SfntBuilder.h"

namespace velpra::test {
namespace {

// A TrueType file of numGlyphs empty glyphs: head, maxp, loca, glyf.
std::string TrueTypeOf(uint32_t numGlyphs) {
    // With loca format 0 each offset takes two bytes, and a file has one offset more than glyphs.
    // All of them are zero, so the start and end of each glyph coincide and it has no outline.
    return BuildSfnt({{"glyf", std::string(4, '\0')},
                      {"head", HeadTable(-100, -200, 1000, 900)},
                      {"loca", std::string((numGlyphs + 1) * 2, '\0')},
                      {"maxp", MaxpTable(static_cast<uint16_t>(numGlyphs))}});
}

// A one-page file to add objects to.
PdfBuilder OnePage() {
    // The trailer is already set here, so tests can add objects and build at once. Several tests
    // define an object number a second time and count on the later definition being the one that
    // is read.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    b.Trailer("/Root 1 0 R");
    return b;
}

// Object 20: Type 0 font over descendant 21 (descriptor 22, program 23).
PdfBuilder GothicDocument(const std::string& encoding, const std::string& descendantExtra = "",
                          uint32_t glyphs = 300) {
    // The CID collection says Supplement 2 and the descriptor's Flags 4 leaves the serif bit
    // clear; the expected texts in the tests below depend on both. The glyph count is the only
    // thing that varies in the font program, and it sets the size of the identity map.
    PdfBuilder b = OnePage();
    b.Object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Gothic-Identity /Encoding " + encoding +
                     " /DescendantFonts [21 0 R] >>");
    b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Gothic "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                 "/FontDescriptor 22 0 R " + descendantExtra + " >>");
    b.Object(22, "<< /Type /FontDescriptor /FontName /ABCDEF+Gothic /Flags 4 /FontFile2 23 0 R >>");
    b.Stream(23, "<< >>", TrueTypeOf(glyphs));
    return b;
}

// Both markers are part of the result. A missing marker gives an empty string, which makes a later
// find fail instead of throwing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    if (start == std::string::npos) return {};
    size_t end = text.find(to, start);
    return end == std::string::npos ? std::string() : text.substr(start, end + to.size() - start);
}

// Builds the identity map as the writer is expected to print it: four hex digits per value, 32
// values to a line and no line break after the last. For 300 values that is ten lines, from 0000
// to 012b.
std::string CountingValues(size_t count) {
    std::string hex;
    char digits[8];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%04zx", i);
        hex += digits;
        if ((i + 1) % 32 == 0 && i + 1 < count) hex += '\n';
    }
    return hex;
}

// Runs one font at a time against an open file. Open comes first, then Write creates the font and
// returns its PostScript. Tests that loop over several files call TearDown themselves before the
// next Open, so it also has to work when it runs again at the end of the test.
class CidFontTest : public OpenFileFixture {
protected:
    // Builds font 20 of the open file and writes it.
    std::string Write(int32_t* result = nullptr, uint32_t number = 20) {
        // Replaces the font of an earlier Write, so a test can reach the current one through font_
        // afterwards and output it again.
        font_ = CreateFont(doc(), MakeReference(number, 0));
        EXPECT_NE(font_, nullptr);
        if (!font_) return {};
        // Drops whatever was written before, so that the text returned below comes from Output
        // alone and can be compared from its first byte.
        TakeOutput();
        int32_t status = font_->Output();
        // A caller that passes result wants to look at the status itself, as the failure tests do;
        // for the others a status other than 0 is a test failure.
        if (result != nullptr) *result = status;
        else EXPECT_EQ(status, 0);
        return TakeOutput();
    }
    void TearDown() override {
        // The font's objects belong to the file's session.
        font_.reset();
        OpenFileFixture::TearDown();
    }
    // Must be gone before the base class closes the file, hence the reset in TearDown before the
    // base call.
    std::unique_ptr<FontResource> font_;
};

TEST_F(CidFontTest, IdentityHOverEmbeddedTrueTypeWritesEveryPieceInOrder) {
    Open(GothicDocument("/Identity-H").Build());
    std::string out = Write();

    std::string cidFont = Between(out, "%!PS-Adobe-3.0 Resource-CIDFont\n", "%%EndResource\n");
    ASSERT_FALSE(cidFont.empty()) << out;
    // The resource takes the descendant's own name and the box of the head table. Supplement is
    // expected as 0 although the file says 2.
    EXPECT_NE(cidFont.find("%%BeginResource: CIDFont ABCDEF+Gothic\n%%Version: 1\n/CIDInit /ProcSet findresource "
                           "begin\n20 dict begin\n/CIDFontName /ABCDEF+Gothic def\n/CIDFontType 2 def\n"
                           "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Japan1) def\n"
                           "/Supplement 0 def\nend def\n/FontBBox [-100 -200 1000 900] def\n"),
              std::string::npos)
        << cidFont;
    // The count comes from the 300 glyphs of the program, as there is no CIDToGIDMap to set
    // another one. Two bytes per glyph index match the four hex digits of each map entry.
    EXPECT_NE(cidFont.find("/GDBytes 2 def\n/CIDCount 300 def\n"), std::string::npos);
    EXPECT_NE(cidFont.find("\n/CIDMap [<" + CountingValues(300) + ">\n]def\n"), std::string::npos);
    // Without W and DW every CID advances by one em; without DW2 and W2 it
    // gets the default vertical metrics.
    EXPECT_NE(cidFont.find("/CDevProc [[<< >> [ ] 1 /_hw load /exec load] cvx /exec load\n"
                           "[<< >> {exch 2 copy known {get aload pop} {pop pop -1 null 0.88} ifelse"),
              std::string::npos)
        << cidFont.substr(0, 1200);
    EXPECT_NE(cidFont.find("/sfnts[<"), std::string::npos);

    std::string cmap = Between(out, "%!PS-Adobe-3.0 Resource-CMap\n", "%%EndResource\n");
    // The generated CMap is named after the descendant, object 21, and not after the Type 0 font,
    // object 20.
    EXPECT_NE(cmap.find("%%BeginResource: CMap (CMap-D21)\n"), std::string::npos) << cmap;
    // The 300 glyphs end at 0x012b. Code 0 gets a line of its own, and the rest breaks at 0x0100
    // because a range may vary in its last byte only. The third number is the CID of the range's
    // first code, so the last line starts at 256.
    EXPECT_NE(cmap.find("/CMapName /CMap-D21 def\n/CMapType 1 def\n/WMode 0 def\n1 begincodespacerange\n"
                        "<0000> <ffff>\nendcodespacerange\n3 begincidrange\n<0000> <0000> 0\n<0001> <00ff> 1\n<0100> <012b> 256\n"
                        "endcidrange\nendcmap\n"),
              std::string::npos)
        << cmap;

    // The composite font has a single descendant, so Encoding is [0] and FDepVector holds one
    // CIDFont. The suffix -T0 keeps its name apart from that of the CIDFont it refers to.
    EXPECT_NE(out.find("8 dict begin\n/FontName /ABCDEF+Gothic-T0 def\n/FontType 0 def\n/FMapType 9 def\n"
                       "/WMode 0 def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/Encoding [0] def\n"
                       "/CMap dup /CMap-D21 exch findresource def\n/FDepVector [/ABCDEF+Gothic /CIDFont findresource] "
                       "def\ncurrentdict end dup /FontName get exch definefont pop\n"),
              std::string::npos)
        << out;
    // The whole line is compared with its spacing, and it has to be the last thing written.
    // SansSerif follows from the descriptor's Flags 4; the first of the two numbers before TZzero
    // is the writing mode.
    const std::string line = "/N20 (ABCDEF+Gothic-T0) /Identity-H  [(ABCDEF+Gothic)] /Adobe-Japan1 [ /SansSerif ]  0 0 TZzero\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    // The order matters when the output runs: the composite font looks up the CMap and the CIDFont
    // with findresource, so both have to be defined by then.
    EXPECT_LT(out.find("Resource-CIDFont"), out.find("Resource-CMap"));
    EXPECT_LT(out.find("Resource-CMap"), out.find("8 dict begin"));
}

TEST_F(CidFontTest, IdentityVCarriesTheWritingModeThrough) {
    Open(GothicDocument("/Identity-V").Build());
    std::string out = Write();
    // Mode 1 has to appear in three places, the CMap, the composite font and the TZzero line. The
    // CMap keeps the name it has for horizontal text, as that name depends on the descendant only.
    EXPECT_NE(out.find("/CMapName /CMap-D21 def\n/CMapType 1 def\n/WMode 1 def\n"), std::string::npos);
    EXPECT_NE(out.find("/FMapType 9 def\n/WMode 1 def\n"), std::string::npos);
    EXPECT_NE(out.find("/N20 (ABCDEF+Gothic-T0) /Identity-V  [(ABCDEF+Gothic)] /Adobe-Japan1 [ /SansSerif ]  1 0 "
                       "TZzero\n"),
              std::string::npos)
        << out;
}

TEST_F(CidFontTest, VerticalMetricsComeFromDw2AndW2) {
    Open(GothicDocument("/Identity-V", "/DW2 [900 -1100] /W2 [1 [-900 300 800 -950 310 810] 5 6 -1200 250 880 "
                                       "/Bad]").Build());
    std::string out = Write();
    // The array after 1 holds two groups of three and so covers CIDs 1 and 2, while 5 6 gives one
    // group to both ends of a range. The range is written out CID by CID, and /Bad ends the
    // reading without losing what came before it. All numbers are divided by 1000.
    EXPECT_NE(out.find("\n[<<\n1 [-0.9 0.3 0.8] 2 [-0.95 0.31 0.81] 5 [-1.2 0.25 0.88] 6 [-1.2 0.25 0.88] >> "
                       "{exch 2 copy known {get aload pop} {pop pop -1.1 null 0.9} ifelse"),
              std::string::npos)
        << out.substr(0, 1500);
}

TEST_F(CidFontTest, WidthsComeFromWAndDw) {
    // Single CIDs that differ from DW go into the dictionary, ranges stay
    // ranges; entries equal to DW, out of range CIDs and the rest after a
    // bad element are dropped.
    Open(GothicDocument("/Identity-H", "/DW 500 /W [1 [250 500 333.5] 10 20 700 30 40 500 -5 [9] 70000 [1] 50 /Bad "
                                       "60 [1]]").Build());
    std::string out = Write();
    // From the array at 1, CID 2 is dropped since 500 equals DW, which leaves 0.25 for CID 1 and
    // 0.3335 for CID 3. Range 10 to 20 stays, and range 30 to 40 goes because it too equals DW.
    // CID 60 is well formed but stands after /Bad, so it is not read.
    EXPECT_NE(out.find("/CDevProc [[<<\n1 0.25 3 0.3335 >> [ [10 20 0.7] ] 0.5 /_hw load /exec load] cvx /exec load\n"),
              std::string::npos)
        << out.substr(0, 1500);
}

TEST_F(CidFontTest, CidToGidMapStreamGivesTheTable) {
    struct Case {
        std::string map;
        std::string cidMap;
    };
    // Ten bytes make five entries, and 0xffff is kept although the font has four glyphs. Five
    // bytes make two entries, with the odd byte ignored. The count written follows the map in
    // these cases and the number of glyphs only in the empty one.
    const Case cases[] = {
        {std::string("\x00\x00\x00\x05\x01\x2b\x00\x07\xff\xff", 10), "5 def\n/CIDMap [<00000005012b0007ffff>\n]def\n"},
        {std::string("\x00\x00\x00\x05\x01", 5), "2 def\n/CIDMap [<00000005>\n]def\n"},
        // An empty map is read as the identity.
        {std::string(), "4 def\n/CIDMap [<0000000100020003>\n]def\n"},
    };
    for (const Case& c : cases) {
        PdfBuilder b = GothicDocument("/Identity-H", "/CIDToGIDMap 24 0 R", 4);
        b.Stream(24, "<< >>", c.map);
        Open(b.Build());
        std::string out = Write();
        size_t count = out.find("/CIDCount ");
        ASSERT_NE(count, std::string::npos);
        std::string entries = out.substr(count + 10);
        // The vertical metrics stand between the count and the map.
        size_t proc = entries.find("/CDevProc");
        // Cutting out the metrics puts the count directly before the map, so one comparison at
        // position 0 covers both.
        entries.erase(proc, entries.find("/CIDMap", proc) - proc);
        EXPECT_EQ(entries.find(c.cidMap), 0u) << entries.substr(0, 200);
        // Closes this file and releases its font, so that the next case can open its own.
        TearDown();
    }
}

TEST(CidWidthTable, SinglesThenTheFirstRangeThenTheDefault) {
    CidWidths widths;
    widths.defaultWidth = 1000;
    widths.singles = {{2, 250}, {100, 300}};
    widths.ranges = {{1, 3, 500}, {0, 65535, 600}, {2, 5, 700}};
    const std::vector<float> table = widths.WidthsBelow(7);
    // CID 2 takes its single width although the first range covers it too, and CIDs 1 and 3 take
    // 500 from that range. CIDs 0, 4, 5 and 6 fall to the second range. The 700 never shows, since
    // the second range comes earlier in the list, and CID 100 lies beyond the limit of 7.
    EXPECT_EQ(table, (std::vector<float>{600, 500, 250, 500, 600, 600, 600}));
    // Many overlapping ranges over every CID: each CID keeps the first.
    CidWidths many;
    // Going through all 65536 CIDs for each of the 65536 ranges would take over four billion
    // steps, so a fill that does not skip settled CIDs makes this test very slow.
    for (uint32_t i = 0; i < 65536; ++i) many.ranges.push_back({0, 65535, static_cast<float>(i % 7)});
    many.ranges.front() = {10, 65535, 9};
    const std::vector<float> all = many.WidthsBelow(70000);
    // The limit of 70000 is cut to the 65536 CIDs that exist.
    ASSERT_EQ(all.size(), 65536u);
    // The replaced first range begins at 10, so CID 9 gets the next one in the list, which was
    // made with i = 1 and has width 1.
    EXPECT_EQ(all[9], 1.0f);
    EXPECT_EQ(all[10], 9.0f);
    EXPECT_EQ(all[65535], 9.0f);
}

TEST(CidGlyphTable, RunsMergeOverConsecutiveCodes) {
    std::vector<GidEntry> table = {{0, 0}, {1, 7}, {2, 8}, {5, 9}};
    std::string out;
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity", table, 0);
    // The number at the end of a range is the position in the table and not the glyph: code 5 is
    // the fourth entry and gets CID 3, while its glyph 9 does not appear. Codes 1 and 2 merge
    // because both the codes and the positions go up by one.
    EXPECT_NE(out.find("3 begincidrange\n<0000> <0000> 0\n<0001> <0002> 1\n<0005> <0005> 3\nendcidrange\n"),
              std::string::npos)
        << out;

    // Only code 0: one line.
    out.clear();
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity", std::vector<GidEntry>{{0, 0}}, 0);
    EXPECT_NE(out.find("1 begincidrange\n<0000> <0000> 0\nendcidrange\n"), std::string::npos);

    // A range may vary in its last byte only: runs break where the first
    // byte changes.
    out.clear();
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity",
                        std::vector<GidEntry>{{0, 0}, {0x00fe, 1}, {0x00ff, 2}, {0x0100, 3}, {0x0101, 4}}, 0);
    // Codes 0x00fe to 0x0101 are consecutive, and so are their positions 1 to 4, yet they are
    // written as two ranges. The second starts at CID 3, where the first left off.
    EXPECT_NE(out.find("3 begincidrange\n<0000> <0000> 0\n<00fe> <00ff> 1\n<0100> <0101> 3\nendcidrange\n"),
              std::string::npos)
        << out;

    // Runs beyond one block are split into blocks of 100.
    std::vector<GidEntry> sparse = {{0, 0}};
    // Only even codes are used, so no two can merge: 150 of them and code 0 make 151 runs, written
    // as a block of 100 and one of 51.
    for (uint16_t code = 2; code < 2 + 2 * 150; code += 2) sparse.push_back({code, code});
    out.clear();
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity", sparse, 0);
    EXPECT_NE(out.find("100 begincidrange\n<0000> <0000> 0\n<0002> <0002> 1\n"), std::string::npos);
    EXPECT_NE(out.find("endcidrange\n51 begincidrange\n"), std::string::npos);
}

TEST(CidGlyphTable, LargeTablesAreWrittenInPiecesThatFitAString) {
    std::string map(2 * 70000, '\x01');  // more entries than two-byte codes reach
    std::vector<GidEntry> table = GidTableFromMap(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(map.data()), map.size()));
    ASSERT_EQ(table.size(), 65536u);
    // This size leaves a last piece that is only partly filled. The glyph indexes are then set to
    // the positions, which makes any lost or swapped entry visible below.
    table.resize(40000);
    for (size_t i = 0; i < table.size(); ++i) table[i].gid = static_cast<uint16_t>(i);
    std::string out;
    AppendCidMap(out, table);
    std::vector<size_t> values;
    std::string joined;
    // Walks over the hex strings between angle brackets. Line breaks are removed first, so that
    // four characters stand for one value.
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        size_t end = out.find('>', at);
        std::string piece = out.substr(at + 1, end - at - 1);
        std::erase(piece, '\n');
        values.push_back(piece.size() / 4);
        joined += piece;
    }
    // A piece of 16384 values takes 32768 bytes, which stays under the 65535 bytes a PostScript
    // string can hold. Two full pieces leave 40000 - 32768 = 7232 values for the third.
    EXPECT_EQ(values, (std::vector<size_t>{16384, 16384, 7232}));
    // Reads the last value of the first piece together with the first of the second. The final
    // value below is 39999, or 9c3f.
    EXPECT_EQ(joined.substr(16383 * 4, 8), "3fff4000");  // order kept across pieces
    EXPECT_EQ(joined.substr(joined.size() - 4), "9c3f");
}

TEST_F(CidFontTest, NonEmbeddedDescendantsWriteOnlyTheTzZeroLine) {
    PdfBuilder b = OnePage();
    // The Type 0 font and its descendant have different names here. The expected line is built
    // from the descendant's name, Ryumin-Light.
    b.Object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin /Encoding /UniJIS-UCS2-H "
                 "/DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /FontDescriptor 22 0 R "
                 "/CIDSystemInfo 25 0 R >>] >>");
    b.Object(22, "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 >>");
    b.Object(25, "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>");
    Open(b.Build());
    // TZzero gets the document's widths (one em for every CID here).
    std::string horizontal = Write();
    // The whole output is compared, so a CIDFont or CMap resource would fail the test. The metrics
    // come twice, once with an em of 1 and once with 1000. Horizontal text has only a pop where
    // the vertical procedure would stand. Flags 6 includes the serif bit, hence /Serif.
    EXPECT_EQ(horizontal, "/_vm [[[<< >> [ ] 1 /_hw load /exec load] cvx /exec load /pop load] cvx\n"
                          "[[<< >> [ ] 1000 /_hw load /exec load] cvx /exec load /pop load] cvx] _tput\n"
                          "/N20 (Ryumin-Light-T0) /UniJIS-UCS2-H  [(Ryumin-Light)] /Adobe-Japan1 [ /Serif ]  0 0 TZzero\n");

    // A descriptor given directly is not read; a TrueType descendant that is
    // not embedded is composed like a CFF one.
    PdfBuilder d = OnePage();
    // The descendants are given as a reference to an array this time, and the font has no BaseFont
    // of its own, so its name must come from the descendant.
    d.Object(20, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts 21 0 R >>");
    // The collection's names may come as UTF-16 text.
    d.Object(21, "[<< /Subtype /CIDFontType2 /BaseFont /Arial#20Unicode /CIDSystemInfo << /Registry "
                 "<feff00410064006f00620065> /Ordering (\\376\\377\\000I\\000d\\000e\\000n\\000t\\000i\\000t\\000y) >> "
                 "/FontDescriptor << /Flags 2 /FontFile2 23 0 R >> >>]");
    TearDown();
    Open(d.Build());
    // Vertical text also hands TZzero the vertical metrics (the defaults here).
    std::string out = Write();
    // Searching backwards from position 0 can only match at the very start, so this checks what
    // the output begins with.
    EXPECT_EQ(out.rfind("/_vm [[[<< >> [ ] 1 /_hw load /exec load] cvx /exec load\n[<< >> {", 0), 0u) << out;
    EXPECT_NE(out.find("{pop pop -1000 null 880} ifelse"), std::string::npos);
    // The offset of 8 skips the text searched for, which leaves the TZzero line alone. The #20 in
    // the name is a space and is written as a dollar sign. The style name is empty although Flags
    // 2 in the direct descriptor means serif, because that descriptor is not read.
    EXPECT_EQ(out.substr(out.find("] _tput\n") + 8),
              "/N20 (Arial$Unicode-T0) /Identity-V  [(Arial$Unicode)] /Adobe-Identity [ / ]  1 0 TZzero\n");
}

TEST_F(CidFontTest, CollectionNamesAreDecryptedInEncryptedFiles) {
    if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
    // The collection given directly (key of the descendant) and by reference.
    PdfBuilder b = GothicDocument("/Identity-H");
    b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Gothic /CIDSystemInfo 24 0 R "
                 "/FontDescriptor 22 0 R >>");
    b.Object(24, "<< /Registry (Adobe) /Ordering (Korea1) /Supplement 2 >>");
    // Used by the page, so that the rewriting keeps it.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 20 0 R >> >> >>");
    // The direct form goes first. The last statement of the loop puts the reference back, which
    // makes the second pass test the indirect form. Each form has its own ordering, so a value
    // from the wrong object would show.
    for (const bool indirect : {false, true}) {
        if (!indirect) {
            b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Gothic /CIDSystemInfo << "
                         "/Registry (Adobe) /Ordering (Japan1) >> /FontDescriptor 22 0 R >>");
        }
        const std::string plain = WriteTempFile(b.Build());
        const std::string encrypted = plain + ".enc.pdf";
        // The empty user password lets the file be opened without one. Object streams are turned
        // off because the test searches the raw bytes for object headers. With 40-bit encryption
        // the key of a string depends on the number of the object that holds it.
        const std::string command = "qpdf --allow-weak-crypto --object-streams=disable --encrypt \"\" OWNER 40 -- " +
                                    plain + " " + encrypted + " > /dev/null 2>&1";
        int status = std::system(command.c_str());
        std::stringstream read;
        read << std::ifstream(encrypted, std::ios::binary).rdbuf();
        std::string bytes = read.str();
        std::remove(plain.c_str());
        std::remove(encrypted.c_str());
        // An exit status other than 0 is accepted, since qpdf also reports mere warnings that way;
        // what counts is that a file came out.
        ASSERT_TRUE(status != -1 && !bytes.empty());
        ASSERT_EQ(bytes.find("(Adobe)"), std::string::npos);  // the strings are encrypted
        // The Type 0 font under the number the rewriting gave it.
        size_t type0 = bytes.find("/Type0");
        // Goes back from /Type0 to the nearest object header and then to the start of that line.
        // The characters between are the object number, so a line "7 0 obj" makes the test write
        // font 7.
        size_t header = bytes.rfind(" 0 obj", type0);
        size_t start = bytes.rfind('\n', header) + 1;
        ASSERT_NE(type0, std::string::npos);
        Open(bytes);
        std::string out = Write(nullptr, static_cast<uint32_t>(std::stoul(bytes.substr(start, header - start))));
        const std::string ordering = indirect ? "Korea1" : "Japan1";
        // The names can only appear in clear if they were decrypted with the right object's key:
        // the descendant's for Japan1 and that of the separate dictionary for Korea1.
        EXPECT_NE(out.find("/Registry (Adobe) def\n/Ordering (" + ordering + ") def\n"), std::string::npos) << indirect;
        EXPECT_NE(out.find("/Adobe-" + ordering + " [ /SansSerif ]"), std::string::npos);
        TearDown();
        b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Gothic /CIDSystemInfo 24 0 R "
                     "/FontDescriptor 22 0 R >>");
    }
}

TEST_F(CidFontTest, TextFromTheFileStaysInsideItsToken) {
    PdfBuilder b = GothicDocument("/Identity-H");
    std::string longOrdering(70, 'J');
    // In a PDF name #29 is a closing parenthesis and #20 a space. The registry has an escaped
    // parenthesis as well, and the ordering is 70 letters long, more than is kept of it.
    b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Evil#29#20quit "
                 "/CIDSystemInfo << /Registry (Ad\\)obe quit) /Ordering (" + longOrdering + ") >> "
                 "/FontDescriptor 22 0 R >>");
    Open(b.Build());
    std::string out = Write();
    // A parenthesis would end a PostScript name, so the name is written as an escaped string and
    // turned into a name with cvn. The space becomes a dollar sign, and quit therefore stays part
    // of the name.
    EXPECT_NE(out.find("/CIDFontName (Evil\\)$quit) cvn def\n"), std::string::npos) << out.substr(0, 600);
    // Registry keeps its space, which is harmless inside a string. Ordering is cut to 63
    // characters.
    EXPECT_NE(out.find("/Registry (Ad\\)obe quit) def\n/Ordering (" + std::string(63, 'J') + ") def\n"),
              std::string::npos);
    // The same holds for the TZzero line: the plain /Adobe-Japan1 form would break here, so
    // registry and ordering are joined in one escaped string followed by cvn.
    EXPECT_NE(out.find("/N20 (Evil\\)$quit-T0) /Identity-H  [(Evil\\)$quit)] (Ad\\)obe quit-" + std::string(63, 'J') +
                       ") cvn [ /SansSerif ]  0 0 TZzero\n"),
              std::string::npos)
        << out.substr(out.size() - 300);
}

TEST_F(CidFontTest, FontsWithoutAUsableDescendantOrCMapFail) {
    struct Case {
        std::string font;
        int32_t code;
    };
    // An empty descendant array and a descendant of the wrong subtype give the font error. In the
    // last case the descendant is usable and Encoding is absent, which is reported with the memory
    // code.
    const Case cases[] = {
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>", VELPRA_E_FONT},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /Type1 >>] >>", VELPRA_E_FONT},
        {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /X >>] >>", VELPRA_E_MEMORY},
    };
    for (const Case& c : cases) {
        PdfBuilder b = OnePage();
        b.Object(20, c.font);
        Open(b.Build());
        int32_t result = 0;
        // The font object is still created in these cases; the failure appears in Output, which
        // must not leave a partial font in the stream. The code is both returned and kept as the
        // error of the open file.
        EXPECT_EQ(Write(&result), "");
        EXPECT_EQ(result, c.code) << c.font;
        EXPECT_EQ(ErrorCode(), c.code);
        TearDown();
    }
}

TEST(CMapProgramReading, KeepsMappingsAndDropsEverythingElse) {
    const std::string program =
        "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
        "/CMapName /Test-V def /WMode 1 def /UniJIS-UCS2-H usecmap\n"
        "2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange\n"
        "1 begincidchar <20> 1 endcidchar\n"
        "3 begincidrange <21> <7e> 2 <8140> <817e> 633 <8141> <81> 5 endcidrange\n"
        "1 beginnotdefrange <00> <1f> 231 endnotdefrange\n"
        "(secret) print systemdict /quit get exec\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    CMapProgram read = ReadCMapProgram(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program.data()), program.size()));
    // The name and the base CMap are both read from operands: /Test-V stands before def, while the
    // base stands before usecmap. Neither is used for the output further down, where the caller
    // passes its own names.
    EXPECT_EQ(read.cmapName, "Test-V");
    EXPECT_EQ(read.usedCMap, "UniJIS-UCS2-H");
    EXPECT_EQ(read.wMode, 1);
    EXPECT_EQ(read.registry, "Adobe");
    EXPECT_EQ(read.ordering, "Japan1");
    EXPECT_EQ(read.supplement, 6);
    ASSERT_EQ(read.codeSpaces.size(), 2u);
    EXPECT_EQ(read.codeSpaces[1].low.length, 2);
    // The single code <20> counts as a range of one, so the three are that code and the two good
    // ranges.
    ASSERT_EQ(read.cidRanges.size(), 3u);  // the range with codes of two lengths is dropped
    EXPECT_EQ(read.notdefRanges.size(), 1u);

    std::string out;
    // N30 replaces the program's name and /N31 its base. The CMap is thus defined under names made
    // by the converter and not under those found in the file.
    AppendCMapResource(out, read, "N30", "/N31", 1);
    // The writer builds the resource anew from what was read, so program text that is not a
    // mapping has no way into the output. The input contains both of these words.
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("quit"), std::string::npos);
    // The base is used inside stopped, so a base that is absent does not end the job. On an error
    // cleartomark removes what is left on the stack down to the mark; on success pop removes the
    // mark itself. One-code ranges are written as cidchar entries again.
    EXPECT_NE(out.find("/CMapName /N30 def\n/CMapType 1 def\n/WMode 1 def\n"
                       "mark {/N31 usecmap} stopped {cleartomark} {pop} ifelse\n2 begincodespacerange\n"
                       "<00> <80>\n<8140> <9ffc>\nendcodespacerange\n1 begincidchar\n<20> 1\nendcidchar\n"
                       "2 begincidrange\n<21> <7e> 2\n<8140> <817e> 633\nendcidrange\n1 beginnotdefrange\n"
                       "<00> <1f> 231\nendnotdefrange\nendcmap\n"),
              std::string::npos)
        << out;
}

TEST(CMapProgramReading, DamagedProgramsGiveWhatCanBeRead) {
    const std::string damaged[] = {
        "begincidrange <0",
        "begincidrange <00> <ff> 1 (unterminated \\",
        "1 begincodespacerange <00> endcodespacerange /WMode",
        "begincidchar <20> 99999999999 <21> -4 <22> 1.5 <0102030405> 7 endcidchar",
        "<< /Registry ( /Ordering <zz> /CMapName",
        "begincidrange <0000> <00ff>",
        "%only a comment",
        "",
    };
    for (const std::string& text : damaged) {
        CMapProgram read = ReadCMapProgram(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        // These limits have to hold for whatever survives, since the writer relies on them: CIDs
        // fit in 16 bits and codes have one to four bytes.
        for (const CMapRange& range : read.cidRanges) {
            EXPECT_LE(range.cid, 65535u) << text;
            EXPECT_GE(range.low.length, 1) << text;
            EXPECT_LE(range.low.length, 4) << text;
        }
        std::string out;
        AppendCMapResource(out, read, "N1", "", 0);
        // Even a program that yields nothing must give a complete resource.
        EXPECT_NE(out.find("endcmap\n"), std::string::npos);
    }
    const std::string chars = "begincidchar <20> 99999999999 <21> -4 <22> 1.5 <0102030405> 7 <23> 8 endcidchar";
    CMapProgram read =
        ReadCMapProgram(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chars.data()), chars.size()));
    // The number for <20> is too large, the one for <21> negative and the one for <22> a fraction,
    // and <0102030405> has five bytes. Each is dropped with its partner, so reading stays in step
    // and <23> still gets 8.
    ASSERT_EQ(read.cidRanges.size(), 1u);
    EXPECT_EQ(read.cidRanges[0].cid, 8u);
}

TEST_F(CidFontTest, EmbeddedCMapsAreWrittenOnceBeforeTheFontsThatUseThem) {
    PdfBuilder b = OnePage();
    b.Object(20, "<< /Subtype /Type0 /Encoding 30 0 R /DescendantFonts [<< /Subtype /CIDFontType0 "
                 "/BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>");
    // The code space comes only from the base, stream 31, and the mapping only from this one.
    // Neither stream sets WMode.
    b.Stream(30, "<< /Type /CMap /CMapName /Custom-V /UseCMap 31 0 R >>",
             "begincmap 1 begincidrange <0041> <005a> 34 endcidrange endcmap");
    b.Stream(31, "<< /Type /CMap /CMapName /Base-H >>",
             "begincmap 1 begincodespacerange <0000> <ffff> endcodespacerange endcmap");
    Open(b.Build());
    std::string out = Write();
    // Resources are named after the object numbers of their streams. The base has to come first,
    // because usecmap in the second looks it up when it runs.
    size_t base = out.find("%%BeginResource: CMap (N31)\n");
    size_t own = out.find("%%BeginResource: CMap (N30)\n");
    ASSERT_NE(base, std::string::npos) << out;
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(base, own);
    // Mode 1 is expected although no WMode was given; the name Custom-V is the only hint of
    // vertical text in the input.
    EXPECT_NE(out.find("/WMode 1 def\nmark {/N31 usecmap} stopped {cleartomark} {pop} ifelse\n1 begincidrange\n"
                       "<0041> <005a> 34\n"),
              std::string::npos);
    // An embedded CMap is passed as a looked-up resource and not by name like /Identity-H. The
    // style name is empty because the descendant has no descriptor.
    const std::string line = "/N20 (Mincho-T0) /N30 /CMap findRes  [(Mincho)] /Adobe-Japan1 [ / ]  1 0 TZzero\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // Written already: the second output of the font on the same page
    // writes only its TZzero line.
    EXPECT_EQ(font_->Output(), 0);
    std::string again = TakeOutput();
    EXPECT_EQ(again.find("%%BeginResource"), std::string::npos);
    // Only the end is compared, since the metrics for TZzero come before this line on each output.
    EXPECT_EQ(again.substr(again.size() - line.size()), line);
}

}  // namespace
}  // namespace velpra::test

namespace velpra::test {
namespace {

// Composite fonts on several pages, shared and page-level, with embedded,
// generated and predefined CMaps and descendants no printer has, written in
// any order and twice.
TEST(CidFontOutput, DocumentRunsOnGhostscript) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    const std::string box = "/MediaBox [0 0 200 200] ";
    // Fonts 20 and 40 share descendant 21 but differ in writing mode, so one page needs the same
    // CIDFont both ways. Font 20 returns on the second page.
    b.Object(3, "<< /Type /Page /Parent 2 0 R " + box + "/Contents 6 0 R /Resources << /Font << /H 20 0 R "
                "/V 40 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R " + box + "/Contents 7 0 R /Resources << /Font << /H 20 0 R "
                "/E 30 0 R >> >> >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R " + box + "/Contents 8 0 R /Resources << /Font << /P 50 0 R "
                "/E2 31 0 R /X1 51 0 R /X2 52 0 R /X3 53 0 R >> >> >>");
    b.Stream(6, "<< >>", "BT /H 12 Tf 10 150 Td <000100020003> Tj 5 Tw [<0004> -200 <0005>] TJ ET "
                         "BT /V 12 Tf 150 190 Td 2 Tc <000100020003> Tj ET");
    // The string for font E mixes code lengths. By the code spaces of stream 32 it splits into
    // <20>, <41>, <42> and <8141>, the last of which maps to CID 633.
    b.Stream(7, "<< >>", "BT /H 12 Tf 10 150 Td <0001> Tj /E 10 Tf 3 Tw <2041428141> Tj ET");
    b.Stream(8, "<< >>", "BT /P 14 Tf 10 100 Td <65e5672c> Tj /E2 8 Tf 0 -20 Td (AB C) Tj ET "
                         "BT /X1 10 Tf 10 60 Td <00410042> Tj /X2 10 Tf 0 -15 Td (AB) Tj /X3 10 Tf 0 -15 Td <0001> Tj "
                         "ET");
    b.Object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Sub+Sans /Encoding /Identity-H "
                 "/DescendantFonts [21 0 R] >>");
    b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sub+Sans /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) >> /FontDescriptor 22 0 R /W2 [1 [-900 300 800] 5 6 -1100 250 880] >>");
    b.Object(22, "<< /Type /FontDescriptor /FontName /Sub+Sans /Flags 32 /FontFile2 23 0 R >>");
    b.Stream(23, "<< >>", TrueTypeOf(40));
    b.Object(40, "<< /Type /Font /Subtype /Type0 /BaseFont /Sub+Sans /Encoding /Identity-V "
                 "/DescendantFonts [21 0 R] >>");
    // An embedded CMap over a CIDFont the interpreter lacks, used by two
    // fonts on two pages.
    b.Object(30, "<< /Type /Font /Subtype /Type0 /BaseFont /Missing /Encoding 32 0 R /DescendantFonts [<< "
                 "/Subtype /CIDFontType0 /BaseFont /Missing /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                 ">> >>] >>");
    b.Object(31, "<< /Type /Font /Subtype /Type0 /BaseFont /Missing2 /Encoding 32 0 R /DescendantFonts [<< "
                 "/Subtype /CIDFontType0 /BaseFont /Missing2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                 ">> /FontDescriptor 33 0 R >>] >>");
    b.Object(33, "<< /Type /FontDescriptor /FontName /Missing2 /Flags 2 >>");
    // The base is given by name here, as a predefined CMap, and not as a stream.
    b.Stream(32, "<< /Type /CMap /CMapName /Mixed-H /UseCMap /H >>",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Mixed-H def\n"
             "2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange\n"
             "1 begincidrange <20> <7e> 1 endcidrange 1 begincidchar <8141> 633 endcidchar\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end");
    // Descendants no printer has, one over an embedded TrueType program
    // with a CMap the interpreter lacks.
    b.Object(51, "<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchFont-Identity /Encoding /Identity-H "
                 "/DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /NoSuchFont-Identity /CIDSystemInfo << "
                 "/Registry (Adobe) /Ordering (Identity) >> >>] >>");
    // Without its slash a name made of digits only would be read as a number by the interpreter.
    b.Object(52, "<< /Type /Font /Subtype /Type0 /BaseFont /12345678 /Encoding /H /DescendantFonts [<< "
                 "/Subtype /CIDFontType0 /BaseFont /12345678 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                 ">> /FontDescriptor << /FontName /12345678 /Flags 6 >> >>] >>");
    // The descendant is embedded and could be drawn, so it is the encoding alone that cannot be
    // resolved in this font.
    b.Object(53, "<< /Type /Font /Subtype /Type0 /BaseFont /Sub+Sans /Encoding /NoSuchCMap-H "
                 "/DescendantFonts [21 0 R] >>");
    b.Object(50, "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-H "
                 "/DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo << "
                 "/Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>] >>");
    b.Trailer("/Root 1 0 R");
    // Page 2 is converted first and page 1 twice, so a definition made on one page cannot be
    // counted on for another merely because of the page numbers. Four pages are expected from a
    // file of three.
    Conversion conv = Convert(b.Build(), {2, 1, 1, 3});
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    // The embedded CMap is defined in every page that needs it.
    size_t definitions = 0;
    // Counts the definitions of the shared CMap; fonts 30 and 31 use it on two different pages.
    for (size_t at = conv.output.find("%%BeginResource: CMap (N32)"); at != std::string::npos;
         at = conv.output.find("%%BeginResource: CMap (N32)", at + 1)) {
        ++definitions;
    }
    EXPECT_GE(definitions, 1u);
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 4) << log;
    // The interpreter can print an error and still finish, so the log is searched as well as the
    // exit status.
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace
}  // namespace velpra::test

namespace velpra::test {
namespace {

// A TrueType file of 300 glyphs whose (3,1) cmap maps A, B, C to glyphs 10,
// 11, 12.
std::string LettersTrueType() {
    // The delta is -55 in 16 bits, so 0x41 leads to glyph 10 and 0x43 to glyph 12. Adding 0x10000
    // keeps the value positive until PutU16 cuts it.
    return BuildSfnt({{"cmap", CmapTable({{{3, 1}, Format4({{{0x41, 0x43}, 0x10000 + 10 - 0x41}})}})},
                      {"glyf", std::string(4, '\0')},
                      {"head", HeadTable(-100, -200, 1000, 900)},
                      {"loca", std::string(301 * 2, '\0')},
                      {"maxp", MaxpTable(300)}});
}

// The CIDMap text between "/CIDCount " and "]def".
std::string CidMapOf(const std::string& out) {
    // Joins the count and the map as in "4:<0000000a000b000c>" with the line break after it. The
    // lengths 10 and 9 added below skip the two keys that were searched for.
    size_t count = out.find("/CIDCount ");
    size_t map = out.find("/CIDMap [", count);
    if (count == std::string::npos || map == std::string::npos) return {};
    return out.substr(count + 10, out.find(' ', count + 10) - count - 10) + ":" +
           out.substr(map + 9, out.find("]def", map) - map - 9);
}

// CIDs that are not glyph indexes: ToUnicode and the program's cmap lead
// from each CID to its glyph, through the identity encoding or an embedded
// CMap of one-byte codes. CIDs that ToUnicode shows to be glyph indexes keep
// the identity table, and so do a font without ToUnicode and one whose
// CIDToGIDMap says Identity.
TEST_F(CidFontTest, CidsThatAreNotGlyphIndexesGoThroughToUnicode) {
    struct Case {
        std::string encoding, toUnicode, cidMap, map = "";
    };
    // CIDs 1, 2 and 3 stand for A, B and C, whose glyphs are 10, 11 and 12. The CIDs are therefore
    // not glyph indexes, and the map has to translate them.
    const std::string shuffled =
        "beginbfchar <0001> <0041> endbfchar beginbfrange <0002> <0003> [<0042> <0043>] endbfrange";
    // In the second case the embedded CMap sends A, B and C to CIDs 3, 1 and 2, so CID 1 is B and
    // gets glyph 11. A translated table ends at the highest CID mapped, hence 4 entries. In the
    // third case CID 10 is A and A is glyph 10, so identity is right and all 300 glyphs stay.
    const Case cases[] = {
        {"/Identity-H", shuffled, "4:<0000000a000b000c>\n"},
        {"30 0 R", "beginbfrange <41> <43> <0041> endbfrange", "4:<0000000b000c000a>\n"},
        {"/Identity-H", "beginbfrange <000a> <000c> <0041> endbfrange", "300:<" + CountingValues(300) + ">\n"},
        {"/Identity-H", "", "300:<" + CountingValues(300) + ">\n"},
        {"/Identity-H", shuffled, "300:<" + CountingValues(300) + ">\n", " /CIDToGIDMap /Identity"},
    };
    for (const Case& c : cases) {
        PdfBuilder b = OnePage();
        // Leaves out the ToUnicode key when the case has no text. Stream 24 is then still in the
        // file, but the font does not refer to it.
        b.Object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Letters /Encoding " + c.encoding +
                         " /DescendantFonts [21 0 R]" + (c.toUnicode.empty() ? "" : " /ToUnicode 24 0 R") + " >>");
        b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Letters /CIDSystemInfo << /Registry (Adobe) "
                     "/Ordering (Identity) >> /FontDescriptor 22 0 R" + c.map + " >>");
        b.Object(22, "<< /Type /FontDescriptor /FontName /Letters /Flags 4 /FontFile2 23 0 R >>");
        b.Stream(23, "<< >>", LettersTrueType());
        b.Stream(24, "<< >>", c.toUnicode);
        // One-byte codes A, B, C for CIDs 3, 1, 2.
        b.Stream(30, "<< /Type /CMap /CMapName /Letters-H >>",
                 "begincmap 1 begincodespacerange <00> <ff> endcodespacerange 1 begincidchar <41> 3 endcidchar "
                 "1 begincidrange <42> <43> 1 endcidrange endcmap");
        Open(b.Build());
        std::string map = CidMapOf(Write());
        EXPECT_EQ(map, c.cidMap) << c.encoding << " " << c.toUnicode << c.map;
        TearDown();
    }
}

// A non-embedded descendant of the Identity collection: TZuni gets the
// glyph names of its CIDs' characters, block by high byte, with the widths
// of W and DW; a subset tag is dropped from the printer font's name. A
// collection that printers carry is left to TZzero.
TEST_F(CidFontTest, NonEmbeddedIdentityFontsShowThroughToUnicode) {
    // The two passes differ in the ordering alone, so the ordering decides which way is taken.
    for (const char* ordering : {"Identity", "Japan1"}) {
        PdfBuilder b = OnePage();
        b.Object(20, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [21 0 R] /ToUnicode 24 0 R >>");
        b.Object(21, std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Arial-BoldMT /DW 500 "
                                 "/W [3 [278] 55 [611]] /CIDSystemInfo << /Registry (Adobe) /Ordering (") +
                         ordering + ") >> >>");
        b.Stream(24, "<< >>", "beginbfchar <0003> <0020> <0037> <0054> <0100> <00e9> <0101> <4e00> endbfchar");
        Open(b.Build());
        std::string out = Write();
        // Codes are grouped by high byte and listed by low byte, so 0x0100 and 0x0101 become 0 and
        // 1 in block 1. CID 55 is 0x37 and takes 611 from W, while those without an entry take 500
        // from DW. U+4E00 gets a name made from its code. The block runs only if _cidhave leaves
        // false.
        const std::string unicodeFont = "/ABCDEF+Arial-BoldMT _cidhave not {\nmark\n0 [3 /space 278 55 /T 611]\n"
                                        "1 [0 /eacute 500 1 /uni4E00 500]\n/Arial-BoldMT /ABCDEF+Arial-BoldMT-T0 TZuni\n"
                                        "} if\n/N20 (ABCDEF+Arial-BoldMT-T0) /Identity-H ";
        // One comparison serves both passes: the block must be there for Identity and must be
        // absent for Japan1.
        EXPECT_EQ(out.find(unicodeFont) != std::string::npos, std::string(ordering) == "Identity") << out;
        TearDown();
    }
}

}  // namespace
}  // namespace velpra::test

namespace velpra::test {
namespace {

// ToUnicode mappings: the first character of each destination (surrogate
// pairs joined), bfrange destinations counting up or given one per code.
TEST(ToUnicodeProgram, BfEntriesGiveTheFirstCharacter) {
    const std::string text =
        "2 beginbfchar <0003> <0020> <0010> <d835dc00> <0011> <00660069> <0012> <> endbfchar\n"
        "beginbfrange <0020> <0030> <0041> <0040> <0042> [<0061> /x <0063> <0064>] <0050> <004f> <0041> endbfrange";
    const CMapProgram program = ReadCMapProgram({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    std::string seen;
    // The cid field holds the character here and is not limited to 16 bits as it is for CID
    // ranges.
    for (const CMapRange& range : program.unicodeRanges) {
        seen += std::to_string(range.low.value) + "-" + std::to_string(range.high.value) + ":" +
                std::to_string(range.cid) + " ";
    }
    // The pair d835 dc00 joins to 0x1D400, which is 119808. Code 0x11 keeps the first of its two
    // characters, and 0x12 has none and is dropped. In the array /x uses up the place of 0x41, so
    // 0x42 gets 0063, and the fourth element has no code left. The range from 0x50 down to 0x4f is
    // dropped.
    EXPECT_EQ(seen, "3-3:32 16-16:119808 17-17:102 32-48:65 64-64:97 66-66:99 ");
}

}  // namespace
}  // namespace velpra::test
