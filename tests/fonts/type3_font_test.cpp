// Type 3 fonts: the written definition, the glyph procedures and fonts whose
// glyphs lead back to themselves.
#include <gtest/gtest.h>

#include <string>

#include "base/ErrorCode.h"
#include "fonts/FontResource.h"
#include "resources/OpenFileFixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Writes one font by its object number and hands back the PostScript text, so that tests can
// compare the definition without converting a page.
class Type3FontTest : public OpenFileFixture {
protected:
    std::string Output(uint32_t number) {
        auto font = CreateFont(doc(), MakeReference(number, 0));
        EXPECT_NE(font, nullptr);
        // EXPECT_NE records a failure but does not stop the helper, so this return keeps the null
        // font from being used.
        if (!font) return {};
        EXPECT_FALSE(font->IsShareable());
        EXPECT_EQ(font->Output(), 0);
        return TakeOutput();
    }
};

// A one-page document showing "ab" in the font 9 0 R, with extra objects.
std::string DocumentText(const std::string& font, const std::vector<std::pair<uint32_t, std::string>>& streams,
                     const std::vector<std::pair<uint32_t, std::string>>& objects = {}) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 9 0 R >> >> >>");
    b.Stream(4, "<< >>", "BT /F1 50 Tf 20 50 Td (ab) Tj ET");
    b.Object(9, font);
    for (const auto& [number, data] : streams) b.Stream(number, "<< >>", data);
    for (const auto& [number, body] : objects) b.Object(number, body);
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// Counts occurrences by searching again one character after each hit, so overlapping ones count
// too.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(Type3FontTest, DefinitionOfATwoGlyphFont) {
    PdfBuilder b = OnePage();
    b.Object(9, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 .001 0 0] /FontBBox [0 -10 1000 750.5] "
                "/CharProcs << /a 10 0 R /b 11 0 R >> /Encoding << /Differences [97 /a /b] >> >>");
    b.Stream(10, "<< >>", "1000 0 d0 0 0 500 500 re f");
    b.Stream(11, "<< >>", "800 0 0 0 750 750 d1 0 0 m 750 0 l 375 750 l f");
    Open(b.Build());
    std::string out = Output(9);
    // Without a Name the font is named after its object, in the comment and
    // as the first TZ operand, the same at every conversion.
    const std::string head = "%%BeginResource: font ";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(out.rfind(head, 0), 0u) << out;
    size_t end = out.find('\n');
    std::string number = out.substr(head.size(), end - head.size());
    EXPECT_EQ(number, "T3Font9");
    const std::string tz = "[/" + number + " /N9 -1 TZ\n";
    // Stops before the substr calls below, whose unsigned subtractions would wrap round if the
    // output were shorter than its first and last lines.
    ASSERT_GT(out.size(), end + tz.size());
    EXPECT_EQ(out.substr(out.size() - tz.size()), tz);
    // Compares everything between the first line and the TZ line. Numbers are normalised (.001
    // becomes 0.001) and arrays end in a space. The encoding skips 97 codes, names two and skips
    // the remaining 157, which makes 256. The glyph dictionary has room for 3: the two glyphs and
    // a .notdef supplied because the font has none.
    EXPECT_EQ(out.substr(end + 1, out.size() - tz.size() - end - 1),
              "10 dict begin\nT3Defs\n/FontType 3 def\n/FontName /N9 def\n"
              "/FontMatrix [0.001 0 0 0.001 0 0 ] def\n/FontBBox [0 -10 1000 750.5 ] def\n"
              "/Encoding [\n97 nND\n/a/b\n157 nND\n] def\n"
              "/GlyphProcs 3 dict begin\n/.notdef {250 0 d0} bind def\n"
              "/a { save\n1000 0 d0\n0 0 500 500 re\nf\nrestore } bind def\n"
              "/b { save\n800 0 0 0 750 750 d1\n0 0 m\n750 0 l\n375 750 l\nf\nrestore } bind def\n"
              "currentdict end def\nFontName currentdict end\ndefinefont pop\n%%EndResource\n");
}

TEST_F(Type3FontTest, NamesNotdefAndEncodingsWithoutDifferences) {
    PdfBuilder b = OnePage();
    // Its own .notdef, a Name, short matrix and box, glyph names that are not
    // plain PostScript names, no Differences.
    b.Object(9, "<< /Type /Font /Subtype /Type3 /Name /T3#20one /FontMatrix [1 0 0] /FontBBox 12 0 R "
                "/CharProcs << /.notdef 10 0 R /x#29y 11 0 R >> /Encoding << /BaseEncoding /WinAnsiEncoding >> >>");
    b.Stream(10, "<< >>", "500 0 d0");
    b.Stream(11, "<< >>", "600 0 d0");
    b.Object(12, "[1 2]");
    // No CharProcs and no Encoding at all.
    b.Object(13, "<< /Type /Font /Subtype /Type3 /Name /Bare >>");
    Open(b.Build());
    std::string out = Output(9);
    // The name decodes to one with a space in it, which could not stand in a PostScript name, so
    // the space is written as a dollar sign.
    EXPECT_EQ(out.rfind("%%BeginResource: font T3$one\n", 0), 0u) << out;
    // Missing numbers are filled with zeros, up to six for the matrix and four for the box. The
    // box is also an indirect object and has to be resolved first.
    EXPECT_NE(out.find("/FontMatrix [1 0 0 0 0 0 ] def\n/FontBBox [1 2 0 0 ] def\n"), std::string::npos) << out;
    // The font brings its own .notdef, so the count is 2 and no default is added. The other name
    // holds a closing parenthesis and is therefore written as an escaped string turned into a name
    // with cvn.
    EXPECT_NE(out.find("/GlyphProcs 2 dict begin\n/.notdef { save\n500 0 d0\nrestore } bind def\n"
                       "(x\\)y) cvn { save\n600 0 d0\nrestore } bind def\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("{250 0 d0}"), std::string::npos);
    // Without differences the codes keep the base encoding's glyph names.
    EXPECT_NE(out.find("/Encoding [\n"), std::string::npos);
    EXPECT_NE(out.find("/A/B/C/D/E/F/G"), std::string::npos) << out;
    EXPECT_NE(out.find("/Euro"), std::string::npos);
    // The expected line is 19 characters long, counting its line feed.
    EXPECT_EQ(out.substr(out.size() - 19), "[/T3$one /N9 -1 TZ\n");

    std::string bare = Output(13);
    // With no CharProcs the supplied .notdef is the only procedure.
    EXPECT_NE(bare.find("/GlyphProcs 1 dict begin\n/.notdef {250 0 d0} bind def\ncurrentdict end def\n"),
              std::string::npos)
        << bare;
    // No Encoding: the standard encoding's names, .notdef where it has none.
    EXPECT_NE(bare.find("/at/A/B/C/D/E/F/G\n"), std::string::npos) << bare;
    // The standard encoding names 149 codes, so 107 of the 256 are .notdef. The glyph procedure of
    // that name is the 108th.
    EXPECT_EQ(Count(bare, "/.notdef"), 108u);
}

TEST(Type3FontCycle, OutputReachingItselfIsCutWithAnError) {
    // The glyph paints a form whose resources hold the font again.
    std::string pdf = DocumentText("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
                               "/CharProcs << /a 10 0 R >> /Encoding << /Differences [97 /a] >> "
                               "/Resources << /XObject << /X 11 0 R >> >> >>",
                               {{10, "1000 0 d0 /X Do"}},
                               {{11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G 9 0 R >> "
                                     ">> /Length 20 >>\nstream\nBT /G 1 Tf (a) Tj ET\nendstream"}});
    Conversion conversion = Convert(pdf);
    // The page itself still succeeds. The cut shows only in the recorded error code, and the inner
    // visit must not start a second definition.
    ASSERT_EQ(conversion.pageResults, std::vector<int32_t>{0});
    EXPECT_EQ(Count(conversion.output, "%%BeginResource: font"), 1u) << conversion.output;
    EXPECT_EQ(conversion.errorCode, kErrFont);
}

TEST(Type3FontRun, GlyphsShowUnderGhostscript) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    struct Case {
        const char* what;
        std::string pdf;
        int32_t error;  // the font reached again while it is written
    };
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                             "/CharProcs << /a 10 0 R /b 11 0 R >> /Encoding << /Differences [97 /a /b] >> ";
    // The first two cases paint colour glyphs (d0) and mask glyphs (d1) and expect no error. The
    // inline mask is 8 by 2 pixels, one byte per row, which gives two bytes of data. In the last
    // case both glyphs show themselves, so an error is expected, yet the output still has to run.
    const Case cases[] = {
        {"d0 and d1", DocumentText(font + ">>", {{10, "1000 0 d0 1 0 0 rg 0 0 500 500 re f"},
                                             {11, "1000 0 0 0 750 750 d1 0 0 750 750 re f"}}), 0},
        {"inline image mask and image mask XObject",
         DocumentText(font + "/Resources << /XObject << /M 12 0 R >> >> >>",
                  {{10, "1000 0 d0 q 500 0 0 500 0 0 cm BI /IM true /W 8 /H 2 ID \x0F\xF0 EI Q"},
                   {11, "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /M Do Q"}},
                  {{12, "<< /Type /XObject /Subtype /Image /ImageMask true /Width 8 /Height 1 /Length 1 >>\n"
                        "stream\n\xAA\nendstream"}}),
         0},
        {"a glyph showing itself",
         DocumentText(font + "/Resources << /Font << /Self 9 0 R >> >> >>",
                  {{10, "1000 0 0 0 1000 1000 d1 0 0 100 100 re f BT /Self 1 Tf (a) Tj ET"},
                   {11, "1000 0 d0 BT /Self 0.5 Tf (b) Tj ET"}}),
         kErrFont},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conversion conversion = Convert(c.pdf);
        ASSERT_EQ(conversion.pageResults, std::vector<int32_t>{0});
        EXPECT_EQ(conversion.errorCode, c.error) << conversion.errorMessage;
        EXPECT_EQ(Count(conversion.output, "%%BeginResource: font"), 1u);
        int pages = 0;
        std::string log;
        // The exit status and the log are checked separately, so an error text fails the case even
        // when the interpreter ends with 0.
        EXPECT_EQ(RunGhostscript(conversion.output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
}
