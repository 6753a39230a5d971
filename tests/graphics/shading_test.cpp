// Shadings and patterns: the dictionaries written for sh and for pattern
// prototypes, mesh data by content context, and what a damaged shading does
// to the text around it.
#include <gtest/gtest.h>

#include <string>

#include "base/ErrorCode.h"
#include "graphics/PatternResource.h"
#include "graphics/ShadingResource.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "support/ApiHarness.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Tests how shadings and patterns are turned into PostScript resources and painting calls. The
// fixture opens one small document whose numbered objects hold usable and damaged shadings,
// patterns and functions; a test names an object by number, and the helpers return just the text
// written for it. Object number n appears in the output as /Nn, so function 7 is looked up as /N7.
// Failures show in two places, the status a call returns and the error recorded in the document,
// and tolerant mode moves the second to contentProblem. The last test converts a complete document
// of its own instead of using the fixture.
class ShadingTest : public OpenFileFixture {
protected:
    // Function 7 is shared by most shadings here, so a change to it or to its number alters the
    // text many tests expect. Faults are kept to one per object, so that a failing test points at
    // a single cause.
    void SetUp() override {
        PdfBuilder b = OnePage();
        b.Object(7, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>");
        b.Object(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 7 0 R "
                    "/Extend [true true] >>");
        b.Object(9, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1.5] /Domain [0 1] "
                    "/Background [1 1 1] /BBox [0 0 10 10] /Function 7 0 R /Extend [false true] >>");
        // No Coords, but a usable function: the shading is still written and the gap is recorded.
        b.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Function 7 0 R >>");
        // The opposite of object 10: Coords are there and the function is missing, which keeps the
        // shading from being painted at all.
        b.Object(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >>");
        b.Object(12, "<< /ShadingType 9 /ColorSpace /DeviceRGB >>");
        b.Object(13, "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [2 0 0 2 1 1] "
                     "/Function [7 0 R 7 0 R] >>");
        // The length 4 is passed explicitly because the data starts with a zero byte; built from
        // the bare literal, the string would be empty.
        b.Stream(14, "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                     "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] >>",
                 std::string("\x00\x01\x02\x03", 4));
        // A lattice mesh without its required VerticesPerRow; its other entries are usable.
        b.Stream(15, "<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                     "/Decode [0 1 0 1 0 1] /Function 7 0 R >>",
                 "abcd");
        b.Object(20, "<< /PatternType 2 /Shading 8 0 R /Matrix [2 0 0 2 5 5] >>");
        b.Object(21, "<< /PatternType 2 /Shading 10 0 R >>");
        b.Object(22, "<< /PatternType 3 >>");
        b.Object(23, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                     "/Function 7 0 R >> >>");
        b.Stream(24, "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 12.5] /XStep 10 /YStep 12.5 "
                     "/Resources << >> >>",
                 "0 0 5 5 re f");
        std::string many = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [";
        // The 33 entries all name function 7, so every one is usable by itself and the fault is
        // purely their number.
        for (int i = 0; i < 33; ++i) many += "7 0 R ";
        b.Object(16, many + "] >>");
        // Object 22 is a pattern dictionary, so the reference resolves but does not lead to a
        // shading.
        b.Object(25, "<< /PatternType 2 /Shading 22 0 R >>");
        // Patterns whose shading has no function, or one that cannot be made.
        b.Object(27, "<< /PatternType 2 /Shading 11 0 R >>");
        b.Object(28, "<< /PatternType 2 /Shading 29 0 R >>");
        b.Object(29, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 30 0 R >>");
        // C0 is a plain number where an array belongs, so the fault lies two references below
        // pattern 28: through shading 29 to this function.
        b.Object(30, "<< /FunctionType 2 /Domain [0 1] /C0 5 /N 1 >>");
        // A cell that paints with itself.
        b.Stream(26, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                     "/Resources << /Pattern << /P0 26 0 R >> >> >>",
                 "/Pattern cs /P0 scn 0 0 1 1 re f");
        Open(b.Build());
    }
    // The sh sequence of a shading object, and its status.
    std::string Paint(uint32_t number, uint32_t context, int32_t expected = 0) {
        // Registering must come before painting, since painting an unregistered reference returns
        // kErrUnregistered. Registering the same reference again also returns 0, so a test may
        // call this twice for one shading.
        const PdfObject ref = MakeReference(number, 0);
        EXPECT_EQ(registry().Register(ResourceKind::Shading, ref), 0) << number;
        // Drops whatever is already in the output, so that the returned text holds only what
        // painting wrote.
        TakeOutput();
        EXPECT_EQ(registry().PaintShading(ref, context), expected) << number;
        return TakeOutput();
    }
    // Creates the pattern directly and writes its definition, with no registration. A null pattern
    // fails the test here and gives empty text, so the caller's own checks still run without a
    // null pointer being used.
    std::string DefinePattern(uint32_t number, int32_t expected = 0) {
        auto pattern = CreatePattern(doc(), MakeReference(number, 0));
        EXPECT_NE(pattern, nullptr) << number;
        if (!pattern) return {};
        TakeOutput();
        EXPECT_EQ(pattern->Output(), expected) << number;
        return TakeOutput();
    }
};

// Each piece must follow the previous one in text.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> pieces) {
    // Position just past the last match; the next search starts here.
    size_t at = 0;
    for (const char* piece : pieces) {
        const size_t found = text.find(piece, at);
        // ASSERT leaves this helper only; the calling test carries on with its next statement.
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\nin:\n" << text;
        // Steps over the whole match, so one stretch of text cannot satisfy two pieces: listing
        // the same piece twice demands two occurrences.
        at = found + std::string(piece).size();
    }
}

}  // namespace

TEST_F(ShadingTest, AxialShadingDefinesItsFunctionAndPaints) {
    const std::string text = Paint(8, kContextPage);
    ExpectInOrder(text, {"/N7 <</FunctionType 2", "/FunctionDictionary defineRes pop\n",
                         "<</ShadingType 2\n/ColorSpace DefaultRGB \n/Coords [0 0 100 0 ]\n"
                         "/Function /N7 /FunctionDictionary findRes \n/Extend [true true ]\n>>\nsh\n"});
    // Written afresh at the next sh; the function is defined only once.
    const std::string again = Paint(8, kContextPage);
    // The registry remembers function 7 from the first call, so the second text may refer to /N7
    // but must not define it again.
    EXPECT_EQ(again.find("/N7 <<"), std::string::npos) << again;
    EXPECT_NE(again.find("<</ShadingType 2\n"), std::string::npos);
}

// The entries come out in the writer's order, not the source's: object 9 gives Coords and Domain
// before Background and BBox, while the output has them after.
TEST_F(ShadingTest, RadialShadingWritesOptionalEntries) {
    ExpectInOrder(Paint(9, kContextForm),
                  {"<</ShadingType 3\n/ColorSpace DefaultRGB \n/Background [1 1 1 ]\n/BBox [0 0 10 10 ]\n",
                   "/Coords [0 0 0 0 0 1.5 ]\n/Domain [0 1 ]\n", "/Extend [false true ]\n>>\nsh\n"});
}

// Both array elements name function 7, and each becomes its own lookup inside the brackets rather
// than a second definition.
TEST_F(ShadingTest, FunctionBasedShadingWithFunctionArray) {
    ExpectInOrder(Paint(13, kContextPage),
                  {"<</ShadingType 1\n/ColorSpace DefaultGray \n/Domain [0 1 0 1 ]\n/Matrix [2 0 0 2 1 1 ]\n",
                   "/Function [/N7 /FunctionDictionary findRes /N7 /FunctionDictionary findRes ]\n>>\nsh\n"});
}

// Paint expects status 0 here although an error is recorded: a missing Coords is reported through
// ErrorCode while the dictionary and sh are still written, just without that entry.
TEST_F(ShadingTest, MissingCoordsIsRecordedButTheDictionaryIsWritten) {
    const std::string text = Paint(10, kContextPage);
    EXPECT_EQ(ErrorCode(), kErrRequiredEntry);
    ExpectInOrder(text, {"<</ShadingType 2\n", "/Function /N7", ">>\nsh\n"});
    EXPECT_EQ(text.find("/Coords"), std::string::npos);
}

TEST_F(ShadingTest, ShadingWithoutFunctionIsNotPainted) {
    // A dictionary without a function would stop the page where it is read.
    const std::string text = Paint(11, kContextPage, kErrShading);
    EXPECT_EQ(text.find("ShadingType"), std::string::npos) << text;
    // The operator has to go together with its dictionary; an sh left alone would have no operand
    // of its own.
    EXPECT_EQ(text.find("sh\n"), std::string::npos) << text;
    EXPECT_EQ(ErrorCode(), kErrShading);
}

TEST_F(ShadingTest, TolerantModeLeavesOutOnlyTheShadingAtFault) {
    // Must be set before painting. Shading 11, which returns kErrShading in strict mode, then
    // returns 0.
    doc().tolerant = true;
    // No function, and more functions than any space has components.
    for (uint32_t number : {11u, 16u}) {
        const std::string text = Paint(number, kContextPage);
        EXPECT_EQ(text.find("ShadingType"), std::string::npos) << text;
        EXPECT_EQ(text.find("sh\n"), std::string::npos) << text;
    }
    // The fault is noted in contentProblem instead of the error code, so the conversion does not
    // count as failed.
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(doc().contentProblem.code, kErrShading);
    // A shading that can be made is painted as ever.
    EXPECT_NE(Paint(8, kContextPage).find(">>\nsh\n"), std::string::npos);
}

TEST_F(ShadingTest, TolerantModeMakesAPatternOfNoKnownTypePaintNothing) {
    EXPECT_EQ(CreatePattern(doc(), MakeReference(22, 0)), nullptr);
    doc().tolerant = true;
    const std::string text = DefinePattern(22);
    EXPECT_EQ(text, "/N22 << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                    "/PaintProc {pop} >> /PatternPrototype defineRes pop\n");
    EXPECT_EQ(doc().contentProblem.code, kErrPattern);
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(ShadingTest, TolerantModeLeavesOutOnlyTheFillsOfAPatternWhoseShadingFails) {
    // Strict mode returns the error but still defines the empty prototype, so the name exists
    // either way.
    const std::string strict = DefinePattern(27, kErrShading);
    EXPECT_NE(strict.find("/PaintProc {pop}"), std::string::npos) << strict;
    EXPECT_EQ(ErrorCode(), kErrShading);
    // Errors stay recorded until cleared; without this the strict run's kErrShading would fail the
    // check for 0 below.
    doc().Errors().Clear();
    doc().tolerant = true;
    for (uint32_t number : {27u, 28u}) {
        const std::string text = DefinePattern(number);
        EXPECT_NE(text.find("/PaintProc {pop}>> /PatternPrototype defineRes pop\n"), std::string::npos) << text;
    }
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_NE(doc().contentProblem.code, 0);
}

// Three ways to be no shading: type 9, a function dictionary with no ShadingType, and an integer
// instead of a dictionary. Each gives null.
TEST_F(ShadingTest, UnknownTypesAndUnregisteredShadings) {
    EXPECT_EQ(CreateShading(doc(), MakeReference(12, 0)), nullptr);
    EXPECT_EQ(CreateShading(doc(), MakeReference(7, 0)), nullptr);
    EXPECT_EQ(CreateShading(doc(), MakeInteger(3)), nullptr);
    EXPECT_EQ(registry().PaintShading(MakeReference(99, 0), kContextPage), kErrUnregistered);
}

// In page content the dictionary is followed by the mesh bytes between %%BeginData and %%EndData,
// and shfill there does the painting. In a form the data is an ASCII base-85 string inside the
// dictionary, which then does not depend on what follows it in the file.
TEST_F(ShadingTest, MeshDataFollowsInPageContentAndIsInlineElsewhere) {
    const std::string page = Paint(14, kContextPage);
    ExpectInOrder(page, {"<</ShadingType 4\n/ColorSpace DefaultGray \n/BitsPerCoordinate 8\n/BitsPerComponent 8\n"
                         "/BitsPerFlag 8\n/Decode [0 1 0 1 0 1 ]\n/DataSource ",
                         "%%BeginData:", "shfill", "%%EndData\n\n"});
    // Since shfill has already painted the mesh, a further sh would be one too many. The line end
    // in the searched text keeps shfill itself from matching.
    EXPECT_EQ(page.find("sh\n"), std::string::npos) << page;

    const std::string form = Paint(14, kContextForm);
    ExpectInOrder(form, {"/DataSource <~", "~>", "\n>>\nsh\n"});
    EXPECT_EQ(form.find("%%BeginData"), std::string::npos);
}

// The missing entry is recorded and skipped, and writing goes on to the function and the data,
// with status 0.
TEST_F(ShadingTest, LatticeWithoutVerticesPerRowStillWritesFunctionAndData) {
    const std::string text = Paint(15, kContextForm);
    EXPECT_EQ(ErrorCode(), kErrRequiredEntry);
    ExpectInOrder(text, {"<</ShadingType 5\n", "/Decode [0 1 0 1 0 1 ]\n", "/Function /N7", "/DataSource <~",
                         "\n>>\nsh\n"});
    EXPECT_EQ(text.find("/VerticesPerRow"), std::string::npos);
}

TEST_F(ShadingTest, ShadingPatternPrototype) {
    auto pattern = CreatePattern(doc(), MakeReference(20, 0));
    ASSERT_NE(pattern, nullptr);
    // A shading pattern answers false, as the uncoloured tiling pattern 24 does.
    EXPECT_FALSE(pattern->IsColoured());
    const std::string text = DefinePattern(20);
    // The shading's colour space and function are defined inside the open
    // pattern dictionary, ahead of the shading itself.
    ExpectInOrder(text, {"/N20 <<\n/PatternType 2\n/Shading ", "/FunctionDictionary defineRes pop\n",
                         "<</ShadingType 2\n", "/Extend [true true ]\n>>\n",
                         "/Matrix [2 0 0 2 5 5 ]\n>> /PatternPrototype defineRes pop\n"});
    // A shading given directly in the pattern, and the default matrix.
    ExpectInOrder(DefinePattern(23), {"/N23 <<\n/PatternType 2\n/Shading ", "<</ShadingType 2\n/ColorSpace DefaultGray ",
                                      "/Matrix [1 0 0 1 0 0]\n>> /PatternPrototype defineRes pop\n"});
    // Type 3 is no known pattern type, and object 8 is a shading with no PatternType; both give
    // null.
    EXPECT_EQ(CreatePattern(doc(), MakeReference(22, 0)), nullptr);
    EXPECT_EQ(CreatePattern(doc(), MakeReference(8, 0)), nullptr);
}

TEST_F(ShadingTest, PatternWithUnusableShadingStillDefinesAPrototype) {
    // Shading 10 lacks Coords: makePat must still find a prototype under the
    // name, one that paints nothing.
    const std::string text = DefinePattern(21);
    // The name and the open dictionary are already on the stack when the fault is found. The
    // dictionary is therefore closed first, the two pops remove it and the name, and the
    // placeholder is defined under the same /N21.
    ExpectInOrder(text, {"/N21 <<\n/PatternType 2\n/Shading ", "<</ShadingType 2\n", ">>\n>> pop pop\n",
                         "/N21 <</PatternType 1 /PaintType 1", "/PatternPrototype defineRes pop\n"});
}

// With PaintType 2 the colour comes from where the pattern is used, so the cell turns sfc and ssc
// into empty procedures before its content runs. The 12.5 in BBox and YStep checks that fractions
// survive.
TEST_F(ShadingTest, UncolouredTilingPattern) {
    auto pattern = CreatePattern(doc(), MakeReference(24, 0));
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->IsColoured());
    ExpectInOrder(DefinePattern(24),
                  {"/N24 <<\n/PatternType 1\n/PaintType 2\n/TilingType 1\n/BBox [0 0 10 12.5 ]\n/XStep 10\n"
                   "/YStep 12.5\n/Matrix [1 0 0 1 0 0]\n/PaintProc {begin 10 dict begin save /gs {gsDI} def\n"
                   "/sfc {} store /ssc {} store\n",
                   "re", "restore end end} bind >> /PatternPrototype defineRes pop\n"});
    std::string operand;
    pattern->PatternOperand(operand);
    // The operand looks in MadePattern, not in PatternPrototype where the definition went, so the
    // prototype has to be made into a pattern under the same name before this is used. The closing
    // space separates it from the operator.
    EXPECT_EQ(operand, "/N24 /MadePattern findRes ");
}

TEST_F(ShadingTest, DamagedReferencesAreBounded) {
    // More functions than any colour space has components.
    const std::string many = Paint(16, kContextPage, kErrShading);
    EXPECT_EQ(many.find("ShadingType"), std::string::npos) << many;
    // A shading entry naming something that is not a shading.
    const std::string text = DefinePattern(25, kErrShading);
    // The null gives the Shading key a value; a key without one would make >> fail on an odd
    // number of operands.
    ExpectInOrder(text, {"/N25 <<\n/PatternType 2\n/Shading null >> pop pop\n",
                         "/N25 <</PatternType 1", "/PatternPrototype defineRes pop\n"});
    // A cell reaching itself through its own resources is written once and
    // ends.
    const PdfObject self = MakeReference(26, 0);
    (void)registry().Register(ResourceKind::Pattern, self);
    // Clears the output so that the size measured below is that of this definition alone.
    TakeOutput();
    // Goes through the registry rather than the helper, so that the cell and the reference in its
    // own resources meet the same record of patterns.
    const int32_t status = registry().DefinePattern(self);
    const std::string cell = TakeOutput();
    EXPECT_EQ(status, 0);
    // A generous ceiling for one tiny cell; a cell expanded over and over inside itself would
    // outgrow it.
    EXPECT_LE(cell.size(), 4096u);
    EXPECT_NE(cell.find("/N26 <<\n/PatternType 1\n/PaintType 1\n"), std::string::npos) << status << cell;
}

TEST(ShadingPage, AShadingPaintedOftenIsDefinedOncePerPageAndPaintedByName) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // Shading 8 on both pages, in the page's content and in a form; 11 has
    // no function and 14 is a mesh, neither of which can be named.
    const char* resources = "/Resources << /Shading << /A 8 0 R /B 11 0 R /M 14 0 R >> /XObject << /F 5 0 R >> >>";
    b.Object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R ") + resources +
                    " >>");
    b.Object(4, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 7 0 R ") + resources +
                    " >>");
    b.Stream(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Shading << /S 8 0 R >> >> >>",
             "0 0 50 50 re W n /S sh");
    b.Stream(6, "<< >>", "q 0 0 50 50 re W n /A sh Q q 50 0 50 50 re W n /A sh Q /F Do /M sh");
    b.Stream(7, "<< >>", "/A sh");
    b.Object(9, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>");
    b.Object(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 9 0 R >>");
    b.Object(11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >>");
    // A vertex takes four bytes here: flag, x, y and one grey, 8 bits each, so 12 bytes hold three
    // vertices. The second, 00 ff 00 80, decodes to x 100, y 0 and grey 128/255, about 0.5. Zero
    // bytes make the explicit length necessary.
    b.Stream(14, "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] >>",
             std::string("\x00\x00\x00\x00\x00\xff\x00\x80\x00\xff\x00\xff", 12));
    b.Trailer("/Root 1 0 R");
    // The pages in any order, one of them twice: each writing defines it.
    Conversion c = Convert(b.Build(), {2, 1, 2});
    ASSERT_EQ(c.pageResults, (std::vector<int32_t>{0, 0, 0}));
    // Shading 11 stands in the resources but no content paints it, and its missing function must
    // leave no error.
    EXPECT_EQ(c.errorCode, 0) << c.errorMessage;
    EXPECT_EQ(CountOccurrences(c.output, "/N8 <</ShadingType 2\n"), 3u) << c.output;
    // The same count as for /N8 above, so neither shading 11 nor the mesh was defined as a named
    // resource.
    EXPECT_EQ(CountOccurrences(c.output, "/Shading defineRes pop\n"), 3u);
    // Page 2 twice and page 1 in content; the form, defined wherever its
    // name stands, at every writing.
    EXPECT_EQ(CountOccurrences(c.output, "/N8 /Shading findRes sh\n"), 7u);
    // The mesh still carries its data where sh stands.
    EXPECT_EQ(CountOccurrences(c.output, "<</ShadingType 4\n"), 1u);
    ExpectInOrder(c.output, {"%%Page: 2 2", "/N8 <</ShadingType 2\n", "%%EndPageSetup", "/N8 /Shading findRes sh",
                             "%%Page: 1 1", "/N8 <</ShadingType 2\n", "/N9 /FunctionDictionary findRes",
                             "%%EndPageSetup", "/N8 /Shading findRes sh\n", "/N8 /Shading findRes sh\n",
                             "%%Page: 2 2", "/N8 <</ShadingType 2\n", "%%EndPageSetup"});
    // The text checks above have already run, so a machine without Ghostscript skips only the
    // rendering.
    if (!HaveProgram("gs")) GTEST_SKIP() << "no gs";
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(c.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 3) << log;
}
