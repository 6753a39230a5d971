// Pages that paint with transparency: which marks count, the area that is
// flattened, and what a page prints when it cannot be flattened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

using Objects = std::vector<std::pair<uint32_t, std::string>>;                       // numbered from 10
using Streams = std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>>;  // dictionary, data

// Converts small PDFs and checks when a page counts as transparent and where its flattened image
// lands. BuildPage turns a PageCase into a file, ConvertPage converts it with flattening on or off
// and returns the output and counters as a Result, and Placement reads the image's position from
// that output. With flattening off, the approximated count tests detection alone, without the
// flattening module. Tests that need a flattened image ask HaveFlattenModule first and skip when
// it says no. BuildPage uses objects 1 to 4 itself, so a case's own objects and streams start at
// 10.
struct PageCase {
    // Lets a row leave out objects and streams, or give {} for the objects and fill in only the
    // streams.
    PageCase(const char* n, std::string c, std::string r, Objects o = {}, Streams s = {})
        : name(n), content(std::move(c)), resources(std::move(r)), objects(std::move(o)), streams(std::move(s)) {}
    // Kept as a pointer, so the text has to outlive the case; the tests pass string literals.
    const char* name;
    std::string content;
    std::string resources;  // the page's Resources dictionary
    Objects objects;
    Streams streams;
};

// pageExtra is pasted into the page dictionary as it stands, so it has to consist of whole key and
// value pairs, such as /Annots with its array.
std::string BuildPage(const PageCase& c, const std::string& pageExtra = "",
                      const std::string& mediaBox = "[0 0 400 400]") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 4 0 R /Resources " +
                    (c.resources.empty() ? std::string("<< >>") : c.resources) + pageExtra + " >>");
    b.Stream(4, "<< >>", c.content);
    for (const auto& [n, body] : c.objects) b.Object(n, body);
    for (const auto& [n, stream] : c.streams) b.Stream(n, stream.first, stream.second);
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

struct Result {
    std::string output;
    // Pages with transparency that were printed without flattening it.
    uint32_t approximated = 0;
    // Pages flattened at a lower resolution than was asked for.
    uint32_t coarser = 0;
    // Stays 0 when Open fails, so on its own it does not prove that a page was written.
    int32_t pageResult = 0;
    int32_t firstError = 0;
};

// At the default of 72 dpi one pixel covers one PDF unit, so pixel sizes compare directly with
// page coordinates. The converter is local and is gone when this returns.
Result ConvertPage(const std::string& pdf, bool flatten, uint32_t dpi = 72,
                   const std::string& codecDirectory = CodecDirectory()) {
    const std::string path = WriteTempFile(pdf);
    Result result;
    Converter converter({codecDirectory});
    EXPECT_EQ(converter.Status(), 0);
    OpenOptions options;
    options.flatten = flatten;
    options.flattenDpi = dpi;
    // Returns 0 to let the conversion go on. It appends to result by reference, so result has to
    // live as long as the converter may call it.
    auto collect = [&result](const uint8_t* bytes, uint32_t length) {
        result.output.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    };
    // The counters are read while the document is still open. FirstError is read outside this
    // branch, so an error from a failed Open reaches the result too.
    if (converter.Open(path, collect, options) == 0) {
        EXPECT_EQ(converter.WriteGlobalResources(), 0);
        result.pageResult = converter.WritePage(1);
        result.approximated = converter.ApproximatedTransparencyPages();
        result.coarser = converter.CoarserFlattenedPages();
        converter.Close();
    }
    result.firstError = converter.FirstError().code;
    std::remove(path.c_str());
    return result;
}

// Asks a short-lived converter on the same codec folder that ConvertPage uses by default, so the
// answer holds for the conversions that follow.
bool HaveFlattenModule() {
    Converter converter({CodecDirectory()});
    return converter.CanFlatten();
}

// Ends in a space so that a case can append further operators directly.
const std::string kText = "BT /F1 24 Tf 20 300 Td (Hello) Tj ET ";
// Only the entry, without outer brackets, so that it can stand beside ExtGState or XObject in one
// resources dictionary.
const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// Each case paints one mark; `transparent` says whether it needs transparency.
struct DetectionCase {
    PageCase page;
    bool transparent;
};

// An alpha state in the resources is not enough: it has to be in force when something is painted.
// A second gs that resets it, a Q that ends it, or never selecting it all give false. A knockout
// group counts, an isolated one alone does not. The form that paints itself and the soft mask that
// refers to itself also check that the search comes to an end.
std::vector<DetectionCase> DetectionCases() {
    // Left without its closing brackets, so that a row can add SMask or Decode before closing it.
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    // Soft masks are judged by their decoded samples. Zeros under Decode [1 0] read as 1, which is
    // opaque. In the 1-bit mask a row takes one byte, and 0xC5 and 0xDF both begin with bits 11,
    // so the four samples are opaque whatever the padding holds. A mask of only 0 and 255 does not
    // count under an 8-bit image but does under a 16-bit one. In the inline image row the literal
    // is split after \xff because E is a hexadecimal digit and would join the escape.
    return {
        {{"fill alpha", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>"}, true},
        {{"stroke alpha", "/A gs 10 10 m 100 100 l S", "<< /ExtGState << /A 10 0 R >> >>",
          {{10, "<< /Type /ExtGState /CA 0.25 >>"}}}, true},
        {{"full alpha", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /ca 1 /CA 1.0 >> >> >>"}, false},
        {{"soft mask None", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /SMask /None >> >> >>"}, false},
        {{"blend Multiply", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /BM /Multiply >> >> >>"}, true},
        {{"blend Normal array", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /BM [/Normal] >> >> >>"}, false},
        {{"blend Compatible", "/A gs 10 10 100 100 re f", "<< /ExtGState << /A << /BM /Compatible >> >> >>"}, false},
        {{"alpha reset before painting", "/A gs /B gs 10 10 100 100 re f",
          "<< /ExtGState << /A << /ca 0.5 >> /B << /ca 1 >> >> >>"}, false},
        {{"alpha ends with Q", "q /A gs Q 10 10 100 100 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>"}, false},
        {{"alpha state never used", "10 10 100 100 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>"}, false},
        {{"soft-masked image", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " >>", "\x00\x40\x80\xff"}}}}, true},
        {{"soft mask that lets everything through", "q 100 0 0 100 50 50 cm /Im Do Q",
          "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " >>", "\xff\xff\xff\xff"}}}}, false},
        {{"inverted soft mask of zeros", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " /Decode [1 0] >>", std::string(4, '\0')}}}},
         false},
        {{"binary soft mask", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " >>", std::string("\xff\0\0\xff", 4)}}}}, false},
        {{"binary soft mask of a 16-bit image", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>",
          {},
          {{10, {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16 "
                 "/SMask 11 0 R >>", "abcdefgh"}},
           {11, {image + " >>", std::string("\xff\0\0\xff", 4)}}}}, true},
        {{"1-bit soft mask with padding", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " /SMask 11 0 R >>", "abcd"}},
           {11, {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                 "\xc5\xdf"}}}}, false},
        {{"opaque image", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
          {{10, {image + " >>", "abcd"}}}}, false},
        {{"knockout group", "/Fm Do", "<< /XObject << /Fm 10 0 R >> >>", {},
          {{10, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency /K true >> >>",
                 "0 0 50 50 re f"}}}}, true},
        {{"plain transparency group", "/Fm Do", "<< /XObject << /Fm 10 0 R >> >>", {},
          {{10, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency /I true >> >>",
                 "0 0 50 50 re f"}}}}, false},
        {{"alpha inside a form", "/Fm Do", "<< /XObject << /Fm 10 0 R >> >>", {},
          {{10, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /ExtGState << /A << /ca 0.3 >> >> >> >>",
                 "/A gs 0 0 50 50 re f"}}}}, true},
        {{"form that paints itself", "/Fm Do", "<< /XObject << /Fm 10 0 R >> >>", {},
          {{10, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm 10 0 R >> >> >>",
                 "/Fm Do"}}}}, false},
        {{"self-referencing soft mask", "/A gs 0 0 50 50 re f", "<< /ExtGState << /A 10 0 R >> >>",
          {{10, "<< /SMask << /S /Luminosity /G 11 0 R >> >>"}},
          {{11, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency >> "
                 "/Resources << /ExtGState << /A 10 0 R >> >> >>", "/A gs 0 0 50 50 re f"}}}}, true},
        {{"transparent pattern fill", "/Pattern cs /P scn 0 0 50 50 re f", "<< /Pattern << /P 10 0 R >> >>", {},
          {{10, {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                 "/Resources << /ExtGState << /A << /ca 0.5 >> >> >> >>", "/A gs 0 0 5 5 re f"}}}}, true},
        {{"transparent text", "/A gs " + kText, "<< /ExtGState << /A << /ca 0.5 >> >> " + kFont + " >>"}, true},
        {{"inline image under alpha", "/A gs q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \xff" "EI Q",
          "<< /ExtGState << /A << /ca 0.5 >> >> >>"}, true},
    };
}

// What paints a flattened area.
const std::string kFlattenedImage = "{image pop flushfile} exec";

// Declared ahead of its definition because the annotation test below already uses it.
std::string Placement(const std::string& output);

TEST(Transparency, MarksThatNeedItAreFoundAndOthersAreNot) {
    for (const DetectionCase& c : DetectionCases()) {
        const Result r = ConvertPage(BuildPage(c.page), false);
        EXPECT_EQ(r.pageResult, 0) << c.page.name;
        // With flattening off, a page that needs transparency is counted as approximated, so this
        // counter shows what the detection decided.
        EXPECT_EQ(r.approximated, c.transparent ? 1u : 0u) << c.page.name;
        EXPECT_EQ(r.output.find(kFlattenedImage), std::string::npos) << c.page.name;
    }
}

TEST(Transparency, ABinarySoftMaskPaintsAsAMaskedImage) {
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    // The length 4 is given because the zero bytes would end a plain literal early. The samples
    // 255 0 0 255 leave the first and the last pixel painted.
    PageCase c{"binary", "q 100 0 0 100 50 50 cm /Im Do Q", "<< /XObject << /Im 10 0 R >> >>", {},
               {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " >>", std::string("\xff\0\0\xff", 4)}}}};
    // Flattening is on, yet the test needs no module: the mask is expressed as a masked image, so
    // there is nothing to flatten.
    const Result r = ConvertPage(BuildPage(c), true);
    // Where the soft mask is 0 the mask sample is 1: nothing is painted there.
    EXPECT_NE(r.output.find("/ImageType 3\n/InterleaveType 3\n/MaskDict <</ImageType 1\n/Width 2 /Height 2 "
                            "/BitsPerComponent 1\n/ImageMatrix [2 0 0 -2 0 2]\n/Decode [0 1]\n/DataSource <~"),
              std::string::npos);
    EXPECT_EQ(r.output.find(kFlattenedImage), std::string::npos);
    // Comes after the text checks, so those have run even where Ghostscript is absent.
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(r.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}

TEST(Transparency, AnAnnotationAppearanceWithAlphaIsCounted) {
    PageCase c{"annotation", "0 0 10 10 re f", ""};
    c.objects = {{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N 11 0 R >> >>"}};
    c.streams = {{11, {"<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] "
                       "/Resources << /ExtGState << /A << /CA 0.5 >> >> >> >>", "/A gs 0 0 50 50 re S"}}};
    // The page's own content is opaque, so the one page counted is due to the appearance stream.
    EXPECT_EQ(ConvertPage(BuildPage(c, " /Annots [10 0 R]"), false).approximated, 1u);
}

TEST(Transparency, AppearancesWithAlphaAreFlattenedOverTheirOwnPainting) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    // The blue square reaches 60 60 and the annotation starts at 20 20, so the half-transparent
    // red lies partly over page content and partly over bare paper.
    PageCase c{"annotation", "0 0 1 rg 0 0 60 60 re f", ""};
    c.objects = {{10, "<< /Type /Annot /Subtype /Square /F 4 /Rect [20 20 120 120] /AP << /N 11 0 R >> >>"}};
    c.streams = {{11, {"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                       "/Resources << /ExtGState << /A << /ca 0.5 >> >> >> >>", "/A gs 1 0 0 rg 0 0 100 100 re f"}}};
    const Result r = ConvertPage(BuildPage(c, " /Annots [10 0 R]"), true);
    EXPECT_EQ(r.pageResult, 0);
    EXPECT_EQ(r.approximated, 0u);
    const size_t image = r.output.find(kFlattenedImage);
    ASSERT_NE(image, std::string::npos);
    // After the content and the appearance's own painting.
    EXPECT_GT(image, r.output.find("0 0 60 60 re"));
    EXPECT_GT(image, r.output.find("0 0 100 100 re"));
    // BBox and Rect are both 100 by 100, so the appearance is only moved, to 20 through 120. Two
    // points are added on each side: the corner goes to 18 18 and the size to 100 + 4 = 104.
    EXPECT_EQ(Placement(r.output), "region 18 18 translate 104 104");
}

TEST(Transparency, FormsNestedBeyondTheBoundAreRecordedAndPrintVector) {
    PageCase c{"deep", "/F0 Do", "<< /XObject << /F0 10 0 R >> >>"};
    for (uint32_t k = 0; k < 40; ++k) {
        // Form 10 + k draws object 11 + k, so the forty forms 10 to 49 lead down to object 50, the
        // only one with alpha.
        const std::string next = "<< /XObject << /F0 " + std::to_string(11 + k) + " 0 R >> >>";
        c.streams.push_back({10 + k, {"<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources " + next + " >>",
                                      "/F0 Do"}});
    }
    c.streams.push_back({50, {"<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                              "/Resources << /ExtGState << /A << /ca 0.5 >> >> >> >>", "/A gs 0 0 9 9 re f"}});
    const Result r = ConvertPage(BuildPage(c), true);
    // Reaching the bound leaves an error on record, but the page is still completed through
    // showpage. The expectations hold with or without the flattening module, so there is no skip.
    EXPECT_NE(r.firstError, 0);
    EXPECT_EQ(r.output.find(kFlattenedImage), std::string::npos);
    EXPECT_NE(r.output.find("showpage"), std::string::npos);
}

// The image's placement: "x y translate w h scale".
std::string Placement(const std::string& output) {
    const size_t image = output.find(kFlattenedImage);
    // An empty string stands for a page without a flattened image; the table of areas below uses
    // it as an expected value.
    if (image == std::string::npos) return "";
    // Searches backwards, since the page may hold other gsave lines before the one that opens the
    // image. The 6 below is the length of "gsave" and its line break. Only the first image of the
    // output is looked at.
    const size_t start = output.rfind("gsave\n", image);
    const size_t end = output.find(" scale\n", start);
    std::string text = output.substr(start + 6, end - start - 6);
    // An area within the page is placed under a matrix kept in userdict, a whole page is not.
    // Putting the word region in place of that line lets a test tell them apart: "region 98 98
    // translate 54 54" against "0 0 translate 400 400".
    const std::string matrix = "userdict /VelpraFlattenMatrix get setmatrix\n";
    if (text.rfind(matrix, 0) == 0) text = "region " + text.substr(matrix.size());
    return text;
}

TEST(Transparency, TheCoveredAreaIsFlattenedAndTheRestStaysVector) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    const std::string alpha = "<< /ExtGState << /A << /ca 0.5 >> >> " + kFont + " >>";
    const std::string strokeAlpha = "<< /ExtGState << /S << /CA 0.5 >> >> >>";
    struct AreaCase {
        PageCase page;
        // In the form Placement returns; empty when nothing is to be flattened.
        std::string placement;
        std::string mark;  // a mark of the content, in the output when it stays vector
        // False only for the row where the whole page becomes an image and its marks are left out.
        bool vectorContent;
    } cases[] = {
        // A filled square: its box and two points around it.
        {{"square", "0 0 1 rg 0 0 400 400 re f q /A gs 1 0 0 rg 100 100 50 50 re f Q " + kText, alpha},
         "region 98 98 translate 54 54", "(Hello)", true},
        // A stroke grows by its line width; the content is drawn in a cm.
        {{"stroke", "q 2 0 0 2 0 0 cm /S gs 5 w 1 j 50 50 m 60 50 l S Q", strokeAlpha},
         "region 88 88 translate 44 24", "60 50 l", true},
        // Fill alpha leaves strokes opaque: nothing is flattened.
        {{"opaque stroke", "/A gs 5 w 50 50 m 60 50 l S", alpha}, "", "60 50 l", true},
        // Text: the extent of its glyphs.
        {{"text", "/A gs " + kText, alpha}, "region 18.992001 296.447998 translate 57.576008 24.048004", "(Hello)",
         true},
        // Marks over most of the page: the whole page too.
        {{"large", "/A gs 10 10 350 350 re f", alpha}, "0 0 translate 400 400", "350 350 re", false},
        // Marks beyond the page box are cut to it.
        {{"clipped", "/A gs 300 300 200 200 re f", alpha}, "region 298 298 translate 102 102",
         "200 200 re", true},
    };
    // The square from 100 to 150 gets two points on each side: 98 and 54. After the cm the line
    // runs from 100 to 120 at height 100 and is 10 wide; grown by 10 on each side and then by two
    // points it covers 88 to 132 by 88 to 112, so 44 by 24. The clipped square would reach 500 but
    // ends at 400, leaving 102. The large one covers 350 * 350 of 400 * 400, about 77 percent, and
    // takes the whole page.
    for (const AreaCase& c : cases) {
        const Result r = ConvertPage(BuildPage(c.page), true);
        EXPECT_EQ(r.pageResult, 0) << c.page.name;
        // Zero both for flattened pages and for the opaque stroke, so it takes the placement to
        // tell the two apart.
        EXPECT_EQ(r.approximated, 0u) << c.page.name;
        EXPECT_EQ(Placement(r.output), c.placement) << c.page.name;
        EXPECT_EQ(r.output.find(c.mark) != std::string::npos, c.vectorContent) << c.page.name;
    }
}

TEST(Transparency, MarksAtASlantArePaintedInBandsAsWideAsTheirMarks) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    // Three squares on a diagonal: their box is most of the page, the bands
    // that hold them are not.
    PageCase c{"diagonal", "/A gs 20 20 30 30 re f 185 185 30 30 re f 350 350 30 30 re f",
               "<< /ExtGState << /A << /ca 0.5 >> >> >>"};
    // The box around all three squares runs from 20 to 380. That is more than the 350 by 350
    // square that turns a whole page into an image in the test above, so a single common area
    // would cost the vector page.
    const Result r = ConvertPage(BuildPage(c), true);
    EXPECT_EQ(r.approximated, 0u);
    EXPECT_NE(r.output.find("20 20 30 30 re"), std::string::npos);  // the page stays vector
    size_t images = 0;
    for (size_t at = r.output.find("/ImageType 1 /Width "); at != std::string::npos;
         at = r.output.find("/ImageType 1 /Width ", at + 1)) {
        ++images;
        // 20 is the length of the search text, so stoul starts at the digits. A square of 30 with
        // two points on each side makes 34 pixels, which leaves a little room below 40.
        EXPECT_LE(std::stoul(r.output.substr(at + 20)), 40u) << "a band is as wide as its square, at 72 dpi";
    }
    // A square may be spread over several bands, so only the lower bound is fixed.
    EXPECT_GE(images, 3u);
}

TEST(Transparency, TheImageIsPaintedWhereTheTransparentMarksEnd) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    const std::string alpha = "<< /ExtGState << /A << /ca 0.5 >> >> " + kFont + " >>";
    struct Case {
        const char* name;
        std::string content;
        bool textOverImage;  // the text is painted after the image
    } cases[] = {
        {"text after", "q /A gs 1 0 0 rg 10 280 100 50 re f Q " + kText, true},
        {"text before", kText + "q /A gs 1 0 0 rg 10 280 100 50 re f Q", false},
        // Inside a q the state may differ from the page's: the image waits.
        {"cut inside q", "q /A gs 1 0 0 rg 10 280 100 50 re f " + kText + "Q 0 0 5 5 re f", false},
        // A clip set after the marks began would cut the image short.
        {"clip between", "q /A gs 10 280 50 50 re f Q 0 0 400 400 re W n q /A gs 200 200 20 20 re f Q " + kText,
         false},
    };
    for (const Case& c : cases) {
        const Result r = ConvertPage(BuildPage(PageCase{c.name, c.content, alpha}), true);
        const size_t image = r.output.find(kFlattenedImage), text = r.output.find("(Hello)");
        // Both have to be present before they are compared: npos is the largest size_t, so missing
        // text would pass as painted after the image.
        ASSERT_NE(image, std::string::npos) << c.name;
        ASSERT_NE(text, std::string::npos) << c.name;
        EXPECT_EQ(text > image, c.textOverImage) << c.name;
    }
}

TEST(Transparency, CmykPagesAreFlattenedInCmyk) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    const std::string alpha = "<< /ExtGState << /A << /ca 0.5 >> >> >>";
    struct Case {
        const char* name;
        std::string content;
        bool cmyk;
    } cases[] = {
        {"cmyk", "0 0 0 1 k 90 90 30 30 re f /A gs 1 0 0 0 k 100 100 50 50 re f", true},
        {"rgb", "0 0 0 rg 90 90 30 30 re f /A gs 0 1 1 rg 100 100 50 50 re f", false},
        {"both", "0 0 0 1 k 90 90 30 30 re f /A gs 0 1 1 rg 100 100 50 50 re f", false},
    };
    // Only the page whose two fills both use k gives a CMYK image. In the last row the opaque
    // square is CMYK and the transparent one RGB, and that is enough to rule CMYK out.
    for (const Case& c : cases) {
        const Result r = ConvertPage(BuildPage(PageCase{c.name, c.content, alpha}), true);
        const size_t image = r.output.find(kFlattenedImage);
        ASSERT_NE(image, std::string::npos) << c.name;
        // Limits the search to the set-up of the image, so that a color space named in the vector
        // content does not count.
        const size_t start = r.output.rfind("gsave\n", image);
        const std::string head = r.output.substr(start, image - start);
        EXPECT_EQ(head.find("/DeviceCMYK") != std::string::npos, c.cmyk) << c.name << head.substr(0, 300);
    }
}

TEST(Transparency, ImagesTheRenderingHoldsWholeAreLeftOutOfTheVectorContent) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    PageCase c{"smooth mask", "q 50 0 0 50 100 100 cm /Im Do Q 0 0 1 rg 300 300 20 20 re f",
               "<< /XObject << /Im 10 0 R >> >>", {},
               {{10, {image + " /SMask 11 0 R >>", "abcd"}}, {11, {image + " >>", "\x20\x80\xc0\xff"}}}};
    // One file is converted both ways. The vector run shows that the searched text is how this
    // image is written, which gives its absence from the flattened run a meaning.
    const std::string pdf = BuildPage(c);
    const Result flattened = ConvertPage(pdf, true);
    const Result vector = ConvertPage(pdf, false);
    const std::string vectorImage = "/Width 2\n/Height 2";
    ASSERT_NE(vector.output.find(vectorImage), std::string::npos);
    EXPECT_EQ(flattened.output.find(vectorImage), std::string::npos);
    EXPECT_NE(flattened.output.find(kFlattenedImage), std::string::npos);
    EXPECT_NE(flattened.output.find("300 300 20 20 re"), std::string::npos);
    // The area from 98 to 152 holds the image's 100 to 150 completely, so its vector copy can be
    // left out. The square at 300 lies outside and has to stay.
    EXPECT_EQ(Placement(flattened.output), "region 98 98 translate 54 54");
}

TEST(Transparency, FlattenedPagesRunInGhostscript) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    PageCase c{"region", "q /A gs 1 0 0 rg 100 100 50 50 re f Q 0 0 1 rg 200 200 20 20 re f",
               "<< /ExtGState << /A << /ca 0.5 >> >> >>"};
    // The list holds copies of the strings, so assigning c.content inside the loop does not
    // disturb it.
    for (const std::string& content : {c.content, "/A gs " + kText}) {
        c.content = content;
        const Result r = ConvertPage(BuildPage(c), true, 150);
        int pages = 0;
        std::string log;
        EXPECT_EQ(RunGhostscript(r.output, &pages, &log), 0) << log;
        // Exactly one page also shows that the code painting the image adds no showpage of its
        // own.
        EXPECT_EQ(pages, 1) << log;
    }
    // A luminosity soft mask drawn with a shading, in a form, with text
    // painted after it: the content up to the form is rendered alone.
    PageCase masked{"masked shading", "q 0 0 400 400 re W n q /M gs /Fm Do Q Q " + kText,
                    "<< /ExtGState << /M << /SMask << /S /Luminosity /G 11 0 R >> >> >> /XObject << /Fm 12 0 R >> " +
                        kFont + " >>",
                    {{10, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] "
                          "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}},
                    {{11, {"<< /Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency "
                           "/CS /DeviceGray >> /Resources << /Shading << /Sh 10 0 R >> >> >>", "/Sh sh"}},
                     {12, {"<< /Type /XObject /Subtype /Form /BBox [0 0 400 400] >>", "1 0 0 rg 50 50 200 200 re f"}}}};
    // The mask's gray rises from 0 at x = 0 to 1 at x = 200, so the red square shows at a quarter
    // of its strength at its left edge, x = 50, and at half at x = 100.
    const Result r = ConvertPage(BuildPage(masked), true, 150);
    EXPECT_EQ(r.pageResult, 0);
    EXPECT_NE(r.output.find(kFlattenedImage), std::string::npos);
    EXPECT_GT(r.output.find("(Hello)"), r.output.find(kFlattenedImage));
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(r.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}

TEST(Transparency, CorpusPagesWithSoftMasksAndShadingsFlatten) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    // A Lab image under a soft mask drawn with shadings, in nested forms:
    // the content cut before the text once crashed the renderer.
    const std::filesystem::path file =
        std::filesystem::path(VELPRA_SHARED_DIR) / "corpus" / "dev" / "0203-cs-lab.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "the corpus is not here";
    // Read as binary and appended by count, since a PDF may hold zero bytes and line ends that
    // text mode could change.
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string pdf;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) pdf.append(buffer, n);
    std::fclose(in);
    const Result r = ConvertPage(pdf, true);
    EXPECT_EQ(r.pageResult, 0);
    EXPECT_NE(r.output.find(kFlattenedImage), std::string::npos);
}

TEST(Transparency, WithoutTheModuleOrWhenOffThePagePrintsVector) {
    PageCase c{"off", "/A gs 1 0 0 rg 100 100 50 50 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>"};
    const std::string pdf = BuildPage(c);
    const Result off = ConvertPage(pdf, false);
    // Printing transparency as vector is reported through the counter and not as an error.
    EXPECT_EQ(off.approximated, 1u);
    EXPECT_EQ(off.firstError, 0);
    EXPECT_NE(off.output.find("100 100 50 50 re"), std::string::npos);

    // A codec folder without the flattening module.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velpra-no-flatten";
    std::filesystem::create_directories(folder);
    // Only the codec module is copied, so the converter starts but cannot flatten. Overwriting
    // allows for a folder left behind by a run that stopped early.
    std::filesystem::copy_file(CodecDirectory() + CodecModuleFileName(), folder / CodecModuleFileName(),
                               std::filesystem::copy_options::overwrite_existing);
    // The slash is needed because a module's file name is appended to the folder directly, as in
    // the copy above.
    const Result missing = ConvertPage(pdf, true, 72, folder.string() + "/");
    EXPECT_EQ(missing.approximated, 1u);
    EXPECT_EQ(missing.firstError, 0);
    // A missing module has to act like the option turned off, down to the same bytes.
    EXPECT_EQ(missing.output, off.output);
    // The converter that used this folder was local to ConvertPage and is already destroyed.
    std::filesystem::remove_all(folder);
}

TEST(Transparency, AreasBeyondTheMemoryBudgetAreRenderedCoarser) {
    if (!HaveFlattenModule()) GTEST_SKIP() << "the flattening module is not built";
    PageCase c{"huge", "/A gs 0 0 14400 14400 re f", "<< /ExtGState << /A << /ca 0.5 >> >> >>"};
    // 14400 units at 600 dpi would be 120000 pixels on a side. The budget lowers the resolution
    // and not the area: the placement still covers the full page, and only the pixel width falls
    // below that number.
    const Result r = ConvertPage(BuildPage(c, "", "[0 0 14400 14400]"), true, 600);
    EXPECT_EQ(r.coarser, 1u);
    EXPECT_EQ(r.approximated, 0u);
    EXPECT_EQ(Placement(r.output), "0 0 translate 14400 14400");
    const size_t width = r.output.find("/Width ");
    ASSERT_NE(width, std::string::npos);
    EXPECT_LT(std::stoul(r.output.substr(width + 7)), 14400u * 600 / 72);
}

}  // namespace
}  // namespace velpra::test
