// Text operators: numbers, the font operand, and strings copied in the
// form they were scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/content_page_fixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

TEST(TextOperators, WrittenText) {
    struct Case {
        const char* content;
        const char* written;
    };
    for (const Case& c : std::vector<Case>{
             {"BT /F1 12 Tf 72 700 Td (A) Tj ET", "BT\n 12 Tf\n72 700 Td\n(A) Tj\nET\n"},
             {"/F1 9.5 Tf", " 9.5 Tf\n"},  // a font the content cannot name leaves only the size
             {"0 Tr 7 Tr 2.7 Tr", "0 Tr\n7 Tr\n2 Tr\n"},
             {"1.5 Tc -0.0 Tc 0.25 Tw 90 Tz 14 TL -3 Ts", "1.5 Tc\n0 Tc\n0.25 Tw\n90 Tz\n14 TL\n-3 Ts\n"},
             {"1 2 Td 3.5 -4 TD 1 0 0 1 5 5 Tm T*", "1 2 Td\n3.5 -4 TD\n1 0 0 1 5 5 Tm\nT*\n"},
             // Strings are written from their bytes: escapes anew, hexadecimal
             // digits in pairs, a backslash-newline inside the string dropped.
             {"(a\\(b\\)c\\\\\\101\\nd\\\ne) Tj", "(a\\(b\\)c\\\\A\\012de) Tj\n"},
             {"(a(b)c) Tj <48656C6C6F> Tj <> Tj () Tj", "(a\\(b\\)c) Tj\n<48656C6C6F> Tj\n<> Tj\n() Tj\n"},
             {"<4a 6b\n7> Tj <~> Tj [<~>] TJ", "<4A6B70> Tj\n<> Tj\n[<>] TJ\n"},
             // Mostly binary bytes take the shorter hexadecimal form.
             {"(\\000\\003\\0019) Tj [(A\\377\\376)] TJ", "<00030139> Tj\n[<41FFFE>] TJ\n"},
             {"(x) ' <41> '", "(x) '\n<41> '\n"},
             {"1 0.5 (x) \" 0 0 <4142> \"", "1 0.5 (x) \"\n0 0 <4142> \"\n"},
             {"[(AB) -120 (C) 5.5] TJ", "[(AB)-120 (C)5.5 ] TJ\n"},
             {"[] TJ [/X (a)] TJ [<41> 3 true] TJ", "[] TJ\n[(a)] TJ\n[<41>3 ] TJ\n"},
             {"(%!) PS <0A> PS 5 PS", "(%!) PS\n<0A> PS\n() PS\n"},
             {"(a) /F1 Tf 1 2 m", "1 2 m\n"},  // a size that is not a number drops the operator
         }) {
        ContentRun run = RunContent(c.content);
        EXPECT_EQ(run.pageResult, 0) << c.content;
        EXPECT_EQ(run.content, c.written) << c.content;
    }
}

TEST(TextOperators, Failures) {
    ExpectFailures({
        {"12 Tj", VELPRA_E_INVALID_TYPE, ""},
        {"/Name '", VELPRA_E_INVALID_TYPE, ""},
        {"1 2 3 \"", VELPRA_E_INVALID_TYPE, "1 2 "},  // the numbers are out before the string is checked
        {"(x) TJ", VELPRA_E_INVALID_TYPE, ""},
        {"Tj", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"1 (x) \"", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"12 Tf", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"Tc", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"1 Td", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"TJ", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
        {"PS", VELPRA_E_OPERAND_NOT_ENOUGH, ""},
    });
}

TEST(TextOperators, StringsAreWrittenInThreePieces) {
    ContentRun run = RunContent("(Hello) Tj [(ab) 3] TJ");
    ASSERT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content, "(Hello) Tj\n[(ab)3 ] TJ\n");
    // "(", "Hello", ") Tj\n", then "[", "(ab)", "3 ", "] TJ\n".
    const std::vector<size_t> pieces = {1, 5, 5, 1, 4, 2, 5};
    const std::vector<size_t>& sizes = Captured().writeSizes;
    EXPECT_NE(std::search(sizes.begin(), sizes.end(), pieces.begin(), pieces.end()), sizes.end());
}

TEST(TextOperators, LongStringsAndArraysStayWithinLines) {
    std::string body;
    for (int i = 0; i < 80; ++i) body += "ab\\(cd\\)\\101";
    std::string written;  // the body as the output spells it
    for (int i = 0; i < 80; ++i) written += "ab\\(cd\\)A";
    std::string array = "[";
    for (int i = 0; i < 120; ++i) array += "(xy)-250 ";
    array += "]";
    ContentRun run = RunContent("BT (" + body + ") Tj " + array + " TJ <" + std::string(700, 'F') + "> Tj ET");
    ASSERT_EQ(run.pageResult, 0);
    EXPECT_LE(LongestLine(run.content), 255u);
    std::string unbroken;
    for (size_t i = 0; i < run.content.size(); ++i) {
        if (run.content.compare(i, 2, "\\\n") == 0) {
            ++i;
        } else {
            unbroken += run.content[i];
        }
    }
    EXPECT_NE(unbroken.find("(" + written + ") Tj"), std::string::npos);
    ExpectPrologAccepts(run);
}

TEST(TextOperators, PrologRunsTheOperators) {
    ContentRun run = RunContent(
        "BT /F1 12 Tf 2 Tc 1 Tw 90 Tz 14 TL 2 Ts 0 Tr 72 700 Td (Hello) Tj 0 -14 TD (a\\(b\\)) ' "
        "1 0.5 <414243> \" [(A) -120 (B) 5.5 <43>] TJ 1 0 0 1 72 600 Tm T* 7 Tr (clip) Tj ET (%x) PS");
    ASSERT_EQ(run.pageResult, 0);
    ExpectPrologAccepts(run);
}

}  // namespace
