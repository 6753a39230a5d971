// Content operators other than text: operand text, operand taking, the
// colour state, structural tokens and the failures that end a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "page/content_page_fixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Runs short pieces of page content through the converter and compares the text written for them,
// together with the page's result. The content is read as a stack of operands from which operators
// take what they need, so most cases show which operands an operator took, which it left for a
// later one, and what is dropped or ends the page. Table-driven cases pair content with the exact
// expected text, and longer tests build their input to reach limits, inline images, several
// streams and the prolog.
struct Case {
    const char* content;
    const char* written;
};

// Compares the whole text, line ends included, so an extra operator fails as surely as a missing
// one. EXPECT keeps the loop going after a failed case, and the content is printed to tell which
// one it was.
void ExpectWritten(const std::vector<Case>& cases, const std::string& resources = "") {
    for (const Case& c : cases) {
        ContentRun run = RunContent(c.content, resources);
        EXPECT_EQ(run.pageResult, 0) << c.content;
        EXPECT_EQ(run.content, c.written) << c.content;
    }
}

// Operators come out one to a line with numbers in their shortest form, at most six decimals:
// 0.333333333 becomes 0.333333 and 0.0000004 becomes 0. A real of 32767.5 is written as 32767,
// while 32766.5 keeps its fraction. A Q without a q is still copied.
TEST(ContentOperators, OperandTextAndNumberFormats) {
    ExpectWritten({
        {"1 0 0 1 72 72 cm", "1 0 0 1 72 72 cm\n"},
        {"0.5 0 0 .5 10.25 -3 cm", "0.5 0 0 0.5 10.25 -3 cm\n"},
        {"1.250000 w", "1.25 w\n"},
        {"1.0 w 2. w", "1 w\n2 w\n"},
        {"-0.0 w", "0 w\n"},
        {"0.0000004 w", "0 w\n"},
        {"32766.5 w 32767.5 w", "32766.5 w\n32767 w\n"},
        {"0.333333333 M", "0.333333 M\n"},
        {"1 J 2 j 10 M 0.5 i", "1 J\n2 j\n10 M\n0.5 i\n"},
        {"0 0 612 792 re f", "0 0 612 792 re\nf\n"},
        {"F", "f\n"},
        {"1 2 m 3 4 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h",
         "1 2 m\n3 4 l\n1 2 3 4 5 6 c\n1 2 3 4 v\n1 2 3 4 y\nh\n"},
        {"S s f f* B B* b b* n W n W* n", "S\ns\nf\nf*\nB\nB*\nb\nb*\nn\nW\nn\nW*\nn\n"},
        {"[3 2] 0 d [] 0 d [0.5 1.5] 2.25 d", "[3 2 ] 0 d\n[] 0 d\n[0.5 1.5 ] 2.25 d\n"},
        {"10 0 d0 10 0 0 0 8 8 d1", "10 0 d0\n10 0 0 0 8 8 d1\n"},
        {"/Perceptual ri", "/Perceptual ri\n"},
        {"0 0 m Q", "0 0 m\nQ\n"},  // the last operator has no white space after it
    });
}

// Operators take from the top of the stack. In the first case m takes 2 3, the 1 stays, 4 is
// pushed and l takes 1 4. An operand of the wrong type is used up with its operator: w removes (x)
// and is not written, which leaves 1 2 for m. Arrays and dictionaries count as one operand
// whatever they hold.
TEST(ContentOperators, OperandTaking) {
    ExpectWritten({
        {"1 2 3 m 4 l", "2 3 m\n1 4 l\n"},                // surplus stays below
        {"1 2 foo 3 4 l m", "3 4 l\n1 2 m\n"},            // unknown operators keep their operands
        {"[1 2 /X] 0 d", "[1 2 ] 0 d\n"},                 // one array of three elements
        {"9 /Tag << /A 1 /B 2 >> BDC 8 m", "9 8 m\n"},    // one dictionary
        {"1 2 /Tag BMC m EMC", "1 2 m\n"},                // marked content removes its operands
        {"1 2 /T /P DP /T MP BX EX m", "1 2 m\n"},
        {"BDC DP MP BMC EMC 5 6 m", "5 6 m\n"},           // removal stops at empty, never fails
        {"1 true false null 7 8 m", "7 8 m\n"},
        {"] >> 1 2 m", "1 2 m\n"},                        // no mark: ignored
        {"{ 1 2 m }", "1 2 m\n"},
        {"1 2 (x) w m", "1 2 m\n"},                       // wrong operand type: operator dropped with it
        {"1 /X 3 4 5 6 cm 7 8 m", "7 8 m\n"},
        {"(a) 0 d /X 2 d 1 2 m", "1 2 m\n"},
    });
}

// How many operands sc takes depends on the current colour space, kept separately for fill and
// stroke and saved by q. In the g, q, rg, Q case the space goes from one component to three and
// back, so the last sc takes just 0.2. With Pattern, sc takes nothing, which leaves the 1 for m. A
// surplus Q does not disturb the space.
TEST(ContentOperators, ColourState) {
    ExpectWritten({
        {"/DeviceCMYK cs 0 0 0 1 sc", "DefaultCMYK cs\n0 0 0 1 sc\n"},
        {"/DeviceRGB cs 1 0 0 sc /DeviceGray cs 0.5 sc", "DefaultRGB cs\n1 0 0 sc\nDefaultGray cs\n0.5 sc\n"},
        {"/DeviceRGB CS 1 0 0 SC 0.5 sc", "DefaultRGB CS\n1 0 0 SC\n0.5 sc\n"},
        {"/Pattern cs 1 sc 2 m", "/Pattern cs\n1 2 m\n"},  // nothing written or taken for sc
        {"0.5 g q 1 0 0 rg Q 0.2 sc", "0.5 g\nq\n1 0 0 rg\nQ\n0.2 sc\n"},
        {"1 0 0 rg 0 1 0 RG 0.1 0.2 0.3 sc 0.4 0.5 0.6 SC", "1 0 0 rg\n0 1 0 RG\n0.1 0.2 0.3 sc\n0.4 0.5 0.6 SC\n"},
        {"0 0 0 1 k 1 G 0.5 SC 0.1 0.2 0.3 0.4 sc", "0 0 0 1 k\n1 G\n0.5 SC\n0.1 0.2 0.3 0.4 sc\n"},
        {"0 0 0 1 K 1 g 1 1 1 1 SC", "0 0 0 1 K\n1 g\n1 1 1 1 SC\n"},
        {"Q Q 0.3 sc q q 1 0 0 rg Q Q Q 0.4 sc", "Q\nQ\n0.3 sc\nq\nq\n1 0 0 rg\nQ\nQ\nQ\n0.4 sc\n"},
        {"/DeviceRGB cs 0.1 0.2 0.3 scn", "DefaultRGB cs\n0.1 0.2 0.3 scn\n"},
        {"/Pattern cs /P1 scn", "/Pattern cs\nscn\n"},  // no scope: the name is dropped
        {"/Foo cs 0.7 sc", "DefaultGray cs\n0.7 sc\n"},  // a space the content cannot name
        {"/GS1 gs /Im1 Do /Sh1 sh 1 2 m", "1 2 m\n"},       // nothing to set: no gs line
    });
}

// The third field is the text written before the page ended; what follows the failing operator is
// never written. Too few operands end the page, unlike the wrong types that w, cm and d merely
// drop. Do is stricter: an operand that is not a name ends the page too.
TEST(ContentOperators, Failures) {
    ExpectFailures({
        {"1 l 2 3 m", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"5 6 m 1 2 c", VELPRA_E_OPERAND_NOT_ENOUGH, "5 6 m\n"},
        {"cm", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"/DeviceRGB cs 1 0 sc", VELPRA_E_OPERAND_NOT_ENOUGH, "DefaultRGB cs\n"},
        {"scn", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"/DeviceCMYK CS 1 /X SCN", VELPRA_E_OPERAND_NOT_ENOUGH, "DefaultCMYK CS\n"},
        {"Do", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"12 Do", VELPRA_E_INVALID_TYPE, ""},
        {"(Im1) Do", VELPRA_E_INVALID_TYPE, ""},
        {"1 2 m > 3 4 l", VELPRA_E_SCAN, "1 2 m\n"},
        {"1 2 m (open", VELPRA_E_SCAN, "1 2 m\n"},
    });
}

TEST(ContentOperators, NestingAndOperandCountAreBounded) {
    // Taking the limit from the defaults keeps both cases on their own side of it if it changes: a
    // limit of 100 would give 125 and 75 brackets.
    const uint32_t nesting = Limits::Defaults().nesting;
    ContentRun deep = RunContent(std::string(nesting * 5 / 4, '[') + " 1 2 m");
    EXPECT_EQ(deep.pageResult, VELPRA_E_SCAN);
    // The brackets are never closed, yet m finds its two operands on top of them.
    ContentRun fine = RunContent(std::string(nesting * 3 / 4, '[') + " 1 2 m");
    EXPECT_EQ(fine.pageResult, 0);
    EXPECT_EQ(fine.content, "1 2 m\n");

    std::string many;
    // Far more operands than any operator needs. The flood must not fail the page, and the operand
    // just below the ones used must survive: the final l takes a 7 and the 3.
    for (int i = 0; i < 300000; ++i) many += "7 ";
    ContentRun flood = RunContent(many + "1 2 m (x) Tj 3 l");
    EXPECT_EQ(flood.pageResult, 0);
    EXPECT_EQ(flood.content, "1 2 m\n(x) Tj\n7 3 l\n");
}

TEST(ContentOperators, InlineImagesAreConsumedWhole) {
    // Binary data holding "EI" inside a run of bytes, and operators after it:
    // the image is written whole and the content goes on after its EI.
    std::string content = "1 2 m BI /W 4 /H 1 /BPC 8 /CS /G ID \x01\x45I\x49\x02\xFF EI 3 4 l";
    ContentRun run = RunContent(content);
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content.rfind("1 2 m\nBI\n", 0), 0u) << run.content;
    EXPECT_NE(run.content.find("\nID\n"), std::string::npos) << run.content;
    // Nine characters are exactly the closing EI line and the line operator after it, so nothing
    // of the image data may leak in between.
    EXPECT_EQ(run.content.substr(run.content.size() - 9), "EI\n3 4 l\n") << run.content;
    // No EI at all: the data runs to the end of the content, and the output still gets a closing
    // EI.
    ContentRun last = RunContent("BI /W 1 /H 1 ID \x80");
    EXPECT_EQ(last.pageResult, 0);
    EXPECT_EQ(last.content.substr(last.content.size() - 3), "EI\n") << last.content;
}

TEST(ContentOperators, ContentArraysAndRepeatedWriting) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The string in object 6 and the integer 7 are not streams; they are passed over without an
    // error.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 6 0 R 5 0 R 7] >>");
    b.Stream(4, "<< >>", "0.5 sc /DeviceRGB cs 1 2");
    b.Stream(5, "<< >>", "0.1 0.2 0.3 sc foo");
    b.Object(6, "(not a stream)");
    b.Trailer("/Root 1 0 R");
    // Operands carry over from one stream to the next; a second writing of
    // the page starts afresh and writes the same text.
    Conversion c = Convert(b.Build(), {1, 1});
    ASSERT_EQ(c.pageResults, (std::vector<int32_t>{0, 0}));
    // Starting at the RC line and ending at the trailer, this covers the page's entire content.
    // The leading 0.5 sc also tests the fresh start: had DeviceRGB survived from the first
    // writing, sc would want three operands and find one.
    const std::string expected = " RC\n0.5 sc\nDefaultRGB cs\n0.1 0.2 0.3 sc\nVelpraVars/TermAll";
    size_t first = c.output.find(expected);
    ASSERT_NE(first, std::string::npos) << c.output;
    // Searching from one past the first match demands a second copy.
    EXPECT_NE(c.output.find(expected, first + 1), std::string::npos);
}

// The escapes stand for a closing parenthesis, space, opening parenthesis, slash and brace.
// Written raw, they would end the name early and let showpage run as an operator of its own.
TEST(ContentOperators, HostileNamesStayOneToken) {
    ContentRun run = RunContent("/A#29#20showpage#20#28 ri /x#2F#7B ri");
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content.find("/A)"), std::string::npos) << run.content;
    EXPECT_EQ(run.content.find("/x/"), std::string::npos) << run.content;
    EXPECT_NE(run.content.find(" ri\n"), std::string::npos);
}

TEST(ContentOperators, LongLinesAreBroken) {
    std::string dash = "[";
    for (int i = 0; i < 100; ++i) dash += "1.5 ";
    ContentRun run = RunContent(dash + "] 0 d 1 2 m");
    EXPECT_EQ(run.pageResult, 0);
    // The array alone is over 400 characters, so it has to be broken; 255 is the longest line the
    // document structuring conventions allow.
    EXPECT_LE(LongestLine(run.content), 255u);
    std::string joined = run.content;
    // Turning line ends back into spaces must restore the input, which shows that breaks fall
    // between tokens and never inside a number.
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    std::string expected = dash + "] 0 d 1 2 m ";
    EXPECT_EQ(joined, expected);
}

TEST(ContentOperators, PrologRunsTheOperators) {
    std::string content =
        "q 0.5 g 1 0 0 RG 2 w 1 J 1 j 4 M [3 2] 0 d 1 i /Perceptual ri 0 0 m 100 100 l S "
        "10 10 50 50 re f 10 10 m 20 30 40 50 60 10 c 70 70 80 80 v 90 90 100 100 y h B "
        "/DeviceRGB cs 0 1 0 sc 0 0 100 100 re f* /DeviceCMYK CS 0 0 0 1 SC 0 0 m 5 5 l s "
        "0 0 50 50 re W n 1 0 0 rg 0 0 200 200 re b b* B* Q "
        "/Pattern cs 0 0 1 1 re f /DeviceGray cs 0.3 scn 0 0 m 1 1 l 0 0 1 1 re F "
        "/X MP /X BMC EMC BX EX";
    ContentRun run = RunContent(content);
    // ASSERT, because text from a page that failed would tell nothing about the prolog.
    ASSERT_EQ(run.pageResult, 0);
    ExpectPrologAccepts(run);
}

}  // namespace
