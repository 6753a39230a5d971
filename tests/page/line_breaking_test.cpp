// Breaking long output lines only where PostScript ignores the break.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "page/LineBreaking.h"

namespace velpra {
namespace {

// Both kinds of line end reset the count and are not counted themselves, so a CR LF pair merely
// resets it twice. The maximum is updated on each byte, which covers a last line without a line
// end; empty text gives 0.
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
    // The body comes without its outer parentheses. Nested ones are copied like other bytes, so
    // the caller must already have found where the string ends.
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        char ch = body[i];
        // A raw CR or CR LF inside a literal string reads as one LF, so the LF of a pair is
        // skipped here.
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
            // An octal escape takes at most three digits and ends early at the first byte that is
            // not one: \0017 gives the byte 1 and then a plain 7, while \0( gives the byte 0 and a
            // parenthesis.
            int value = e - '0';
            for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k) {
                value = value * 8 + (body[++i] - '0');
            }
            // Three digits can exceed a byte, and PostScript drops the high bits: \777 is 511 and
            // becomes 255.
            out += static_cast<char>(value & 0xFF);
        } else if (e == '\n') {
        } else if (e == '\r') {
            // A backslash before a line end stands for no byte at all, which is what lets a
            // literal string be broken without changing its value.
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                // Covers \\, \( and \), and also unknown escapes, where the backslash is dropped
                // and the byte after it kept.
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
    // The lengths sit at the edge: two lines of exactly 255 bytes, and a string of 1 + 253 + 1 =
    // 255 bytes with its parentheses.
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
    // Breaks here must replace blanks, not add bytes. Turning each LF back into a blank therefore
    // restores the text, except for its own final LF, which is put back afterwards.
    std::replace(rejoined.begin(), rejoined.end(), '\n', ' ');
    rejoined.back() = '\n';
    EXPECT_EQ(rejoined, text);
}

TEST(LineBreaking, LiteralStringsKeepTheirBytes) {
    // Escapes of every kind, nested parentheses and raw line ends, so that
    // breaks fall next to (never inside) them.
    std::string body;
    for (int i = 0; i < 120; ++i) body += "ab\\(c\\)\\123\\0(x)\\\\\\n7";
    // A raw CR LF, which reads as one LF, and a backslash before a line end, which reads as
    // nothing, were in the string before any breaking.
    body += "\r\nend\\\nmore";
    std::string text = "(" + body + ") Tj\n";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    ASSERT_EQ(broken.substr(0, 1), "(");
    const size_t close = broken.rfind(") Tj\n");
    ASSERT_EQ(close + 5, broken.size());
    // The decoded bytes are compared because the breaks add text to the body that must decode to
    // nothing.
    EXPECT_EQ(DecodeLiteral(broken.substr(1, close - 1)), DecodeLiteral(body));
}

TEST(LineBreaking, EveryPlaceInAnOctalRunStaysWhole) {
    // Shift a three-digit escape across the break point.
    for (size_t lead = 240; lead < 262; ++lead) {
        // After the opening parenthesis the backslash stands at column lead + 2, so it moves from
        // column 242 to 263. The 300 bytes behind it make the string too long for one line at
        // every lead.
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
    // Removing every LF also removes the final one, so one is added back. Equality then means that
    // breaks only inserted LFs: the blank before Tj has to survive too.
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
    // A break inside one of these strings would split its "(ab)" and lower the count below the 150
    // written.
    for (size_t at = broken.find("(ab)"); at != std::string::npos; at = broken.find("(ab)", at + 1)) ++whole;
    EXPECT_EQ(whole, 150u);
}

TEST(LineBreaking, DictionaryBracketsStayPaired) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "<</A<</B 1>>>>";
    std::string broken = text;
    ASSERT_TRUE(BreakLongLines(broken));
    EXPECT_LE(LongestLine(broken), kMaxOutputLineLength);
    // This text has no final LF, so none is added back.
    EXPECT_EQ(Without(broken, '\n'), text);
    EXPECT_EQ(broken.find("<\n<"), std::string::npos);
    // Stricter than keeping each pair whole: a break between two adjacent closing pairs, as in
    // ">>", LF, ">>", matches this pattern as well.
    EXPECT_EQ(broken.find(">\n>"), std::string::npos);
}

TEST(LineBreaking, PieceEndsFollowInsertedBytes) {
    const std::string body(700, 'z');
    std::string text = "(" + body + ") Tj\n";
    // The ends are offsets just past each piece: 1 after the parenthesis, 701 after the body. The
    // call rewrites them in place, so the second grows by the bytes inserted into the body while
    // the first stays at 1.
    std::vector<size_t> ends = {1, 1 + body.size()};
    ASSERT_TRUE(BreakLongLines(text, &ends));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(text.substr(0, ends[0]), "(");
    EXPECT_EQ(text.substr(ends[1]), ") Tj\n");
    EXPECT_EQ(DecodeLiteral(text.substr(ends[0], ends[1] - ends[0])), body);
}

TEST(LineBreaking, CommentsAreNeverBroken) {
    // At 301 bytes the comment is over the limit, yet it must stay whole: a line end closes a
    // comment, and the rest would be read as program text.
    std::string text = "%" + std::string(300, 'c') + "\n1 2 m\n";
    std::string broken = text;
    BreakLongLines(broken);
    EXPECT_EQ(broken, text);
}

// The tokens a PostScript scanner reads from text: strings by their bytes,
// other tokens by their text; comments and white space dropped.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\0'; };
    auto isDelimiter = [](char ch) { return std::string_view("()<>[]{}/%").find(ch) != std::string_view::npos; };
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (isSpace(ch)) {
            ++i;
        } else if (ch == '%') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
        } else if (ch == '(') {
            size_t depth = 1, j = i + 1;
            for (; j < text.size() && depth > 0; ++j) {
                if (text[j] == '\\') {
                    // Skips the escaped byte, so \( and \) do not change the depth.
                    ++j;
                } else if (text[j] == '(') {
                    ++depth;
                } else if (text[j] == ')') {
                    --depth;
                }
            }
            // The loop leaves j one past the closing parenthesis, hence the 2: for "(ab)" at 0, j
            // is 4 and the body is the 2 bytes from 1. The letter in front keeps tokens of
            // different kinds from comparing equal.
            tokens.push_back("S" + DecodeLiteral(text.substr(i + 1, j - i - 2)));
            i = j;
        } else if (text.compare(i, 2, "<<") == 0 || text.compare(i, 2, ">>") == 0) {
            tokens.push_back(text.substr(i, 2));
            i += 2;
        } else if (text.compare(i, 2, "<~") == 0) {
            const size_t end = text.find("~>", i + 2);
            tokens.push_back("A" + Without(Without(text.substr(i + 2, end - i - 2), '\n'), ' '));
            i = end + 2;
        } else if (ch == '<') {
            const size_t end = text.find('>', i);
            tokens.push_back("H" + Without(Without(text.substr(i + 1, end - i - 1), '\n'), ' '));
            i = end + 1;
        } else if (std::string_view("[]{}").find(ch) != std::string_view::npos) {
            tokens.push_back(std::string(1, ch));
            ++i;
        } else {
            // Starting one byte on keeps the slash of a name with it, so /A/B gives /A and /B, and
            // guarantees progress on every pass.
            size_t j = i + 1;
            while (j < text.size() && !isSpace(text[j]) && !isDelimiter(text[j])) ++j;
            tokens.push_back("T" + text.substr(i, j - i));
            i = j;
        }
    }
    return tokens;
}

// Text made of every kind of token, without blanks between many of them,
// broken at every length: the scanner reads the same tokens from it.
TEST(LineBreaking, TheScannerReadsTheSameTokens) {
    const std::vector<std::string> pieces = {
        "(abc)", "(a\\(b\\)c)", "(x(y)z)", "(\\101\\0017)", "(\\\\)", "<4142>", "<~!!~>", "<<", ">>", "/Name",
        "[", "]", "{", "}", "12", "-3.5", " ", "  ", "Tj", "/A/B", "(" + std::string(40, 'q') + ")",
        "<" + std::string(60, 'E') + ">", "(\\\\\\(\\))", "()"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t count = 40 + next() % 200;
        for (size_t k = 0; k < count; ++k) {
            const std::string& piece = pieces[next() % pieces.size()];
            // Regular tokens need white space or a delimiter between them.
            const bool regular = !piece.empty() && std::string_view("()<>[]{}/ ").find(piece[0]) == std::string_view::npos;
            // Without the blank, "12" after "Tj" would merge into one token, and the text would no
            // longer hold the pieces chosen.
            if (regular && !text.empty() && std::string_view(")>]} ").find(text.back()) == std::string_view::npos) {
                text += ' ';
            }
            text += piece;
        }
        text += "\n";
        // Limits run from 20 to 259. The low ones are shorter than the 42-byte literal and 62-byte
        // hex pieces, which forces breaks inside strings.
        const size_t maxLength = 20 + next() % 240;
        std::string broken = text;
        BreakLongLines(broken, nullptr, maxLength);
        ASSERT_EQ(Tokens(broken), Tokens(text)) << "max " << maxLength << "\n" << text << "\n---\n" << broken;
        EXPECT_LE(LongestLine(broken), maxLength) << "max " << maxLength << "\n" << broken;
    }
}

}  // namespace
}  // namespace velpra
