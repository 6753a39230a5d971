// Simple fonts: the factory, the TZ line, the embedded programs.
#include <gtest/gtest.h>

#include <string>

#include "base/ErrorCode.h"
#include "fonts/FontResource.h"
#include "fonts/SimpleFont.h"
#include "resources/OpenFileFixture.h"
#include "SfntBuilder.h"
#include "Type1Builder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Checks the PostScript written for simple fonts found in small generated PDFs. A test builds and
// opens its file, then Output creates the font for an object number, compares the return code and
// takes the text written. A font without a usable program gives a TZ line that names it for
// lookup, with a TW line when it has widths; an embedded program comes first, between resource
// comments, and the TZ line follows.
class SimpleFontTest : public OpenFileFixture {
protected:
    std::string Output(uint32_t number, uint16_t generation = 0, int32_t expect = 0) {
        auto font = CreateFont(doc(), MakeReference(number, generation));
        EXPECT_NE(font, nullptr);
        // EXPECT_NE lets the test run on, and ASSERT_NE cannot be used in a function that returns
        // a value, so a null font has to be stopped here.
        if (!font) return {};
        EXPECT_EQ(font->Output(), expect);
        return TakeOutput();
    }
};

}  // namespace

TEST_F(SimpleFontTest, NonEmbeddedFontsAreOneTzLine) {
    PdfBuilder b = OnePage();
    b.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding /FontDescriptor 20 0 R >>");
    b.Object(14, "<< /Type /Font /Subtype /MMType1 /BaseFont /Mm /Encoding << /BaseEncoding /MacRomanEncoding >> >>");
    b.Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Ex /Encoding /MacExpertEncoding >>");
    b.Object(16, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial#20Bold#28x#29 /Encoding << /Differences [39 /quotesingle] >> >>");
    b.Object(17, "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(126, 'L') + " >>");
    b.Object(18, "<< /Type /Font /Subtype /Type1 >>");
    b.Object(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", 3);
    b.Object(20, "<< /Type /FontDescriptor /Flags 32 >>");
    Open(b.Build());
    // The number before TZ stands for the base encoding: -1 for none of the two known to TZ, 0 for
    // MacRoman, 1 for WinAnsi.
    EXPECT_EQ(Output(12), "[/N12 /Helvetica -1 TZ\n");
    EXPECT_EQ(Output(13), "[/N13 /Times-Roman 1 TZ\n");
    EXPECT_EQ(Output(14), "[/N14 /Mm 0 TZ\n");
    std::string expert = Output(15);
    // MacExpertEncoding has no number of its own, so its names are spelled out from code 35 on and
    // the number stays -1.
    EXPECT_EQ(expert.substr(0, 6), "[  35 ");
    EXPECT_EQ(expert.substr(expert.size() - 16), "\n/N15 /Ex -1 TZ\n");
    // The decoded name is "Arial Bold(x)": the space becomes a dollar sign, and the parentheses
    // need an escaped string with cvn.
    EXPECT_EQ(Output(16), "[  39 /quotesingle\n/N16 (Arial$Bold\\(x\\)) cvn -1 TZ\n");
    EXPECT_EQ(Output(17), "[/N17 /" + std::string(126, 'L') + " -1 TZ\n");
    // Without a BaseFont the name is empty, but the slash stays so that TZ still finds its
    // operand.
    EXPECT_EQ(Output(18), "[/N18 / -1 TZ\n");
    // A generation other than 0 becomes part of the resource name.
    EXPECT_EQ(Output(40, 3), "[/N40-3 /Courier -1 TZ\n");
}

TEST_F(SimpleFontTest, NonEmbeddedFontsPassTheirWidthsToTw) {
    PdfBuilder b = OnePage();
    b.Object(12, "<< /Type /Font /Subtype /TrueType /BaseFont /Georgia /Encoding /WinAnsiEncoding /FirstChar 32 "
                 "/LastChar 34 /Widths 13 0 R >>");
    b.Object(13, "[250 14 0 R 333.5]");
    b.Object(14, "500");
    // Codes below 0 and past 255 are dropped; a non-number is 0.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "7 ";
    // Widths 1 and 2 fall on codes -2 and -1 and are dropped, /x lands on code 0 as 0, and the
    // sevens fill 1 to 255 with the surplus cut off.
    b.Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Odd /FirstChar -2 /Widths [1 2 /x " + many + "] >>");
    b.Object(16, "<< /Type /Font /Subtype /Type1 /BaseFont /Big /FirstChar 256 /Widths [1 2] >>");
    // An embedded program gets the document's widths too.
    b.Object(17, "<< /Type /Font /Subtype /Type1 /BaseFont /Emb /Widths [5] /FontDescriptor << /FontFile 18 0 R >> >>");
    b.Stream(18, "<< /Length 3 >>", "abc");
    Open(b.Build());
    // Both the array and its middle element are references, and both are resolved before writing.
    EXPECT_EQ(Output(12), "[/N12 /Georgia 1 TZ\n/N12 /Georgia 32 [250 500 333.5 ] TW\n");
    std::string odd = Output(15);
    std::string expected = "[/N15 /Odd -1 TZ\n/N15 /Odd 0 [0 ";
    // A line break goes before the 16th width of a row, so the first row holds 15 widths and the
    // later ones 16.
    for (int i = 1; i < 256; ++i) expected += (i % 16 == 15 ? "\n7 " : "7 ");
    EXPECT_EQ(odd, expected + "] TW\n");
    // When no width falls within 0 to 255, the TW line is left out altogether.
    EXPECT_EQ(Output(16), "[/N16 /Big -1 TZ\n");
    std::string embedded = Output(17);
    EXPECT_NE(embedded.find(" 0 [5 ] TW\n"), std::string::npos) << embedded;
    // With MissingWidth every code outside the array gets that width.
    PdfBuilder m = OnePage();
    // There is no LastChar here: the two widths cover 65 and 66 by the length of the array.
    m.Object(12, "<< /Type /Font /Subtype /TrueType /BaseFont /Georgia /FirstChar 65 /Widths [700 800] "
                 "/FontDescriptor << /MissingWidth 300 >> >>");
    // Closes the first file by hand so that a second can be opened in the same test. GoogleTest
    // calls TearDown again at the end, so it has to stand a second run.
    TearDown();
    Open(m.Build());
    // The array now starts at code 0 instead of FirstChar, because the codes before 65 need the
    // missing width as well.
    std::string missing = "[/N12 /Georgia -1 TZ\n/N12 /Georgia 0 [";
    for (int code = 0; code < 256; ++code) {
        if (code % 16 == 15) missing += '\n';
        missing += code == 65 ? "700 " : code == 66 ? "800 " : "300 ";
    }
    EXPECT_EQ(Output(12), missing + "] TW\n");
}

TEST_F(SimpleFontTest, FactoryAndShareability) {
    PdfBuilder b = OnePage();
    b.Object(10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>");
    b.Object(11, "<< /Type /Font /BaseFont /X >>");
    b.Object(12, "[/Type1]");
    b.Object(13, "<< /Type /Font /Subtype /TrueType /BaseFont /X >>");
    Open(b.Build());
    // A CIDFont is a descendant of a composite font and not a simple font, so the factory refuses
    // it, as it does a font without Subtype, an array and an absent object.
    EXPECT_EQ(CreateFont(doc(), MakeReference(10, 0)), nullptr);
    EXPECT_EQ(CreateFont(doc(), MakeReference(11, 0)), nullptr);
    EXPECT_EQ(CreateFont(doc(), MakeReference(12, 0)), nullptr);
    EXPECT_EQ(CreateFont(doc(), MakeReference(99, 0)), nullptr);
    auto font = CreateFont(doc(), MakeReference(13, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsShareable());
    EXPECT_EQ(font->Kind(), kTrueTypeFontKind);
    std::string operand;
    font->FontOperandName(operand);
    // The trailing space belongs to the operand, so a caller can append the next token directly.
    EXPECT_EQ(operand, "/N13 ");
}

TEST_F(SimpleFontTest, Type1ProgramIsWrittenAsDictionaryAndHexData) {
    const std::string clear = "%!PS-AdobeFont-1.0: Prog\n%%EOF\n/FontName /Prog-Name def\ncurrentfile eexec\n";
    // Both parts hold lines that look like document structuring comments. In the output the clear
    // part is rebuilt as a dictionary and this part is hexadecimal, so neither line can be taken
    // for one of the document's own.
    const std::string secret = std::string("\x80\x01\xff", 3) + "\n%%Page: 1 1\n";
    const std::string hexLike = Hex("0123xyz");
    PdfBuilder b = OnePage();
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Prog /FontDescriptor 11 0 R >>");
    b.Object(11, "<< /Type /FontDescriptor /FontFile 12 0 R >>");
    b.Stream(12, "<< /Length1 " + std::to_string(clear.size()) + " /Length2 " + std::to_string(secret.size()) + " >>",
             clear + secret);
    b.Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Hexy /FontDescriptor << /FontFile 14 0 R >> >>");
    // A hexadecimal part whose bytes look like hexadecimal digits again
    // goes to eexec in that form, as eexec would take the bytes for it.
    b.Stream(14, "<< >>", clear + hexLike);
    b.Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Bad /FontDescriptor << /FontFile 16 0 R >> >>");
    b.Object(16, "<< /Not /AStream >>");
    b.Object(17, "<< /Type /Font /Subtype /Type1 /BaseFont /Plain /FontDescriptor << /FontFile 18 0 R >> >>");
    b.Stream(18, "<< >>", "/FontName /Plain def (no encrypted part) print\n");
    Open(b.Build());
    // The program defines just FontName; the other entries are defaults filled in for what it
    // leaves out.
    std::string dictionary =
        "{20 dict begin\n/FontName /Prog-Name def\n/FontType 1 def\n/PaintType 0 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox [0 0 0 0] readonly def\n"
        "/Encoding StandardEncoding def\ncurrentdict end}\ncurrentfile /ASCIIHexDecode filter T1Def\n";
    // The resource comment carries BaseFont, while TZ gets the name the program defines, as that
    // is the name findfont will know.
    EXPECT_EQ(Output(10), "%%BeginResource: font ABCDEF+Prog\n" + dictionary + Hex(secret) +
                              ">\n%%EndResource\n[/N10 /Prog-Name -1 TZ\n");
    // The data is encoded twice: ASCIIHexDecode takes off one layer and eexec the other. Decoded
    // fully, it would start with 0123, and eexec would read those bytes as hexadecimal.
    EXPECT_EQ(Output(13), "%%BeginResource: font Hexy\n" + dictionary + Hex(Hex("0123xyz")) +
                              ">\n%%EndResource\n[/N13 /Prog-Name -1 TZ\n");
    // A FontFile that is not a stream fails the whole font and writes nothing, not even a TZ line.
    EXPECT_EQ(Output(15, 0, kErrInvalidType), "");
    EXPECT_EQ(ErrorCode(), kErrInvalidType);
    // Without an encrypted part there is no font to define: the name alone
    // finds a substitute.
    uint32_t reports = doc().ErrorReports();
    EXPECT_EQ(Output(17), "[/N17 /Plain -1 TZ\n");
    // Falling back to the name returns 0, so the added report is the one sign that the program was
    // unusable.
    EXPECT_EQ(doc().ErrorReports(), reports + 1);
}

TEST_F(SimpleFontTest, CffProgramsBecomeFontSets) {
    // Header, a Name INDEX with "Real-Name", then filler for the rest.
    std::string cff = std::string("\x01\x00\x04\x01\x00\x01\x01\x01\x0a", 9) + "Real-Name" + std::string(30, 'c');
    std::string openType = BuildSfnt({{"CFF ", cff}, {"head", HeadTable(0, 0, 1, 1)}}, 0x4F54544F);
    PdfBuilder b = OnePage();
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Real-Name /FontDescriptor 11 0 R "
                 "/Encoding /WinAnsiEncoding >>");
    b.Object(11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>");
    b.Stream(12, "<< /Subtype /Type1C >>", cff);
    b.Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /OT /FontDescriptor << /FontFile3 14 0 R >> >>");
    b.Stream(14, "<< /Subtype /OpenType >>", openType);
    b.Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Empty /FontDescriptor << /FontFile3 16 0 R >> >>");
    b.Stream(16, "<< >>", "");
    Open(b.Build());
    // The 70 bytes announced are the 22 of the StartData line with its newline plus the 48 of the
    // program; the newline before the end comment is not counted.
    std::string set = "/FontSetInit /ProcSet findresource begin\n%%BeginData: 70 Binary Bytes\n/TestCFF 48 StartData\n" +
                      cff + "\n%%EndData\n";
    auto font = CreateFont(doc(), MakeReference(10, 0));
    ASSERT_EQ(font->Output(), 0);
    EXPECT_EQ(TakeOutput(), "%%BeginResource: font ABCDEF+Real-Name\n" + set + "%%EndResource\n[/N10 /Real-Name 1 TZ\n");
    ASSERT_EQ(font->Output(), 0);
    // The same object writes the program again on a second call, but now labels it with the name
    // read from the program instead of BaseFont.
    EXPECT_EQ(TakeOutput().substr(0, 33), "%%BeginResource: font Real-Name\n/");
    // The text matches that of the bare program, so just the CFF table of the OpenType file is
    // written.
    EXPECT_EQ(Output(13), "%%BeginResource: font OT\n" + set + "%%EndResource\n[/N13 /Real-Name -1 TZ\n");
    EXPECT_EQ(Output(15), "[/N15 /Empty -1 TZ\n");
}

TEST_F(SimpleFontTest, TrueTypeProgramsBecomeType42Fonts) {
    // The one character is mapped at F041, in the range symbol fonts use. With the symbolic flag
    // set it folds to code 65, which gives glyph 5.
    std::string ttf = BuildSfnt({{"cmap", CmapTable({{{3, 0}, Format6(0xF041, {5})}})},
                                 {"head", HeadTable(0, 0, 1, 1)},
                                 {"maxp", MaxpTable(6)}});
    PdfBuilder b = OnePage();
    b.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FirstChar 65 /LastChar 65 "
                 "/Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>");
    b.Object(11, "<< /Type /FontDescriptor /Flags 4 /FontFile2 12 0 R >>");
    b.Stream(12, "<< >>", ttf);
    // The same program inside FontFile3 of a Type 1 font.
    b.Object(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Cont /FirstChar 65 /LastChar 65 "
                 "/FontDescriptor << /Flags 4 /FontFile3 14 0 R >> >>");
    b.Stream(14, "<< /Subtype /OpenType >>", ttf);
    b.Object(15, "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FontDescriptor << /FontFile2 16 0 R >> >>");
    b.Stream(16, "<< >>", "not a font file at all");
    Open(b.Build());
    std::string out = Output(10);
    EXPECT_EQ(out.rfind("%%BeginResource: font Sym\n%!PS-TrueTypeFont", 0), 0u);
    EXPECT_NE(out.find("dup 65 /g5 put\n"), std::string::npos);
    // The two entries are .notdef and g5, as FirstChar and LastChar limit the font to code 65.
    EXPECT_NE(out.find("/CharStrings 2 dict dup begin\n/.notdef 0 def\n/g5 5 def\nend readonly def\n"), std::string::npos);
    // The number is -1 although the font asks for WinAnsiEncoding: the Type 42 font already has
    // its codes assigned to glyphs, and re-encoding by name would undo that.
    EXPECT_TRUE(out.ends_with("%%EndResource\n[/N10 /Sym -1 TZ\n"));
    out = Output(13);
    EXPECT_NE(out.find("/FontName /Cont def"), std::string::npos);
    EXPECT_TRUE(out.ends_with("%%EndResource\n[/N13 /Cont -1 TZ\n"));
    // A TrueType program that cannot be read is an error with no output, unlike the Type 1 program
    // without an encrypted part, which falls back to its name.
    EXPECT_EQ(Output(15, 0, -1), "");
}
