// The prolog's TZ with fonts the interpreter does not have: the nearest
// standard font by what the name says, re-encoded as asked.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ApiHarness.h"

using namespace velpra::test;

namespace {

std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(VELPRA_SOURCE_DIR) + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RunPostScript(const std::string& program) {
    std::string path = WriteTempFile(program, ".ps");
    std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + path + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    std::remove(path.c_str());
    return out;
}

}  // namespace

TEST(FontSubstitutionTest, MissingFontsTakeTheNearestStandardFont) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string program = "/VelpraVars 10 dict def /_GS 20 dict def /PDFText 80 dict def\n" +
                          ReadSource("prolog/7008-pdftext.ps") + ReadSource("prolog/7009-encodings.ps") +
                          "PDFText begin\n";
    const std::pair<const char*, const char*> cases[] = {
        {"Arial-BoldMT", "Helvetica-Bold"},
        {"ABCDEF+Arial-ItalicMT", "Helvetica-Oblique"},
        {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
        {"ExampleGaramond", "Times-Roman"},
        {"ExampleSerif-Italic", "Times-Italic"},
        {"ExampleSansSerif-Bold", "Helvetica-Bold"},
        {"CourierNewPS-BoldMT", "Courier-Bold"},
        {"ExampleConsole", "Courier"},
        {"SymbolMT", "Symbol"},
        {"ZapfDingbatsITC", "ZapfDingbats"},
        {"Unknown$Font,Black", "Helvetica-Bold"},
        {"NoSuchFont-Oblique", "Helvetica-Oblique"},
    };
    std::string expected;
    for (const auto& [name, font] : cases) {
        program += "(" + std::string(name) + ") cvn _ffind /FontName get =\n";
        expected += std::string(font) + "\n";
    }
    // TZ applies the encoding and the differences to the substitute.
    program += "[ 39 /quoteright 65 /B /N1 /Missing-Bold 1 TZ /N1 findfont dup /FontName get = /Encoding get dup 150 get = "
               "dup 39 get = 65 get =\n";
    expected += "Helvetica-Bold\nendash\nquoteright\nB\n";
    // A font the interpreter has is used as it is.
    program += "[/N2 /Courier -1 TZ /N2 findfont /FontName get =\n";
    expected += "Courier\n";
    // TW gives a substitute the document's widths for its codes, and a font
    // the interpreter has as well; widths within a rounding of the font's
    // own add no Metrics entry.
    program += "[/N3 /Missing-Sans 1 TZ /N3 /Missing-Sans 65 [500 0 250] TW\n"
               "/N3 findfont 10 scalefont setfont (A) stringwidth pop = (B) stringwidth pop 0 gt = (C) stringwidth pop =\n"
               "/N2 /Courier 65 [100] TW /N2 findfont 10 scalefont setfont (A) stringwidth pop =\n"
               "[/N4 /Courier -1 TZ /N4 /Courier 65 [600 600.8 599.5] TW /N4 findfont /Metrics known =\n";
    expected += "5.0\ntrue\n2.5\n1.0\nfalse\n";
    // Codes that share a glyph: a tab and a no-break space drawn with the
    // space glyph leave the space its own width.
    std::string shared = "[ 9 /space 202 /space /N5 /Courier 1 TZ /N5 /Courier 9 [500";
    for (int code = 10; code <= 202; ++code) shared += code == 32 ? " 700" : code == 202 ? " 500" : " 0";
    program += shared + "] TW /N5 findfont 10 scalefont setfont ( ) stringwidth pop = <09ca> stringwidth pop =\n";
    expected += "7.0\n14.0\n";
    // A missing serif face whose widths run well wider than Times' glyphs
    // takes New Century Schoolbook of its style; one that fits keeps Times.
    std::string wide = "/N6 /Missing-Serif-Bold 97 [", narrow = "/N7 /Missing-Serif 97 [";
    for (int code = 97; code <= 122; ++code) {
        wide += " 640";
        narrow += " 450";
    }
    program += "[/N6 /Missing-Serif-Bold 1 TZ " + wide + "] TW /N6 findfont /FontName get =\n"
               "/N6 findfont 10 scalefont setfont (a) stringwidth pop 10 mul round cvi = /N6 findfont /Encoding get 150 get =\n"
               "[/N7 /Missing-Serif 1 TZ " + narrow + "] TW /N7 findfont /FontName get =\n";
    expected += "NewCenturySchlbk-Bold\n64\nendash\nTimes-Roman\n";
    // The CDevProc step of composite fonts: a single CID, one in a range,
    // one that takes the default width; the rest of the metrics unchanged.
    program += "/_w [<< 1 0.5 >> [[10 20 0.7]] 1 /_hw load /exec load] cvx def\n"
               "[1 15 25] {9 8 7 6 5 4 3 2 1 0 11 -1 roll _w count 11 eq = 11 array astore ==} forall\n";
    expected += "true\n[0.5 8 7 6 5 4 3 2 1 0 1]\ntrue\n[0.7 8 7 6 5 4 3 2 1 0 15]\ntrue\n[1 8 7 6 5 4 3 2 1 0 25]\n";
    // TZuni: two-byte codes select a copy of the substitute by their high
    // byte, which shows the glyph named for the low byte at the given width.
    program += "mark 0 [65 /B 500] 1 [0 /A 1000] /Missing-Sans /U-T0 TZuni /U-T0 findfont dup /FMapType get =\n"
               "dup /Encoding get dup 0 get exch 1 get 2 array astore ==\n"
               "dup /FDepVector get 1 get /Encoding get 65 get =\n"
               "10 scalefont setfont <0041> stringwidth pop = <0100> stringwidth pop = count =\n";
    expected += "2\n[1 2]\nB\n5.0\n10.0\n0\n";
    EXPECT_EQ(RunPostScript(program + "quit\n"), expected);
}

// TZzero asks only for the CMaps and CIDFonts the interpreter says it has,
// and goes from the descendant to a printer font of its collection and
// family, to /CIDFallBack, to Courier, without an interpreter error. A
// CIDFont the interpreter claims but cannot load counts as missing.
TEST(FontSubstitutionTest, MissingCidFontsFallBackWithoutAnError) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    std::string program =
        "/VelpraVars 10 dict def /_GS 20 dict def /PDFText 80 dict def\n"
        "/resourcestatus {1 index /Broken-CID eq 1 index /CIDFont eq and {pop pop 0 0 true} {resourcestatus} "
        "ifelse} bind def\n"
        "/findresource {1 index /Broken-CID eq 1 index /CIDFont eq and {/findresource cvx /ioerror signalerror} "
        "{findresource} ifelse} bind def\n" +
        ReadSource("prolog/7008-pdftext.ps") +
        "PDFText begin\n"
        "/_cidshow {findfont dup /FontType get 0 eq {/FDepVector get 0 get /CIDFontName get} {/FontName get} "
        "ifelse =} def\n"
        // What the interpreter falls back to before any CIDFont is defined
        // depends on its installation: /CIDFallBack when it has one, else
        // Courier.
        "/_lastresort {findfont dup /FontType get 0 eq {pop /CIDFallBack _cidhave} {/FontName get /Courier eq} "
        "ifelse =} def\n"
        "/_mkcid {20 dict begin /CIDFontName 1 index def /CIDFontType 1 def /CIDSystemInfo 3 dict dup begin "
        "/Registry (Adobe) def /Ordering (Identity) def /Supplement 0 def end def /FontMatrix [0.001 0 0 0.001 0 0] "
        "def /FontBBox [0 0 1000 1000] def /BuildGlyph {pop pop 500 0 setcharwidth} bind def currentdict end "
        "/CIDFont defineresource pop} def\n";
    std::string expected;
    const char* const cases[][5] = {
        // resource, descendant, CMap, collection, family
        {"/N1", "NoSuchFont-Identity", "/Identity-H", "/Adobe-Identity", "/Serif"},
        {"/N2", "12345678", "/H", "/Adobe-Japan1", "/Serif"},
        {"/N3", "Broken-CID", "/Identity-H", "/Adobe-Identity", "/Serif"},
        {"/N4", "NoSuchFont-Identity", "/NoSuchCMap-H", "/Adobe-Identity", "/Serif"},
    };
    auto tzZero = [](const char* const* c, const char* wmode) {
        return std::string(c[0]) + " (" + c[1] + "-T0) " + c[2] + " [(" + c[1] + ")] " + c[3] + " [ " + c[4] +
               " ] " + wmode + " 0 TZzero\n";
    };
    for (const auto& c : cases) {
        program += tzZero(c, "0") + c[0] + " _lastresort\n";
        expected += "true\n";
    }
    // With printer CIDFonts: the substitute of the collection and family,
    // else /CIDFallBack; a CMap the interpreter lacks still gives Courier.
    program += "/Ryumin-Light _mkcid /CIDFallBack _mkcid\n";
    const std::pair<std::array<const char*, 5>, const char*> found[] = {
        {{"/N5", "NoSuchFont-Identity", "/H", "/Adobe-Japan1", "/Serif"}, "Ryumin-Light"},
        {{"/N6", "NoSuchFont-Identity", "/Identity-V", "/Adobe-Japan1", "/Serif"}, "Ryumin-Light"},
        {{"/N7", "NoSuchFont-Identity", "/Identity-H", "/Adobe-Identity", "/Serif"}, "CIDFallBack"},
        {{"/N8", "Broken-CID", "/Identity-H", "/Adobe-Identity", "/Serif"}, "CIDFallBack"},
        {{"/N9", "NoSuchFont-Identity", "/NoSuchCMap-H", "/Adobe-Japan1", "/Serif"}, "Courier"},
    };
    for (const auto& [c, font] : found) {
        program += tzZero(c.data(), c[2] == std::string("/Identity-V") ? "1" : "0") + c[0] + " _cidshow\n";
        expected += std::string(font) + "\n";
    }
    // Nothing is left on the stack.
    program += "count =\nquit\n";
    expected += "0\n";
    EXPECT_EQ(RunPostScript(program), expected);
}
