// Forms nested in forms that share their children and a font: each
// definition is written once per page set-up, so the output grows with the
// number of forms, not with the number of paths through them.
#include <gtest/gtest.h>

#include <string>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra::test;

namespace {

// Levels 1..depth of two forms each (objects 10+2k and 11+2k for level k);
// every form paints both forms of the next level and shows text in font 9.
std::string NestedForms(int depth) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
                " /Resources << /Font << /F 9 0 R >> /XObject << /A 10 0 R /B 11 0 R >> >> >>");
    b.Stream(4, "<< >>", "/A Do /B Do\n");
    b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        const std::string a = std::to_string(12 + 2 * level), c = std::to_string(13 + 2 * level);
        const std::string resources =
            "/Resources << /Font << /F 9 0 R >>" +
            (last ? std::string() : " /XObject << /A " + a + " 0 R /B " + c + " 0 R >>") + " >>";
        const std::string content = std::string("BT /F 8 Tf 10 10 Td (x) Tj ET\n") + (last ? "" : "/A Do /B Do\n");
        for (int k = 0; k < 2; ++k) {
            b.Stream(static_cast<uint32_t>(10 + 2 * level + k),
                     "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources + " >>", content);
        }
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace

TEST(NestedFormDefinitions, EachFormAndTheFontOncePerPageSetUp) {
    const Conversion c = Convert(NestedForms(3), {1, 1});
    ASSERT_EQ(c.openResult, 0);
    ASSERT_EQ(c.pageResults, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(c.errorCode, 0) << c.errorMessage;
    // The page is written twice: two set-ups, each with every definition once.
    EXPECT_EQ(CountOccurrences(c.output, "%%EndPageSetup\n"), 2u);
    for (int object = 10; object < 16; ++object) {
        EXPECT_EQ(CountOccurrences(c.output, "/N" + std::to_string(object) + " <<\n/FormType"), 2u) << object;
    }
    EXPECT_EQ(CountOccurrences(c.output, "[/N9 /Helvetica -1 TZ\n"), 2u);
}

TEST(NestedFormDefinitions, OutputGrowsLinearlyWithTheDepth) {
    // Two forms more per level: each level adds about as much as the one
    // before it, where definitions repeated under every parent would double.
    size_t previous = 0, firstStep = 0;
    for (int depth = 1; depth <= 8; ++depth) {
        const Conversion c = Convert(NestedForms(depth));
        ASSERT_EQ(c.pageResults, (std::vector<int32_t>{0})) << depth;
        const size_t size = c.output.size();
        if (depth == 2) firstStep = size - previous;
        if (depth > 2) {
            EXPECT_LT(size - previous, 2 * firstStep) << "depth " << depth;
        }
        previous = size;
    }
}
