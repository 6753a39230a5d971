// Fonts given directly in a Resources dictionary: named, defined and shared
// like fonts given by reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra::test;

namespace {

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char* const kTimes = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";

// Pages whose Resources hold the given Font dictionaries, each showing text
// in every font it names (F1, F2, F3 as present).
std::string DirectFontPages(const std::vector<std::string>& fontDicts) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < fontDicts.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(fontDicts.size()) + " >>");
    for (size_t i = 0; i < fontDicts.size(); ++i) {
        const uint32_t page = static_cast<uint32_t>(10 + 2 * i);
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                           " 0 R /Resources << /Font " + fontDicts[i] + " >> >>");
        std::string content = "BT 10 10 Td ";
        for (const char* name : {"/F1", "/F2", "/F3"}) {
            if (fontDicts[i].find(name) != std::string::npos) content += std::string(name) + " 12 Tf (Ab) Tj ";
        }
        b.Stream(page + 1, "<< >>", content + "ET");
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace

TEST(DirectFonts, AreNamedAndDefinedLikeReferencedOnes) {
    Conversion conv = Convert(DirectFontPages({"<< /F1 " + std::string(kHelvetica) + " /F2 " + kTimes + " >>"}));
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    // Every Tf names its font; each font is defined under the name it uses.
    EXPECT_EQ(CountOccurrences(conv.output, "\n 12 Tf"), 0u);
    EXPECT_EQ(CountOccurrences(conv.output, "/N0-1  12 Tf"), 1u);
    EXPECT_EQ(CountOccurrences(conv.output, "/N0-2  12 Tf"), 1u);
    EXPECT_EQ(CountOccurrences(conv.output, "[/N0-1 /Helvetica"), 1u) << conv.output;
    EXPECT_EQ(CountOccurrences(conv.output, "[/N0-2 /Times-Bold"), 1u);

    int pages = 0;
    std::string log;
    if (HaveProgram("gs")) {
        EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, 1) << log;
    }
}

TEST(DirectFonts, EqualDictionariesShareOneFont) {
    // The same dictionary under two names, and again on a second page: one
    // font, which two pages make a document resource.
    const std::string fonts = "<< /F1 " + std::string(kHelvetica) + " /F2 " + kHelvetica + " >>";
    Conversion conv = Convert(DirectFontPages({fonts, "<< /F3 " + std::string(kHelvetica) + " >>"}));
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    EXPECT_EQ(CountOccurrences(conv.output, "/N0-1  12 Tf"), 3u);
    EXPECT_EQ(CountOccurrences(conv.output, "/N0-2"), 0u);
    const size_t setupEnd = conv.output.find("%%EndSetup");
    ASSERT_NE(setupEnd, std::string::npos);
    EXPECT_EQ(CountOccurrences(conv.output.substr(0, setupEnd), "[/N0-1 /Helvetica"), 1u);
    EXPECT_EQ(CountOccurrences(conv.output, "[/N0-1 /Helvetica"), 1u);
}

TEST(DirectFonts, UnusableDictionaryLeavesTheFontOut) {
    // No Subtype: no font is made; the text keeps the previous font.
    Conversion conv = Convert(DirectFontPages({"<< /F1 << /Type /Font /BaseFont /Helvetica >> >>"}));
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(CountOccurrences(conv.output, "/N0-1"), 0u);
}

TEST(DirectFonts, AType3FontMeetingItselfInItsResourcesEnds) {
    // The Type 3 font's resources hold an equal dictionary given directly
    // again: it is not made inside its own making.
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 51 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] /Resources 50 0 R >>";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 50 0 R >>");
    b.Stream(4, "<< >>", "BT /T3 12 Tf 10 10 Td (a) Tj ET");
    b.Object(50, "<< /Font << /T3 " + type3 + " >> >>");
    b.Stream(51, "<< >>", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
    b.Trailer("/Root 1 0 R");
    Conversion conv = Convert(b.Build());
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_NE(conv.output.find("/N0-1  12 Tf"), std::string::npos);
    int pages = 0;
    std::string log;
    if (HaveProgram("gs")) {
        EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, 1) << log;
    }
}
