// Optional content: which groups print under the default configuration,
// membership policies and expressions, and what hidden content still writes
// (the graphics state) and leaves out (paint, XObjects, inline images,
// annotations).
#include <gtest/gtest.h>

#include <string>

#include "content_page_fixture.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra::test;

namespace {

// Groups: 10 on, 11 off, 12 on for viewing but off for printing (its usage
// through the Print event), 13 not listed in OCGs. Memberships 20 to 26.
const char* const kDefaultConfig =
    "/D << /OFF [11 0 R] /AS [<< /Event /Print /Category [/Print] /OCGs [12 0 R 10 0 R] >>] >>";

const char* const kProperties =
    "/Properties << /G10 10 0 R /G11 11 0 R /G12 12 0 R /G13 13 0 R /M20 20 0 R /M21 21 0 R /M22 22 0 R "
    "/M23 23 0 R /M24 24 0 R /M25 25 0 R /M26 26 0 R /M27 27 0 R /Direct << /Type /OCMD /OCGs 11 0 R >> >>";

std::string OptionalDocument(const std::string& content, const std::string& config = kDefaultConfig,
                             const std::string& pageExtra = "") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R 12 0 R] " + config +
                    " >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " +
                    std::string(kProperties) +
                    " /XObject << /On 30 0 R /Off 31 0 R /Marked 32 0 R >> /Font << /F1 40 0 R >> >> " + pageExtra + " >>");
    b.Stream(4, "<< >>", content);
    b.Object(10, "<< /Type /OCG /Name (on) >>");
    b.Object(11, "<< /Type /OCG /Name (off) >>");
    b.Object(12, "<< /Type /OCG /Name (screen) /Usage << /Print << /PrintState /OFF >> /View << /ViewState /ON >> >> >>");
    b.Object(13, "<< /Type /OCG /Name (unlisted) >>");
    b.Object(20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>");
    b.Object(21, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>");
    b.Object(22, "<< /Type /OCMD /VE [/Not 11 0 R] >>");
    b.Object(23, "<< /Type /OCMD /VE [/And 10 0 R [/Or 11 0 R 12 0 R]] /OCGs 10 0 R >>");
    b.Object(24, "<< /Type /OCMD /VE 24 0 R /OCGs 11 0 R >>");  // an expression that is itself: the OCGs decide
    b.Object(25, "<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AllOff >>");
    b.Object(26, "<< /Type /OCMD /OCGs [10 0 R 13 0 R] /P /AnyOff >>");
    // An expression whose parts name each other twice over, endless and
    // exponential in its depth: it is cut short, and what it still says (10
    // is on) decides.
    b.Object(27, "<< /Type /OCMD /VE 28 0 R /OCGs 11 0 R >>");
    b.Object(28, "[/And 29 0 R 29 0 R 10 0 R]");
    b.Object(29, "[/Or 28 0 R 28 0 R]");
    b.Stream(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 10 0 R >>", "7 w\n");
    b.Stream(31, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 20 0 R >>", "9 w\n");
    // A form with resources of its own, none of them properties.
    b.Stream(32, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ProcSet [/PDF] >> >>",
             "/OC /G11 BDC 0 0 3 3 re f EMC 0 0 4 4 re f\n");
    b.Object(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The page's content text, as the content fixture cuts it.
std::string PageContent(const Conversion& conversion) {
    const std::string& out = conversion.output;
    size_t start = out.find(" RC\n");
    if (start == std::string::npos) return {};
    start += 4;
    const size_t end = out.find("VelpraVars/TermAll", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Translate(const std::string& content, const std::string& config = kDefaultConfig) {
    Conversion conversion = Convert(OptionalDocument(content, config));
    EXPECT_EQ(conversion.errorCode, 0) << conversion.errorMessage;
    return PageContent(conversion);
}

}  // namespace

TEST(OptionalContent, GroupsAndMembershipsDecideWhatPrints) {
    struct Case {
        const char* properties;
        bool prints;
    };
    const Case cases[] = {
        {"/G10", true},    {"/G11", false},  {"/G12", false},  // off for printing by its usage
        {"/G13", true},                                         // not a group of the configuration
        {"/M20", false},   {"/M21", true},   {"/M22", true},   {"/M23", false},
        {"/M24", false},   {"/M25", true},   {"/M27", true},  {"/M26", false},  {"/Direct", false},
        {"/Missing", true},
    };
    for (const Case& c : cases) {
        const std::string content = "/OC " + std::string(c.properties) + " BDC 0 0 5 5 re f EMC";
        const std::string text = Translate(content);
        EXPECT_EQ(text.find("re\nf\n") != std::string::npos, c.prints) << c.properties << "\n" << text;
        // Hidden or not, the path is ended.
        EXPECT_NE(text.find("0 0 5 5 re\n"), std::string::npos) << c.properties;
    }
}

TEST(OptionalContent, ConfigurationStates) {
    struct Case {
        const char* config;
        const char* properties;
        bool prints;
    };
    const Case cases[] = {
        {"/D << /BaseState /OFF /ON [10 0 R] >>", "/G10", true},
        {"/D << /BaseState /OFF /ON [10 0 R] >>", "/G11", false},
        {"/D << /BaseState /OFF /ON [10 0 R] >>", "/G12", false},
        {"/D << /BaseState /OFF /ON [10 0 R] >>", "/G13", true},
        {"/D << /BaseState /Unchanged >>", "/G11", true},
        {"", "/G11", true},  // no default configuration: every group on
        // Usage applies only for the Print event, and only in its categories.
        {"/D << /AS [<< /Event /View /Category [/Print] /OCGs [12 0 R] >>] >>", "/G12", true},
        {"/D << /AS [<< /Event /Print /Category [/Zoom] /OCGs [12 0 R] >>] >>", "/G12", true},
        {"/D << /AS [<< /Event /Print /Category /Print /OCGs [12 0 R] >>] >>", "/G12", false},
        {"/D << /OFF [11 0 R] >>", "/M25", false},
    };
    for (const Case& c : cases) {
        const std::string text = Translate("/OC " + std::string(c.properties) + " BDC 0 0 5 5 re f EMC", c.config);
        EXPECT_EQ(text.find("re\nf\n") != std::string::npos, c.prints) << c.config << " " << c.properties;
    }
}

TEST(OptionalContent, WithoutPropertiesEverythingPrints) {
    ContentRun run = RunContent("/OC /G11 BDC 0 0 5 5 re f EMC", "<< /Properties << /G11 << /Type /OCG >> >> >>");
    EXPECT_NE(run.content.find("re\nf\n"), std::string::npos) << run.content;
}

TEST(OptionalContent, HiddenContentKeepsTheGraphicsState) {
    const std::string text = Translate(
        "/OC /G11 BDC q 2 0 0 2 0 0 cm 0 0 1 rg 0 0 5 5 re W n 1 1 3 3 re S "
        "BT /F1 12 Tf 10 10 Td (hidden) Tj [(a) -100 (b)] TJ 1 2 (c) \" ET Q EMC 0 0 9 9 re f");
    const char* const kept[] = {"q\n", "2 0 0 2 0 0 cm\n", "rg\n", "W\nn\n", "1 1 3 3 re\nn\n", "Tf\n",
                                "10 10 Td\n", "Q\n"};
    for (const char* piece : kept) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.find("re\nS\n"), std::string::npos) << text;
    // Text moves the text position unseen; the spacing " sets outlives it.
    EXPECT_EQ(CountOccurrences(text, "q\n3 Tr\n"), 3u) << text;
    EXPECT_NE(text.find("\"\nQ\n1 Tw\n2 Tc\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 9 9 re\nf\n"), std::string::npos) << text;

    Conversion conversion = Convert(OptionalDocument("/OC /G11 BDC BT /F1 12 Tf 10 10 Td (hidden) Tj 1 2 (c) \" ET EMC"));
    ContentRun run{conversion, PageContent(conversion), 0};
    ExpectPrologAccepts(run);
}

TEST(OptionalContent, NestingBalances) {
    // Marked content inside hidden content stays hidden until its own EMC;
    // stray EMC's close nothing.
    std::string text = Translate("EMC /OC /G11 BDC /Span << >> BDC EMC 0 0 1 1 re f EMC 0 0 2 2 re f EMC 0 0 3 3 re f");
    EXPECT_NE(text.find("0 0 1 1 re\nn\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 2 2 re\nf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 3 3 re\nf\n"), std::string::npos) << text;

    // Sequences nested past the depth kept still close in order.
    std::string deep = "/OC /G11 BDC ";
    for (int i = 0; i < 1500; ++i) deep += "/X BMC ";
    for (int i = 0; i < 1500; ++i) deep += "EMC ";
    deep += "0 0 1 1 re f EMC 0 0 2 2 re f";
    text = Translate(deep);
    EXPECT_NE(text.find("0 0 1 1 re\nn\n"), std::string::npos);
    EXPECT_NE(text.find("0 0 2 2 re\nf\n"), std::string::npos);

    // A page's streams share one marked-content nesting; a new writing of
    // the page starts without it.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] "
                "/Resources << /Properties << /G 10 0 R >> >> >>");
    b.Stream(4, "<< >>", "/OC /G BDC");
    b.Stream(5, "<< >>", "0 0 1 1 re f");
    b.Object(10, "<< /Type /OCG /Name (off) >>");
    b.Trailer("/Root 1 0 R");
    Conversion twice = Convert(b.Build(), {1, 1});
    EXPECT_EQ(CountOccurrences(twice.output, "0 0 1 1 re\nn\n"), 2u);
    EXPECT_EQ(CountOccurrences(twice.output, "re\nf\n"), 0u);
}

TEST(OptionalContent, HiddenXObjectsShadingsAndImagesAreNotPainted) {
    // The forms carry their own OC: 30 prints, 31 does not.
    std::string text = Translate("/On Do /Off Do");
    EXPECT_NE(text.find("/N30 "), std::string::npos) << text;
    EXPECT_EQ(text.find("/N31 "), std::string::npos) << text;
    // Inside hidden content nothing is painted, not even a form that prints.
    text = Translate("/OC /G11 BDC /On Do /Sh sh BI /W 1 /H 1 /BPC 8 /CS /G ID \x7F EI EMC 0 0 2 2 re f");
    EXPECT_EQ(text.find("/N30 "), std::string::npos) << text;
    EXPECT_EQ(text.find("ID\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 2 2 re\nf\n"), std::string::npos) << text;

    // A form finds the properties its own resources lack in its page's.
    Conversion conversion = Convert(OptionalDocument("/Marked Do"));
    EXPECT_NE(conversion.output.find("0 0 3 3 re\nn\n"), std::string::npos);
    EXPECT_NE(conversion.output.find("0 0 4 4 re\nf\n"), std::string::npos);
}

TEST(OptionalContent, HiddenAnnotationsAreNotPainted) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [11 0 R] >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [20 0 R 21 0 R 22 0 R] >>");
    b.Stream(4, "<< >>", "0 g\n");
    b.Object(10, "<< /Type /OCG /Name (on) >>");
    b.Object(11, "<< /Type /OCG /Name (off) >>");
    b.Object(20, "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 100 20] /OC 10 0 R /AP << /N 30 0 R >> >>");
    b.Object(21, "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 100 20] /OC 11 0 R /AP << /N 31 0 R >> >>");
    b.Stream(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] >>", "7 w\n");
    b.Stream(31, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] >>", "9 w\n");
    // The appearance's own OC counts as well.
    b.Object(22, "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 100 20] /AP << /N 32 0 R >> >>");
    b.Stream(32, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /OC 11 0 R >>", "8 w\n");
    b.Trailer("/Root 1 0 R");
    Conversion conversion = Convert(b.Build());
    EXPECT_NE(conversion.output.find("7 w"), std::string::npos);
    EXPECT_EQ(conversion.output.find("9 w"), std::string::npos);
    EXPECT_EQ(conversion.output.find("8 w"), std::string::npos);
}
