// Annotation appearances: which annotations are painted, the state chosen,
// the placement of the form in the rectangle, and the wrapping that keeps
// the page's content from moving them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "page/AnnotationPainter.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// A page whose Annots holds annotation 20 (and more given as objects); the
// appearance streams paint lines of distinct widths, so that the output
// shows which ones were painted.
std::string AnnotatedPage(const std::vector<std::pair<uint32_t, std::string>>& objects,
                          const std::string& annots = "[20 0 R]", const std::string& content = "0 0 1 rg\n") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots " + annots + " >>");
    b.Stream(4, "<< >>", content);
    for (const auto& [number, body] : objects) {
        if (body.rfind("stream:", 0) == 0) {
            const std::string rest = body.substr(7);
            const size_t bar = rest.find('|');
            b.Stream(number, rest.substr(0, bar), rest.substr(bar + 1));
        } else {
            b.Object(number, body);
        }
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

std::string Appearance(int width, const std::string& extra = "/BBox [0 0 100 20]") {
    return "stream:<< /Type /XObject /Subtype /Form " + extra + " >>|" + std::to_string(width) + " w\n";
}

// The text between the page content's end and the trailer.
std::string Painted(const std::string& output) {
    size_t from = output.find("AE\n");
    size_t to = output.find("VelpraVars/TermAll", from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return output.substr(from + 3, to - from - 3);
}

}  // namespace

TEST(AnnotationPainter, ChoosesByFlagsSubtypeAndState) {
    struct Case {
        const char* annotation;
        const char* painted;  // the width painted, "" for none
    };
    const std::vector<Case> cases = {
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", "7 w"},
        {"<< /Subtype /Widget /F 6 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", ""},
        {"<< /Subtype /Widget /F 0 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", ""},
        {"<< /Subtype /Widget /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", ""},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] >>", ""},
        {"<< /Subtype /Widget /F 4 /AP << /N 30 0 R >> >>", ""},
        // Any annotation that prints, but never a pop-up.
        {"<< /Subtype /Link /F 4 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", "7 w"},
        {"<< /Subtype /Text /F 4 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", "7 w"},
        {"<< /Subtype /Stamp /F 4 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", "7 w"},
        {"<< /Subtype /Popup /F 4 /Rect [0 0 100 20] /AP << /N 30 0 R >> >>", ""},
        // Appearance states.
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AS /Off /AP << /N << /On 31 0 R /Off 32 0 R >> >> >>", "9 w"},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AS /On /AP << /N << /On 31 0 R /Off 32 0 R >> >> >>", "8 w"},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AP << /N << /On 31 0 R /Off 32 0 R >> >> >>", "9 w"},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AP << /N << /Yes 31 0 R >> >> >>", "8 w"},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AS /Maybe /AP << /N << /On 31 0 R >> >> >>", ""},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AS 3 /AP << /N << /On 31 0 R >> >> >>", ""},
        {"<< /Subtype /Widget /F 4 /Rect [0 0 100 20] /AP << /N 33 0 R >> >>", ""},  // not a stream
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        Conversion result = Convert(AnnotatedPage({{20, c.annotation},
                                                   {30, Appearance(7)},
                                                   {31, Appearance(8)},
                                                   {32, Appearance(9)},
                                                   {33, "42"}}));
        ASSERT_EQ(result.pageResults, std::vector<int32_t>{0});
        EXPECT_EQ(result.errorCode, 0);
        const std::string painted = Painted(result.output);
        if (*c.painted == '\0') {
            EXPECT_EQ(result.output.find("AQ\n"), std::string::npos) << painted;
        } else {
            EXPECT_NE(painted.find(c.painted), std::string::npos) << painted;
            EXPECT_EQ(CountOccurrences(painted, " w\n"), 1u) << painted;
        }
    }
}

TEST(AnnotationPainter, PlacementMapsTheTurnedBoxOntoTheRectangle) {
    struct Case {
        std::array<float, 6> matrix;
        std::array<float, 4> bbox;
        std::array<float, 4> rect;
        std::array<float, 6> expected;
    };
    const std::vector<Case> cases = {
        {{1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}, {100, 700, 200, 720}, {1, 0, 0, 1, 100, 700}},
        {{1, 0, 0, 1, 0, 0}, {0, 0, 50, 10}, {0, 0, 100, 20}, {2, 0, 0, 2, 0, 0}},
        // Turned a quarter: the box spans -100..0 by 0..20, its origin moves.
        {{0, 1, -1, 0, 0, 0}, {0, 0, 20, 100}, {0, 0, 100, 20}, {0, 1, -1, 0, 100, 0}},
        // A box not starting at 0 0 lands on the rectangle, not beside it.
        {{1, 0, 0, 1, 0, 0}, {-5, -5, 45, 15}, {10, 10, 60, 30}, {1, 0, 0, 1, 15, 15}},
        // Rectangle corners in either order, a box of no width keeps scale 1.
        {{1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}, {200, 720, 100, 700}, {1, 0, 0, 1, 100, 700}},
        {{1, 0, 0, 1, 0, 0}, {0, 0, 0, 10}, {0, 0, 100, 20}, {1, 0, 0, 2, 0, 0}},
        // The matrix's own translation is taken into the box spanned.
        {{1, 0, 0, 1, 30, 40}, {0, 0, 100, 20}, {0, 0, 100, 20}, {1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::array<float, 6> placed = AnnotationPainter::Placement(c.matrix.data(), c.bbox.data(), c.rect);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(placed[i], c.expected[i], 1e-4) << "case with rect " << c.rect[0] << ", element " << i;
        }
    }
}

TEST(AnnotationPainter, AppearancesArePaintedInTheStateThePageBeganWith) {
    // Content that leaves a q and a cm open, and an appearance that does too.
    Conversion result = Convert(AnnotatedPage(
        {{20, "<< /Subtype /FreeText /F 4 /Rect [10 20 110 40] /AP << /N 30 0 R >> >>"},
         {30, "stream:<< /BBox [0 0 50 10] /Resources << >> >>|q 2 0 0 2 0 0 cm 0 0 1 1 re f\n"}},
        "[20 0 R 21 0 R]", "q 1 0 0 -1 0 200 cm 1 0 0 1 5 5 cm 0 0 10 10 re f\n"));
    ASSERT_EQ(result.pageResults, std::vector<int32_t>{0});
    EXPECT_EQ(result.errorCode, 0);
    const std::string& out = result.output;
    const size_t setupEnd = out.find("%%EndPageSetup\n");
    const size_t open = out.find("AQ\n", setupEnd);
    const size_t content = out.find("0 200 cm", setupEnd);
    ASSERT_NE(open, std::string::npos);
    EXPECT_LT(open, content);
    EXPECT_NE(Painted(out).find("AQ\n10 20 100 20 RC\n2 0 0 2 10 20 cm\n0 0 50 10 RC\n"), std::string::npos)
        << Painted(out);
    EXPECT_NE(Painted(out).find("AE\n"), std::string::npos);
    if (!HaveProgram("gs")) return;
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(out, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}
