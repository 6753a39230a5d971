// Composite fonts: the CIDFont resource of TrueType descendants, the CMaps
// (generated, predefined and embedded) and the TZzero line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/CMapProgram.h"
#include "fonts/CMapResource.h"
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
    return BuildSfnt({{"glyf", std::string(4, '\0')},
                      {"head", HeadTable(-100, -200, 1000, 900)},
                      {"loca", std::string((numGlyphs + 1) * 2, '\0')},
                      {"maxp", MaxpTable(static_cast<uint16_t>(numGlyphs))}});
}

// A one-page file to add objects to.
PdfBuilder OnePage() {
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

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    if (start == std::string::npos) return {};
    size_t end = text.find(to, start);
    return end == std::string::npos ? std::string() : text.substr(start, end + to.size() - start);
}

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

class CidFontTest : public OpenFileFixture {
protected:
    // Builds font 20 of the open file and writes it.
    std::string Write(int32_t* result = nullptr) {
        font_ = CreateFont(MakeReference(20, 0));
        EXPECT_NE(font_, nullptr);
        if (!font_) return {};
        TakeOutput();
        int32_t status = font_->Output();
        if (result != nullptr) *result = status;
        else EXPECT_EQ(status, 0);
        return TakeOutput();
    }
    void TearDown() override {
        // The font's objects belong to the file's session.
        font_.reset();
        OpenFileFixture::TearDown();
    }
    std::unique_ptr<FontResource> font_;
};

TEST_F(CidFontTest, IdentityHOverEmbeddedTrueTypeWritesEveryPieceInOrder) {
    Open(GothicDocument("/Identity-H").Build());
    std::string out = Write();

    std::string cidFont = Between(out, "%!PS-Adobe-3.0 Resource-CIDFont\n", "%%EndResource\n");
    ASSERT_FALSE(cidFont.empty()) << out;
    EXPECT_NE(cidFont.find("%%BeginResource: CIDFont ABCDEF+Gothic\n%%Version: 1\n/CIDInit /ProcSet findresource "
                           "begin\n20 dict begin\n/CIDFontName /ABCDEF+Gothic def\n/CIDFontType 2 def\n"
                           "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Japan1) def\n"
                           "/Supplement 0 def\nend def\n/FontBBox [-100 -200 1000 900] def\n"),
              std::string::npos)
        << cidFont;
    EXPECT_NE(cidFont.find("/GDBytes 2 def\n/CIDCount 300 def\n/CIDMap [<" + CountingValues(300) + ">\n]def\n"),
              std::string::npos);
    EXPECT_NE(cidFont.find("/sfnts[<"), std::string::npos);

    std::string cmap = Between(out, "%!PS-Adobe-3.0 Resource-CMap\n", "%%EndResource\n");
    EXPECT_NE(cmap.find("%%BeginResource: CMap (CMap-D21)\n"), std::string::npos) << cmap;
    EXPECT_NE(cmap.find("/CMapName /CMap-D21 def\n/CMapType 1 def\n/WMode 0 def\n1 begincodespacerange\n"
                        "<0000> <ffff>\nendcodespacerange\n2 begincidrange\n<0000> <0000> 0\n<0001> <012b> 1\n"
                        "endcidrange\nendcmap\n"),
              std::string::npos)
        << cmap;

    EXPECT_NE(out.find("8 dict begin\n/FontName /ABCDEF+Gothic-T0 def\n/FontType 0 def\n/FMapType 9 def\n"
                       "/WMode 0 def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/Encoding [0] def\n"
                       "/CMap dup /CMap-D21 exch findresource def\n/FDepVector [/ABCDEF+Gothic /CIDFont findresource] "
                       "def\ncurrentdict end dup /FontName get exch definefont pop\n"),
              std::string::npos)
        << out;
    const std::string line = "/N20 (ABCDEF+Gothic-T0) /Identity-H  [(ABCDEF+Gothic)] /Adobe-Japan1 [ /SansSerif ]  0 0 TZzero\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_LT(out.find("Resource-CIDFont"), out.find("Resource-CMap"));
    EXPECT_LT(out.find("Resource-CMap"), out.find("8 dict begin"));
}

TEST_F(CidFontTest, IdentityVCarriesTheWritingModeThrough) {
    Open(GothicDocument("/Identity-V").Build());
    std::string out = Write();
    EXPECT_NE(out.find("/CMapName /CMap-D21 def\n/CMapType 1 def\n/WMode 1 def\n"), std::string::npos);
    EXPECT_NE(out.find("/FMapType 9 def\n/WMode 1 def\n"), std::string::npos);
    EXPECT_NE(out.find("/N20 (ABCDEF+Gothic-T0) /Identity-V  [(ABCDEF+Gothic)] /Adobe-Japan1 [ /SansSerif ]  1 0 "
                       "TZzero\n"),
              std::string::npos)
        << out;
}

TEST_F(CidFontTest, CidToGidMapStreamGivesTheTable) {
    struct Case {
        std::string map;
        std::string cidMap;
    };
    const Case cases[] = {
        {std::string("\x00\x00\x00\x05\x01\x2b\x00\x07\xff\xff", 10), "/CIDCount 5 def\n/CIDMap [<00000005012b0007ffff>\n]def\n"},
        {std::string("\x00\x00\x00\x05\x01", 5), "/CIDCount 2 def\n/CIDMap [<00000005>\n]def\n"},
        // An empty map is read as the identity.
        {std::string(), "/CIDCount 4 def\n/CIDMap [<0000000100020003>\n]def\n"},
    };
    for (const Case& c : cases) {
        PdfBuilder b = GothicDocument("/Identity-H", "/CIDToGIDMap 24 0 R", 4);
        b.Stream(24, "<< >>", c.map);
        Open(b.Build());
        std::string out = Write();
        EXPECT_NE(out.find(c.cidMap), std::string::npos) << out.substr(0, 1200);
        TearDown();
    }
}

TEST(CidGlyphTable, RunsMergeOverConsecutiveCodes) {
    std::vector<GidEntry> table = {{0, 0}, {1, 7}, {2, 8}, {5, 9}};
    std::string out;
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity", table, 0);
    EXPECT_NE(out.find("3 begincidrange\n<0000> <0000> 0\n<0001> <0002> 1\n<0005> <0005> 3\nendcidrange\n"),
              std::string::npos)
        << out;

    // Only code 0: one line.
    out.clear();
    AppendGeneratedCMap(out, "CMap-D9", "Adobe", "Identity", std::vector<GidEntry>{{0, 0}}, 0);
    EXPECT_NE(out.find("1 begincidrange\n<0000> <0000> 0\nendcidrange\n"), std::string::npos);

    // Runs beyond one block are split into blocks of 100.
    std::vector<GidEntry> sparse = {{0, 0}};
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
    table.resize(40000);
    for (size_t i = 0; i < table.size(); ++i) table[i].gid = static_cast<uint16_t>(i);
    std::string out;
    AppendCidMap(out, table);
    std::vector<size_t> values;
    std::string joined;
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        size_t end = out.find('>', at);
        std::string piece = out.substr(at + 1, end - at - 1);
        std::erase(piece, '\n');
        values.push_back(piece.size() / 4);
        joined += piece;
    }
    EXPECT_EQ(values, (std::vector<size_t>{16384, 16384, 7232}));
    EXPECT_EQ(joined.substr(16383 * 4, 8), "3fff4000");  // order kept across pieces
    EXPECT_EQ(joined.substr(joined.size() - 4), "9c3f");
}

TEST_F(CidFontTest, NonEmbeddedDescendantsWriteOnlyTheTzZeroLine) {
    PdfBuilder b = OnePage();
    b.Object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin /Encoding /UniJIS-UCS2-H "
                 "/DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /FontDescriptor 22 0 R "
                 "/CIDSystemInfo 25 0 R >>] >>");
    b.Object(22, "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 >>");
    b.Object(25, "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>");
    Open(b.Build());
    EXPECT_EQ(Write(), "/N20 (Ryumin-Light-T0) /UniJIS-UCS2-H  [(Ryumin-Light)] /Adobe-Japan1 [ /Serif ]  0 0 TZzero\n");

    // A descriptor given directly is not read; a TrueType descendant that is
    // not embedded is composed like a CFF one.
    PdfBuilder d = OnePage();
    d.Object(20, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts 21 0 R >>");
    d.Object(21, "[<< /Subtype /CIDFontType2 /BaseFont /Arial#20Unicode /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) >> /FontDescriptor << /Flags 2 /FontFile2 23 0 R >> >>]");
    TearDown();
    Open(d.Build());
    EXPECT_EQ(Write(), "/N20 (Arial$Unicode-T0) /Identity-V  [(Arial$Unicode)] /Adobe-Identity [ / ]  1 0 TZzero\n");
}

TEST_F(CidFontTest, TextFromTheFileStaysInsideItsToken) {
    PdfBuilder b = GothicDocument("/Identity-H");
    std::string longOrdering(70, 'J');
    b.Object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Evil#29#20quit "
                 "/CIDSystemInfo << /Registry (Ad\\)obe quit) /Ordering (" + longOrdering + ") >> "
                 "/FontDescriptor 22 0 R >>");
    Open(b.Build());
    std::string out = Write();
    EXPECT_NE(out.find("/CIDFontName (Evil\\)$quit) cvn def\n"), std::string::npos) << out.substr(0, 600);
    EXPECT_NE(out.find("/Registry (Ad\\)obe quit) def\n/Ordering (" + std::string(63, 'J') + ") def\n"),
              std::string::npos);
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
    const Case cases[] = {
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>", -4084},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /Type1 >>] >>", -4084},
        {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 /BaseFont /X >>] >>", -4088},
    };
    for (const Case& c : cases) {
        PdfBuilder b = OnePage();
        b.Object(20, c.font);
        Open(b.Build());
        int32_t result = 0;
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
    EXPECT_EQ(read.cmapName, "Test-V");
    EXPECT_EQ(read.usedCMap, "UniJIS-UCS2-H");
    EXPECT_EQ(read.wMode, 1);
    EXPECT_EQ(read.registry, "Adobe");
    EXPECT_EQ(read.ordering, "Japan1");
    EXPECT_EQ(read.supplement, 6);
    ASSERT_EQ(read.codeSpaces.size(), 2u);
    EXPECT_EQ(read.codeSpaces[1].low.length, 2);
    ASSERT_EQ(read.cidRanges.size(), 3u);  // the range with codes of two lengths is dropped
    EXPECT_EQ(read.notdefRanges.size(), 1u);

    std::string out;
    AppendCMapResource(out, read, "N30", "/N31", 1);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("quit"), std::string::npos);
    EXPECT_NE(out.find("/CMapName /N30 def\n/CMapType 1 def\n/WMode 1 def\n/N31 usecmap\n2 begincodespacerange\n"
                       "<00> <80>\n<8140> <9ffc>\nendcodespacerange\n1 begincidchar\n<20> 1\nendcidchar\n"
                       "2 begincidrange\n<21> <7e> 2\n<8140> <817e> 633\nendcidrange\n1 beginnotdefrange\n"
                       "<00> <1f> 231\nendnotdefrange\nendcmap\n"),
              std::string::npos)
        << out;
}

TEST_F(CidFontTest, EmbeddedCMapsAreWrittenOnceBeforeTheFontsThatUseThem) {
    PdfBuilder b = OnePage();
    b.Object(20, "<< /Subtype /Type0 /Encoding 30 0 R /DescendantFonts [<< /Subtype /CIDFontType0 "
                 "/BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>");
    b.Stream(30, "<< /Type /CMap /CMapName /Custom-V /UseCMap 31 0 R >>",
             "begincmap 1 begincidrange <0041> <005a> 34 endcidrange endcmap");
    b.Stream(31, "<< /Type /CMap /CMapName /Base-H >>",
             "begincmap 1 begincodespacerange <0000> <ffff> endcodespacerange endcmap");
    Open(b.Build());
    std::string out = Write();
    size_t base = out.find("%%BeginResource: CMap (N31)\n");
    size_t own = out.find("%%BeginResource: CMap (N30)\n");
    ASSERT_NE(base, std::string::npos) << out;
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(base, own);
    EXPECT_NE(out.find("/WMode 1 def\n/N31 usecmap\n1 begincidrange\n<0041> <005a> 34\n"), std::string::npos);
    EXPECT_NE(out.find("/N20 (Mincho-T0) /N30 /CMap findRes  [(Mincho)] /Adobe-Japan1 [ / ]  1 0 TZzero\n"),
              std::string::npos)
        << out;
    // Written already: the second output of the font on the same page
    // writes only its TZzero line.
    EXPECT_EQ(font_->Output(), 0);
    EXPECT_EQ(TakeOutput(), "/N20 (Mincho-T0) /N30 /CMap findRes  [(Mincho)] /Adobe-Japan1 [ / ]  1 0 TZzero\n");
}

}  // namespace
}  // namespace velpra::test
