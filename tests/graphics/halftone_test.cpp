// Halftones: the screens of type 1, the colourant sets of type 5 and the
// threshold tables, the spot functions by name and by function, which
// halftones are left to the device, and the whole conversion of a page that
// selects them run in Ghostscript.
#include <gtest/gtest.h>

#include <string>

#include "graphics/HalftoneResource.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "support/ApiHarness.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Halftone objects shared by the tests (numbers 20 and up).
void AddHalftones(PdfBuilder& b) {
    b.Object(21, "<< /Type /Halftone /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>");
    // The first name in the array is not a known spot function, so the second is taken. The
    // 200-character name is there to be cut.
    b.Object(22, "<< /HalftoneType 1 /Frequency 133.5 /Angle 0 /SpotFunction [/Unknown /Ellipse] /HalftoneName (" +
                     std::string(200, 'h') + ") >>");
    b.Object(23, "<< /HalftoneType 1 /Frequency 40 /Angle 15 /SpotFunction 30 0 R /TransferFunction 31 0 R "
                 "/HalftoneName (a\\)b) >>");
    b.Object(24, "<< /HalftoneType 5 /Default 21 0 R /Cyan 22 0 R /Magenta << /HalftoneType 1 /Frequency 10 "
                 "/Angle 0 /SpotFunction /Round >> /Yellow 25 0 R >>");
    b.Stream(25, "<< /HalftoneType 6 /Width 2 /Height 2 >>", "abcd");
    b.Object(26, "<< /HalftoneType 3 >>");
    b.Object(27, "<< /HalftoneType 1 /Frequency 60 /Angle 45 >>");
    b.Object(28, "<< /HalftoneType 5 /Cyan 21 0 R >>");
    // The table of type 10 is made of two squares: 2 x 2 plus 1 x 1 gives the 5 bytes present.
    b.Stream(32, "<< /HalftoneType 10 /Xsquare 2 /Ysquare 1 /TransferFunction 31 0 R >>", "abcde");
    // Type 16 takes two bytes for each entry: 2 x 1 plus 1 x 1 is 3 entries or 6 bytes, so four
    // zeros are added to the two bytes given.
    b.Stream(33, "<< /HalftoneType 16 /Width 2 /Height 1 /Width2 1 /Height2 1 >>", "ab");  // short: zeros follow
    // 300 x 300 is 90000 bytes, against the 65535 that a PostScript string can hold.
    b.Stream(34, "<< /HalftoneType 6 /Width 300 /Height 300 >>", "a");  // larger than a string
    // 40000 entries of two bytes each: the string would be 80000 bytes.
    b.Stream(35, "<< /HalftoneType 16 /Width 200 /Height 200 >>", "a");
    // The program computes 1 - (x*x + y*y): 1 in the middle of the cell, 0 at (1, 0) and -1 at the
    // corner (1, 1), which keeps it within its Range.
    b.Stream(30, "<< /FunctionType 4 /Domain [-1 1 -1 1] /Range [-1 1] >>", "{dup mul exch dup mul add 1 exch sub}");
    // With C0 0, C1 1 and N 1 the result equals the input.
    b.Object(31, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
}

class HalftoneTest : public OpenFileFixture {
protected:
    void SetUp() override {
        PdfBuilder b = OnePage();
        AddHalftones(b);
        Open(b.Build());
    }
    // Register has to come first, because DefineHalftone is given just the reference and relies on
    // the registry for the resource. The output is emptied in between so that text from the
    // registration is not returned with the definition.
    std::string Define(uint32_t number) {
        const PdfObject ref = MakeReference(number, 0);
        EXPECT_EQ(registry().Register(ResourceKind::Halftone, ref), 0) << number;
        TakeOutput();
        EXPECT_EQ(registry().DefineHalftone(ref), 0) << number;
        return TakeOutput();
    }
};

}  // namespace

TEST_F(HalftoneTest, ScreensWithSpotFunctionsByName) {
    EXPECT_EQ(Define(21), "/N21 <</HalftoneType 1\n/Frequency 60\n/Angle 45\n"
                          "/SpotFunction /Round /Function findRes\n>> /Halftone defineRes pop\n");
    const std::string cut = Define(22);
    // The closing parenthesis right after the 127th letter shows that the name is cut at exactly
    // that length.
    EXPECT_NE(cut.find("/HalftoneName (" + std::string(127, 'h') + ")\n"), std::string::npos) << cut;
    EXPECT_NE(cut.find("/Frequency 133.5\n/Angle 0\n/SpotFunction /Ellipse /Function findRes\n"), std::string::npos)
        << cut;
}

TEST_F(HalftoneTest, SpotAndTransferFunctionsAreDefinedFirst) {
    const std::string text = Define(23);
    // find gives the first place a name occurs. Were a function named in the screen without being
    // defined before it, that place would lie after the start of the screen and the comparison
    // below would fail.
    const size_t spot = text.find("/N30 ");
    const size_t transfer = text.find("/N31 ");
    const size_t screen = text.find("/N23 <</HalftoneType 1\n/HalftoneName (a\\)b)\n/Frequency 40\n/Angle 15\n"
                                    "/SpotFunction /N30 /Function findRes \n"
                                    "/TransferFunction /N31 /Function findRes \n>> /Halftone defineRes pop\n");
    ASSERT_NE(screen, std::string::npos) << text;
    EXPECT_LT(spot, screen);
    EXPECT_LT(transfer, screen);
}

TEST_F(HalftoneTest, ColourantScreensByReferenceFollowTheirDefinitions) {
    const std::string text = Define(24);
    const size_t screen = text.find("/N24 <</HalftoneType 5\n");
    ASSERT_NE(screen, std::string::npos) << text;
    EXPECT_LT(text.find("/N21 <</HalftoneType 1"), screen);
    EXPECT_LT(text.find("/N22 <</HalftoneType 1"), screen);
    // The search starts at the set itself, so the definitions written before it cannot satisfy it.
    EXPECT_NE(text.find("(Default) /N21 /Halftone findRes \n", screen), std::string::npos) << text;
    EXPECT_NE(text.find("(Cyan) /N22 /Halftone findRes \n", screen), std::string::npos) << text;
    EXPECT_NE(text.find("(Yellow) /N25 /Halftone findRes \n", screen), std::string::npos) << text;
    // A direct component is left out.
    EXPECT_EQ(text.find("Magenta"), std::string::npos) << text;
    // Leaving the direct component out is not reported as an error.
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(HalftoneTest, ThresholdTablesAreWrittenWhole) {
    // The four bytes abcd make one full group of five characters, @:E_W. In the next table the
    // fifth byte adds the short group AH.
    EXPECT_EQ(Define(25), "/N25 <</HalftoneType 6\n/Width 2\n/Height 2\n/Thresholds <~@:E_W~>\n"
                          ">> /Halftone defineRes pop\n");
    const std::string square = Define(32);
    EXPECT_NE(square.find("/N32 <</HalftoneType 10\n/Xsquare 2\n/Ysquare 1\n"
                          "/TransferFunction /N31 /Function findRes \n/Thresholds <~@:E_WAH~>\n"),
              std::string::npos)
        << square;
    // The bytes ab and the first two zeros give @:B3:, and the last two zeros give !!!.
    EXPECT_EQ(Define(33), "/N33 <</HalftoneType 16\n/Width 2\n/Height 1\n/Width2 1\n/Height2 1\n"
                          "/Thresholds <~@:B3:!!!~>\n>> /Halftone defineRes pop\n");
}

TEST_F(HalftoneTest, WhichHalftonesAreWritten) {
    for (uint32_t number : {21u, 22u, 23u, 24u, 25u, 32u, 33u}) {
        EXPECT_TRUE(HalftoneIsWritten(doc(), MakeReference(number, 0))) << number;
    }
    // An unknown type, a screen without its spot function, a set of screens
    // without Default and a table too large for a string stay with the device.
    for (uint32_t number : {26u, 27u, 28u, 34u, 35u, 99u}) {
        // No object 99 is added by the set-up, so a reference that leads nowhere is tried as well.
        EXPECT_FALSE(HalftoneIsWritten(doc(), MakeReference(number, 0))) << number;
    }
    EXPECT_EQ(CreateHalftone(doc(), MakeReference(26, 0)), nullptr);
}

TEST(HalftonePage, SelectedHalftonesRunInGhostscriptAndLeaveTheRecordEmpty) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState "
                "<< /A 10 0 R /B 11 0 R /C 12 0 R /D 13 0 R /E 14 0 R /F 15 0 R >> >> >>");
    // Each square selects its halftone between q and Q, so one selection does not carry over to
    // the next.
    b.Stream(4, "<< >>", "q /A gs 0.5 g 0 0 50 50 re f Q q /B gs 0.3 g 50 0 50 50 re f Q\n"
                         "q /C gs 0.7 g 0 50 50 50 re f Q q /D gs 0.2 g 50 50 50 50 re f Q\n"
                         "q /E gs 0.4 g 10 10 20 20 re f Q q /F gs 0.6 g 60 60 20 20 re f Q\n");
    b.Object(10, "<< /HT 24 0 R >>");
    b.Object(11, "<< /HT 23 0 R >>");
    b.Object(12, "<< /HT 25 0 R >>");
    b.Object(13, "<< /HT /Default >>");
    b.Object(14, "<< /HT 32 0 R >>");
    b.Object(15, "<< /HT 33 0 R >>");
    AddHalftones(b);
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    ASSERT_EQ(c.pageResults, std::vector<int32_t>{0});
    EXPECT_EQ(c.errorCode, 0) << c.errorMessage;
    EXPECT_NE(c.output.find("/HalftoneType 5"), std::string::npos);
    // Type 1 is not looked for, since its text is also the start of types 10 and 16.
    for (const char* type : {"/HalftoneType 6", "/HalftoneType 10", "/HalftoneType 16"}) {
        EXPECT_NE(c.output.find(type), std::string::npos) << type;
    }
    // The checks on the text come before this, so they count even where Ghostscript is missing.
    if (!HaveProgram("gs")) GTEST_SKIP() << "no gs";
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(c.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}
