// Strings from the PDF reach the output only as strings: PDF's hexadecimal
// syntax differs from PostScript's ("<~" opens ASCII85 text there, which
// runs to "~>"), so a copied "<~>" would let the next string's body run. Each
// fixture puts a payload right there and runs the output with file access.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/HostilePs.h"
#include "support/PdfBuilder.h"

namespace velpra::test {
namespace {

constexpr const char* kPlainGlyph = "1000 0 d0 0 0 500 500 re f";

// One page showing text with the fonts /F1 (Helvetica, with the entries
// helveticaExtra) and /F3 (a Type 3 font whose glyph "a" is glyphContent).
std::string TextDocument(const std::string& content, const std::string& glyphContent = kPlainGlyph,
                         const std::string& helveticaExtra = "") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                " /Resources << /Font << /F1 5 0 R /F3 6 0 R >> >> >>");
    b.Stream(4, "<< >>", content);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + helveticaExtra + ">>");
    b.Object(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                " /CharProcs << /a 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                " /FirstChar 97 /LastChar 97 /Widths [1000] >>");
    b.Stream(7, "<< >>", glyphContent);
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

TEST(HostileStrings, PayloadsAfterAscii85OpenersStayData) {
    MarkerFolder markers;
    ASSERT_FALSE(markers.markerPath().empty());
    // The PDF string body that follows "<~>": it closes the ASCII85 text the
    // interpreter would be reading, then the payload, then a comment for the
    // rest of the line.
    const std::string payload = "(~> " + MarkerPayload(markers.markerPath()) + "%)";
    struct Case {
        const char* what;
        std::string content;
        std::string glyph;
    };
    const std::string text = "BT /F1 12 Tf 72 700 Td ";
    const std::string plainGlyph = kPlainGlyph;
    const std::vector<Case> cases = {
        {"Tj", text + "<~> Tj " + payload + " Tj ET", plainGlyph},
        {"TJ", text + "[<~> 10 " + payload + "] TJ ET", plainGlyph},
        {"quote", text + "14 TL <~> ' " + payload + " ' ET", plainGlyph},
        {"double quote", text + "0 0 <~> \" 0 0 " + payload + " \" ET", plainGlyph},
        {"hex with blanks", text + "< ~ > Tj " + payload + " Tj ET", plainGlyph},
        {"Type 3 glyph", "BT /F3 12 Tf 72 700 Td (a) Tj ET",
         "1000 0 d0 BT /F1 12 Tf <~> Tj " + payload + " Tj ET 0 0 500 500 re f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion conversion = Convert(TextDocument(c.content, c.glyph));
        ASSERT_EQ(conversion.openResult, 0);
        ASSERT_EQ(conversion.pageResults, std::vector<int32_t>{0});
        // The string is written from its bytes: an empty hexadecimal string.
        EXPECT_EQ(conversion.output.find("<~"), std::string::npos);
        const StructureLines lines = CountStructureLines(conversion.output);
        EXPECT_EQ(lines.pages, 1);
        EXPECT_EQ(lines.trailers, 1);
        EXPECT_EQ(lines.eofs, 1);
        if (!HaveGhostscript()) continue;
        const HostileRun run = RunHostilePostScript(conversion.output, markers);
        ASSERT_TRUE(run.ran);
        EXPECT_FALSE(run.payloadRan) << run.log;
    }
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not found: the output was not run";
}

// Glyph names that need the string form, long strings and long arrays put
// tokens at every column: every line stays within 255 characters and the
// interpreter reads the document without error.
TEST(HostileStrings, EveryLineStaysShort) {
    std::string differences = "[32";
    for (int i = 0; i < 60; ++i) {
        differences += " /g" + std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i);
        if (i % 3 == 0) differences += "#28p#29";
    }
    differences += "]";
    std::string content = "BT /F1 12 Tf 72 700 Td (";
    for (int i = 0; i < 300; ++i) content += i % 4 == 0 ? "\\(\\001" : "ab";
    content += ") Tj [";
    for (int i = 0; i < 200; ++i) content += "<41424344> -" + std::to_string(i) + " (x\\)y) ";
    content += "] TJ ET";
    const Conversion conversion =
        Convert(TextDocument(content, kPlainGlyph, "/Encoding << /Differences " + differences + " >> "));
    ASSERT_EQ(conversion.pageResults, std::vector<int32_t>{0});
    size_t longest = 0;
    for (size_t at = 0; at < conversion.output.size();) {
        const size_t end = std::min(conversion.output.find('\n', at), conversion.output.size());
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    EXPECT_LE(longest, 255u);
    // A break before a name written as a string is a newline between tokens.
    EXPECT_EQ(conversion.output.find("\\\n(g"), std::string::npos);
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not found: the output was not run";
    MarkerFolder markers;
    const HostileRun run = RunHostilePostScript(conversion.output, markers);
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
}

// The harness itself: a payload that does run is seen.
TEST(HostileStrings, HarnessSeesAPayloadThatRuns) {
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not found";
    MarkerFolder markers;
    const HostileRun run = RunHostilePostScript("%!PS\n" + MarkerPayload(markers.markerPath()) + "\n", markers);
    EXPECT_TRUE(run.payloadRan) << run.log;
    EXPECT_TRUE(markers.MarkerExists());
}

}  // namespace
}  // namespace velpra::test
