// PDF names and strings stay single PostScript tokens whatever bytes they hold.
#include <gtest/gtest.h>

#include <string>

#include "pdf/NameTable.h"
#include "ps/PsNames.h"
#include "support/TestDocument.h"

using namespace velpra;

TEST(PsNames, NamesWithDelimitersBecomeConvertedStrings) {
    struct Case {
        std::string text;
        const char* token;
    };
    const Case cases[] = {
        {"Helvetica-Bold", "/Helvetica-Bold"},
        {"A,B;C:*!", "/A,B;C:*!"},
        {"", "/"},
        {"Evil)def(", "(Evil\\)def\\() cvn"},
        {"x{y}[z]<w>", "(x{y}[z]<w>) cvn"},
        {"a/b%c", "(a/b%c) cvn"},
        {"hash#", "(hash#) cvn"},
        {std::string("t\tn\nz\x80\xff", 7), "(t\\011n\\012z\\200\\377) cvn"},
        {"back\\slash", "/back\\slash"},
        {"two\\(", "(two\\\\\\() cvn"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendPsNameText(out, c.text);
        EXPECT_EQ(out, c.token) << c.text;
    }
}

TEST(PsNames, NameIdsKeepTheDollarForBlanks) {
    test::TestDocument doc;
    std::string out;
    AppendPsName(doc, out, LookupOrAddName(doc, "My Font"));
    out += ' ';
    AppendPsName(doc, out, LookupOrAddName(doc, "My (Font)"));
    out += ' ';
    AppendPsName(doc, out, nm::DeviceRGB);
    out += ' ';
    AppendPsName(doc, out, 0);
    EXPECT_EQ(out, "/My$Font (My$\\(Font\\)) cvn /DeviceRGB /");
}

TEST(PsNames, LongStringsAreBrokenBelowTheLineLimit) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(i % 7 == 0 ? '(' : i % 5 == 0 ? '\x01' : 'a' + i % 26);
    std::string out = "prefix ";
    AppendPsString(out, bytes);
    size_t start = 0;
    std::string joined;
    while (start <= out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 255u);
        if (end == std::string::npos) {
            joined += line;
            break;
        }
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\\');  // every break continues the string
        joined += line.substr(0, line.size() - 1);
        start = end + 1;
    }
    // With the continuations removed the string is the plain escaped form.
    std::string plain = "prefix (";
    for (char ch : bytes) {
        if (ch == '(') plain += "\\(";
        else if (ch == '\x01') plain += "\\001";
        else plain += ch;
    }
    plain += ')';
    EXPECT_EQ(joined, plain);
}
