// The fuzz targets' output checker must pass what the converter writes and
// catch the ways bytes of a file could run as code or forge structure.
#include <gtest/gtest.h>

#include <string>

#include "OutputCheck.h"

namespace velpra::fuzz {
namespace {

// Each table body is set between these two, so a case holds just the part under test and the text
// around it is known to be right. The header announces one page.
const std::string kHead = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n";
const std::string kTail = "%%Trailer\n%%EOF\n";

struct Case {
    const char* name;
    std::string body;
    bool ok;
};

TEST(OutputCheck, DocumentsTable) {
    // Ten opening parentheses would leave ten strings open if they were read as code. The count in
    // %%BeginData takes in the filter line: "filter\n" is 7 bytes and the data 10, hence 17; with
    // the 12 bytes of the forged page line it is 19.
    const std::string data(10, '(');
    const Case cases[] = {
        {"plain", "%%Page: 1 1\n/a {1 2 add} def (a(b)c\\)) <4142> <~87cURD]i,\"Ebo80~> <<>>\n", true},
        {"counted data", "%%BeginData: 17 Bytes\nfilter\n" + data + "\n%%EndData\n", true},
        {"forged page in counted data", "%%BeginData: 19 Bytes\nfilter\n%%Page: 2 2\n\n%%EndData\n", true},
        {"inline image", "/DataLength 5 ID\n{(%%)\nEI\n", true},
        {"forged page in inline image data", "/DataLength 9 ID\n\n%%Page:\nEI\n", false},
        {"postscript code", "PSX\n7B2028 0A\n>\n", true},
        {"open procedure", "{ 1 2 add\n", false},
        {"stray brace", "1 }\n", false},
        {"open string", "(abc\n", false},
        {"ascii85 opened by hex", "<~ abc\n", false},
        {"bad hex", "<41 zz>\n", false},
        {"unknown comment", "%%Flibber: 1\n", false},
        {"forged page in a string", "(a\n%%Page: 2 2\n)\n", false},
        {"forged trailer in ascii85", "<~87c\n%%Trailer\n~>\n", false},
        {"data count too small", "%%BeginData: 2 Bytes\nfilter\n" + data + "\n%%EndData\n", false},
        {"end data alone", "%%EndData\n", false},
        {"eexec without end", "currentfile eexec\n4142\n", false},
        {"type 1 font data", "{} currentfile /ASCIIHexDecode filter T1Def\n41 42\n43>\n", true},
        {"forged trailer in type 1 font data", "{} currentfile /ASCIIHexDecode filter T1Def\n41\n%%Trailer\n>\n", false},
        {"forged trailer", kTail, false},
    };
    for (const Case& c : cases) {
        const OutputCheckResult result = CheckOutput(kHead + c.body + kTail);
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.problem;
    }
    // The header announces one page, yet the result is 2: the checker counts the %%Page: comments
    // it meets.
    EXPECT_EQ(CheckOutput(kHead + "%%Page: 1 1\n%%Page: 2 2\n" + kTail).pageComments, 2u);
    EXPECT_FALSE(CheckOutput(kHead).ok) << "no trailer";
    EXPECT_FALSE(CheckOutput(kHead + kTail + "showpage\n").ok) << "text after the end";
}

TEST(OutputCheck, FailedConversionMayLeaveProcedureOpen) {
    const std::string open = kHead + "/a16 { save\n" + kTail;
    // By default an open procedure is an error; the third argument, false below, excuses it.
    EXPECT_FALSE(CheckOutput(open).ok);
    EXPECT_TRUE(CheckOutput(open, true, false).ok);
    // The excuse covers the brace alone; a page comment inside a string still fails.
    EXPECT_FALSE(CheckOutput(kHead + "/a { (\n%%Page: 9 9\n)\n" + kTail, true, false).ok);
}

TEST(OutputCheck, FragmentsNeedNoTrailer) {
    // With the second argument false, text without header or trailer passes, but an open procedure
    // is still refused.
    EXPECT_TRUE(CheckOutput("%%BeginResource: CMap X\n/X 1 def\n%%EndResource\n", false).ok);
    EXPECT_FALSE(CheckOutput("/X { 1 def\n", false).ok);
}

}  // namespace
}  // namespace velpra::fuzz
