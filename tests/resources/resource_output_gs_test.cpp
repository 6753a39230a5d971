// The colour spaces and graphics states written for a document run on a
// PostScript interpreter, pages written in any order and more than once.
#include <gtest/gtest.h>

#include <string>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra::test;

TEST(ResourceOutput, DocumentAndPageDefinitionsRunOnGhostscript) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // Page 1: a shared ICC space, a page-level one with a referenced
    // alternate, two inline spaces, an ExtGState by reference and one inline.
    // Page 1 is written twice: its page-level spaces must be defined each
    // time, as the page's restore has undone the first definitions.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 20 0 R /Resources << "
                "/ColorSpace << /Shared 10 0 R /Own 11 0 R /In1 [/ICCBased 13 0 R] /In2 [/ICCBased 16 0 R] "
                "/Odd#28x#29 10 0 R >> "
                "/ExtGState << /GS0 30 0 R /GS1 << /LW 3 /OP true /op true /RI /Perceptual >> >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 21 0 R /Resources << "
                "/ColorSpace << /Shared 10 0 R /Dev 15 0 R >> >> >>");
    b.Object(10, "[/ICCBased 13 0 R]");
    b.Object(11, "[/ICCBased 14 0 R]");
    b.Stream(13, "<< /N 3 >>", "");
    b.Stream(14, "<< /N 4 /Alternate 15 0 R >>", "");
    b.Object(15, "/DeviceCMYK");
    b.Stream(16, "<< /N 1 >>", "");
    b.Object(30, "<< /Type /ExtGState /LW 2 /D [[3 2] 0] /TR /Identity /SA false /BM /Multiply >>");
    b.Stream(20, "<< >>",
             "/Shared cs 0.2 0.4 0.6 sc 0 0 50 50 re f /Own CS 0 0 0 1 SC /GS0 gs 10 10 m 90 90 l S "
             "/In1 cs 1 0 0 sc /GS1 gs 50 50 20 20 re f /In2 cs 0.5 sc 70 70 10 10 re f\n");
    b.Stream(21, "<< >>", "/Dev cs 0 1 0 0 sc 0 0 50 50 re f /Shared cs 1 1 0 sc 50 50 10 10 re f\n");
    b.Trailer("/Root 1 0 R");
    Conversion conv = Convert(b.Build(), {2, 1, 1, 2});
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 4) << log;
}
