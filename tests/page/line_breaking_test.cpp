// Breaking long output lines only where PostScript ignores the break.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/LineBreaking.h"

namespace velpra {
namespace {

size_t LongestLine(const std::string& text) {
    size_t longest = 0, column = 0;
    for (char ch : text) {
        if (ch == '\n' || ch == '\r') {
            column = 0;
        } else {
            longest = std::max(longest, ++column);
        }
    }
    return longest;
}

// The bytes a PostScript literal string body stands for.
std::string DecodeLiteral(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        char ch = body[i];
        if (ch == '\r') {
            out += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
            continue;
        }
        if (ch != '\\' || i + 1 >= body.size()) {
            out += ch;
            continue;
        }
        char e = body[++i];
        if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k) {
                value = value * 8 + (body[++i] - '0');
            }
            out += static_cast<char>(value & 0xFF);
        } else if (e == '\n') {
        } else if (e == '\r') {
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                default: out += e; break;
            }
        }
    }
    return out;
}

std::string Without(std::string text, char drop) {
    text.erase(std::remove(text.begin(), text.end(), drop), text.end());
    return text;
}

TEST(LineBreaking, ShortLinesAreUntouched) {
    for (std::string text : {std::string("1 0 0 1 72 72 cm\n"), std::string(255, 'x') + "\n" + std::string(255, 'y'),
                             std::string("(") + std::string(253, 'a') + ")\n"}) {
        std::string copy = text;
        EXPECT_FALSE(BreakLongLines(copy));
        EXPECT_EQ(copy, text);
    }
}

TEST(LineBreaking, NumberListsBreakAtBlanks) {
    std::string text = "[";
    for (int i = 0; i < 200; ++i) text += std::to_string(1000 + i) + ".5 ";
    text += "] 0 d\n";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    std::string rejoined = broken;
    std::replace(rejoined.begin(), rejoined.end(), '\n', ' ');
    rejoined.back() = '\n';
    EXPECT_EQ(rejoined, text);
}

TEST(LineBreaking, LiteralStringsKeepTheirBytes) {
    // Escapes of every kind, nested parentheses and raw line ends, so that
    // breaks fall next to (never inside) them.
    std::string body;
    for (int i = 0; i < 120; ++i) body += "ab\\(c\\)\\123\\0(x)\\\\\\n7";
    body += "\r\nend\\\nmore";
    std::string text = "(" + body + ") Tj\n";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    ASSERT_EQ(broken.substr(0, 1), "(");
    const size_t close = broken.rfind(") Tj\n");
    ASSERT_EQ(close + 5, broken.size());
    EXPECT_EQ(DecodeLiteral(broken.substr(1, close - 1)), DecodeLiteral(body));
}

TEST(LineBreaking, EveryPlaceInAnOctalRunStaysWhole) {
    // Shift a three-digit escape across the break point.
    for (size_t lead = 240; lead < 262; ++lead) {
        std::string body = std::string(lead, 'a') + "\\101" + std::string(300, 'b');
        std::string broken = "(" + body + ")";
        BreakLongLines(broken);
        EXPECT_LE(LongestLine(broken), kMaxOutputLineLength) << lead;
        EXPECT_EQ(DecodeLiteral(broken.substr(1, broken.size() - 2)), DecodeLiteral(body)) << lead;
    }
}

TEST(LineBreaking, HexAndAscii85TextBreakInside) {
    std::string hex = "<" + std::string(900, 'A') + "> Tj\n";
    std::string broken = hex;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    EXPECT_EQ(Without(broken, '\n') + "\n", hex);

    std::string a85 = "<~" + std::string(600, '!') + "~>\n";
    broken = a85;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    EXPECT_EQ(broken.substr(0, 2), "<~");
    EXPECT_NE(broken.find("~>"), std::string::npos);
    EXPECT_EQ(Without(broken, '\n') + "\n", a85);
}

TEST(LineBreaking, StringsWithoutBlanksBetweenThemBreakAtDelimiters) {
    std::string text = "[";
    for (int i = 0; i < 150; ++i) text += "(ab)<4142>";
    text += "] TJ\n";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    EXPECT_EQ(Without(broken, '\n') + "\n", text);
    // Literal strings are never broken when a break between tokens will do.
    size_t whole = 0;
    for (size_t at = broken.find("(ab)"); at != std::string::npos; at = broken.find("(ab)", at + 1)) ++whole;
    EXPECT_EQ(whole, 150u);
}

TEST(LineBreaking, DictionaryBracketsStayPaired) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "<</A<</B 1>>>>";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    EXPECT_EQ(Without(broken, '\n'), text);
    EXPECT_EQ(broken.find("<\n<"), std::string::npos);
    EXPECT_EQ(broken.find(">\n>"), std::string::npos);
}

TEST(LineBreaking, PieceEndsFollowInsertedBytes) {
    const std::string body(700, 'z');
    std::string text = "(" + body + ") Tj\n";
    std::vector<size_t> ends = {1, 1 + body.size()};
    ASSERT_TRUE(BreakLongLines(text, &ends));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(text.substr(0, ends[0]), "(");
    EXPECT_EQ(text.substr(ends[1]), ") Tj\n");
    EXPECT_EQ(DecodeLiteral(text.substr(ends[0], ends[1] - ends[0])), body);
}

TEST(LineBreaking, CommentsAreNeverBroken) {
    std::string text = "%" + std::string(300, 'c') + "\n1 2 m\n";
    std::string broken = text;
    BreakLongLines(broken);
    EXPECT_EQ(broken, text);
}

}  // namespace
}  // namespace velpra
