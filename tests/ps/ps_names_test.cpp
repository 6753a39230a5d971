// PDF names and strings stay single PostScript tokens whatever bytes they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pdf/NameTable.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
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

// Percent signs in a long string never start a line, where a reader of the
// output's structure would take the line for a comment.
TEST(PsNames, ContinuationLinesNeverStartWithAPercentSign) {
    const std::string percents(600, '%');
    for (size_t column = 0; column <= 250; ++column) {
        std::string out(column, 'x');
        AppendPsString(out, percents);
        out += ' ';
        AppendPsNameText(out, percents);
        for (size_t at = 0; at <= out.size();) {
            const size_t end = std::min(out.find('\n', at), out.size());
            const std::string line = out.substr(at, end - at);
            EXPECT_LE(line.size(), 255u) << "at " << column;
            ASSERT_FALSE(!line.empty() && line[0] == '%') << "at " << column;
            at = end + 1;
        }
        // Read back, the strings hold the same bytes.
        std::string joined = out;
        for (size_t at; (at = joined.find("\\\n")) != std::string::npos;) joined.erase(at, 2);
        for (size_t at; (at = joined.find("\\045")) != std::string::npos;) joined.replace(at, 4, "%");
        EXPECT_NE(joined.find("(" + percents + ")"), std::string::npos) << "at " << column;
    }
}

// A token written after lines of every length: a break before it is a plain
// newline, a break inside it one the interpreter drops, and the line the token
// ends on leaves room for a short operator.
TEST(PsNames, TokensFitTheLineWhereverTheyStart) {
    const std::string stringName = std::string(40, 'n') + "(p)" + std::string(300, 'q');
    const std::string longName(260, 'L');  // too long for one line as /name
    std::string binary;
    for (int i = 0; i < 400; ++i) binary += static_cast<char>(i % 3 == 0 ? '\\' : i % 3 == 1 ? '\x07' : 'a');
    struct Writer {
        const char* what;
        std::string plain;  // the token on one line
        std::string (*write)(std::string out, const std::string& text);
        std::string text;
        const char* inside;  // the break inside the token
    };
    const Writer writers[] = {
        {"short name", "/abc", [](std::string o, const std::string& t) { AppendPsNameText(o, t); return o; }, "abc", ""},
        {"string name", "", [](std::string o, const std::string& t) { AppendPsNameText(o, t); return o; }, stringName,
         "\\\n"},
        {"long name", "", [](std::string o, const std::string& t) { AppendPsNameText(o, t); return o; }, longName,
         "\\\n"},
        {"literal", "", [](std::string o, const std::string& t) { AppendPsString(o, t); return o; }, binary, "\\\n"},
        {"hex", "", [](std::string o, const std::string& t) {
             AppendPsHexString(o, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
             return o;
         }, binary, "\n"},
    };
    for (const Writer& w : writers) {
        // The token as it stands at the start of a line, with its breaks removed.
        std::string plain = w.write("", w.text);
        if (*w.inside != '\0') {
            for (size_t at; (at = plain.find(w.inside)) != std::string::npos;) plain.erase(at, std::strlen(w.inside));
        }
        if (!w.plain.empty()) {
            EXPECT_EQ(plain, w.plain);
        }
        for (size_t column = 0; column <= 300; ++column) {
            const std::string prefix = std::string(column, 'x');
            const std::string out = w.write(prefix, w.text);
            ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0);
            std::string token = out.substr(prefix.size());
            if (!token.empty() && token[0] == '\n') token.erase(0, 1);
            ASSERT_FALSE(token.empty());
            EXPECT_EQ(token[0], plain[0]) << w.what << " at " << column;  // no break before the delimiter
            std::vector<std::string> lines;
            for (size_t at = 0; at <= out.size();) {
                const size_t end = std::min(out.find('\n', at), out.size());
                lines.push_back(out.substr(at, end - at));
                at = end + 1;
            }
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i == 0 && column > 253) {
                    EXPECT_EQ(lines[0], prefix) << w.what << " at " << column;  // the token starts a new line
                } else {
                    EXPECT_LE(lines[i].size(), 255u) << w.what << " at " << column;
                }
            }
            EXPECT_LE(lines.back().size() + 24, 255u) << w.what << " at " << column;
            std::string rejoined = token;
            if (*w.inside != '\0') {
                for (size_t at; (at = rejoined.find(w.inside)) != std::string::npos;) {
                    rejoined.erase(at, std::strlen(w.inside));
                }
            }
            EXPECT_EQ(rejoined, plain) << w.what << " at " << column;
        }
    }
}

TEST(PsNames, HexStringsHoldTheirBytes) {
    std::string out;
    const uint8_t bytes[] = {0x00, 0x7E, 0x3E, 0xAB, 0xFF};
    AppendPsHexString(out, bytes);
    out += ' ';
    AppendPsHexString(out, {});
    EXPECT_EQ(out, "<007E3EABFF> <>");
}

namespace velpra {
namespace {

TEST(CommentSafe, EscapesAndStopsWithinItsLength) {
    const std::string text = "A\x01\xE9(b)";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(CommentSafe(bytes), "A\\001\\351(b)");
    // An escape is never cut in two.
    EXPECT_EQ(CommentSafe(bytes, 8), "A\\001");
    EXPECT_EQ(CommentSafe(bytes, 9), "A\\001\\351");
    const std::string high(300, '\xFF');
    const std::span<const uint8_t> highBytes(reinterpret_cast<const uint8_t*>(high.data()), high.size());
    EXPECT_EQ(CommentSafe(highBytes).size(), 1200u);
    EXPECT_EQ(CommentSafe(highBytes, 200).size(), 200u);
}

}  // namespace
}  // namespace velpra
