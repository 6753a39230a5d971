// The prolog's TZ with fonts the interpreter does not have: the nearest
// standard font by what the name says, re-encoded as asked.
#include <gtest/gtest.h>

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
    // TW gives a substitute the document's widths for its codes; a font the
    // interpreter has keeps its own.
    program += "[/N3 /Missing-Sans 1 TZ /N3 /Missing-Sans 65 [500 0 250] TW\n"
               "/N3 findfont 10 scalefont setfont (A) stringwidth pop = (B) stringwidth pop 0 gt = (C) stringwidth pop =\n"
               "/N2 /Courier 65 [100] TW /N2 findfont 10 scalefont setfont (A) stringwidth pop =\nquit\n";
    expected += "5.0\ntrue\n2.5\n6.0\n";
    EXPECT_EQ(RunPostScript(program), expected);
}
