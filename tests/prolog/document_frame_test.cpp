// Each document runs inside a save of its own: in a job that joins several
// documents, what one defines (the prolog's dictionaries in userdict, fonts
// and colour spaces in the interpreter's resource categories) is gone when
// the next begins, even when a page was cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/HostilePs.h"
#include "support/PdfBuilder.h"

namespace velpra::test {
namespace {

// Two pages sharing a font and a colour space, so that both are defined for
// the whole document: the font as /N5, the colour space as /N6.
std::string SharedResourceDocument() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R"
        " /Resources << /Font << /F1 5 0 R >> /ColorSpace << /CS0 6 0 R >> >> >>";
    b.Object(3, page);
    b.Object(4, page);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(6, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
    b.Stream(7, "<< >>", "/CS0 cs 1 0 0 sc 0 0 100 100 re f BT /F1 12 Tf 72 700 Td (Shared) Tj ET");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// Prints what the document left defined, then the depths of both stacks.
constexpr const char* kProbe =
    "(DEFINED ) print [userdict /VelpraVars known userdict /VelpraPageSave known userdict /VelpraDocSave known "
    "FontDirectory /N5 known /N6 /ColorSpace resourcestatus {pop pop true} {false} ifelse] ==\n"
    "(STACKS ) print count =only ( ) print countdictstack =\n";

std::string Inserted(std::string text, const std::string& before, const std::string& insert) {
    const size_t at = text.rfind(before);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at, insert);
    return text;
}

TEST(DocumentFrame, DocumentsLeaveNothingDefinedBehind) {
    const Conversion conversion = Convert(SharedResourceDocument());
    ASSERT_EQ(conversion.openResult, 0);
    ASSERT_EQ(conversion.pageResults, (std::vector<int32_t>{0, 0}));
    const std::string& document = conversion.output;
    EXPECT_NE(document.find("/N5 /Helvetica"), std::string::npos);
    EXPECT_NE(document.find("/N6 "), std::string::npos);
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not found: the output was not run";

    // Whole documents, then one whose page stopped early with operands and
    // dictionaries made inside the document's save still on the stacks.
    const std::string inside = Inserted(document, "%%Trailer\n", kProbe);
    const std::string cutShort =
        Inserted(document, "%%Trailer\n", "1 2 [3 4 VelpraVars begin 10 dict begin (x) 5 dict\n");
    const std::string job = std::string("%!PS\n") + kProbe + inside + kProbe + inside + kProbe + cutShort + kProbe;
    MarkerFolder markers;
    const HostileRun run = RunHostilePostScript(job, markers);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;

    // Each probe's line of definitions, with the stack depths of the first
    // probe (before any document) wherever they are the same.
    size_t at = run.log.find("STACKS ");
    ASSERT_NE(at, std::string::npos) << run.log;
    const std::string stacks = run.log.substr(at, run.log.find('\n', at) - at + 1);
    std::string seen;
    for (size_t line = 0; line < run.log.size();) {
        const size_t end = std::min(run.log.find('\n', line), run.log.size());
        const std::string text = run.log.substr(line, end - line + 1);
        if (text.rfind("DEFINED ", 0) == 0) seen += text.substr(8);
        if (text.rfind("STACKS ", 0) == 0) seen += text == stacks ? "same\n" : text;
        line = end + 1;
    }
    const std::string gone = "[false false false false false]\nsame\n";
    const std::string present = "[true true true true true]\nsame\n";
    EXPECT_EQ(seen, gone + present + gone + present + gone + gone) << run.log;
}

}  // namespace
}  // namespace velpra::test
