/*
 * Checks the tokenizer both one Scan call at a time and over whole texts. ScanOnce wraps a single
 * call in a Step; ScanAll repeats it on what is left of the text, moving on by each step's
 * consumed count, and Describe turns the steps into short strings that Tokens returns for table
 * comparison. Names and strings are read back through the Document that the scan was given, so
 * scanning and describing must share one document. Tests of flags, counts and length limits look
 * at single steps directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/Tokenizer.h"
#include "pdf/Limits.h"
#include "pdf/NameTable.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

using test::TestDocument;

// Result of one Scan call. consumed counts from the start of the text handed in and takes in
// skipped white space: "  /Name /Next" gives 7, two blanks and five bytes of name.
struct Step {
    uint32_t flags = 0;
    PdfObject token;
    uint32_t consumed = 0;
};

// The text may be a temporary, as in ScanAll, and gone before the token is looked at; that is why
// TextOf takes a token's bytes from the document and not from the text.
Step ScanOnce(Document& doc, const std::string& text) {
    Step step;
    step.flags = Scan(doc, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()), &step.token, &step.consumed);
    return step;
}

// Every token of text until the end or the first error; an error is kept as
// a step of its own.
std::vector<Step> ScanAll(Document& doc, const std::string& text) {
    std::vector<Step> steps;
    uint32_t at = 0;
    // Ends only at kScanEnd or kScanError, so a call that returns neither has to consume at least
    // one byte or this would loop for ever.
    for (;;) {
        Step step = ScanOnce(doc, text.substr(at));
        at += step.consumed;
        // A call can also return no token: a comment followed by more text sets neither flag and
        // only moves the position.
        if ((step.flags & (kScanToken | kScanError)) != 0) {
            steps.push_back(step);
        }
        // Tested after the push because one call can report a token and the end together, as "Q"
        // does; leaving earlier would lose the last token.
        if ((step.flags & (kScanEnd | kScanError)) != 0) {
            return steps;
        }
    }
}

std::string TextOf(const Document& doc, PdfObject object) {
    // A name's payload is an id into the document's name table. Anything else is read as a string,
    // so callers pass only names and strings.
    if (IsDirect(object, kName)) {
        return std::string(doc.Names().TextOf(static_cast<NameId>(PayloadOf(object))));
    }
    auto bytes = StringData(doc, object);
    return std::string(bytes.begin(), bytes.end());
}

// Short form of a token for table comparisons: "i:3", "r:0.5", "k:cm",
// "n:Name", "s:text", "h:text", "mark", "null", "error".
std::string Describe(const Document& doc, const Step& step) {
    if ((step.flags & kScanError) != 0) {
        return "error";
    }
    PdfObject t = step.token;
    switch (TypeOf(t)) {
        case kInteger:
            return "i:" + std::to_string(PayloadOf(t));
        case kReal: {
            char buffer[32];
            // %g prints up to six significant digits and drops trailing zeros, so 0.5 gives
            // "r:0.5"; 32766.5 just fits.
            std::snprintf(buffer, sizeof(buffer), "r:%g", static_cast<double>(RealOf(t)));
            return buffer;
        }
        case kKeyword: {
            std::string word;
            // A keyword is packed with its last character in the low byte. For "cm" the code is
            // 0x636D: 'm' comes off first and 'c' is then inserted before it. The code is
            // unsigned, so shifting brings in zeros and the loop ends after at most four
            // characters.
            uint32_t code = t.payload;
            while (code != 0) {
                word.insert(word.begin(), static_cast<char>(code & 0xFF));
                code >>= 8;
            }
            return "k:" + word;
        }
        case kName:
            return "n:" + TextOf(doc, t);
        case kString:
            // The text is the source form: escapes keep their backslash and hex digits are not
            // decoded, so the prefix is what tells the two kinds apart.
            return (StringKind(doc, t) == kHexString ? "h:" : "s:") + TextOf(doc, t);
        case kMark:
            return "mark";
        default:
            return "null";
    }
}

std::vector<std::string> Tokens(Document& doc, const std::string& text) {
    std::vector<std::string> out;
    for (const Step& step : ScanAll(doc, text)) {
        out.push_back(Describe(doc, step));
    }
    return out;
}

using List = std::vector<std::string>;

// Shows where tokens end and which malformed input is tolerated. An unclosed hex string is taken
// as it stands at the end of the text, while an unclosed literal string is an error. "<<" and "["
// both give a mark, but their closing partners come back as keywords.
TEST(TokenizerTest, TokenTable) {
    TestDocument doc;
    struct Case {
        std::string text;
        List tokens;
    };
    // In names #42 becomes 'B', so "/A#42C" reads as ABC; byte 1 turns into '$' whether escaped or
    // raw, and an incomplete or non-hex escape stays as written. In "1.2.3" the second point
    // starts a new number, giving 1.2 and 0.3. The white space case states its length because it
    // holds a zero byte; the 9 bytes include the literal's closing zero.
    const std::vector<Case> cases = {
        {"1 0 0 1 0 0 cm", {"i:1", "i:0", "i:0", "i:1", "i:0", "i:0", "k:cm"}},
        {"0.5 0 0 .5 10.25 -3 cm", {"r:0.5", "i:0", "i:0", "r:0.5", "r:10.25", "i:-3", "k:cm"}},
        {"/A#42C /A#01 /A#20B /A#4 /A#G1 /", {"n:ABC", "n:A$", "n:A B", "n:A#4", "n:A#G1", "n:"}},
        {"/a\x01z/b", {"n:a$z", "n:b"}},
        {"(a(b)c\\)d)", {"s:a(b)c\\)d"}},
        {"() (\\()", {"s:", "s:\\("}},
        {"<48656C6C6F> <> <41 42", {"h:48656C6C6F", "h:", "h:41 42"}},
        {"<< /K [1] >>", {"mark", "n:K", "mark", "i:1", "k:]", "k:>>"}},
        {"% x\n1 %tail", {"i:1"}},
        {std::string("\b\0\t\f\r\n 7", 9), {"i:7"}},
        {"BT/F1 12 Tf", {"k:BT", "n:F1", "i:12", "k:Tf"}},
        {"12abc 1.2.3", {"i:12", "k:abc", "r:1.2", "r:0.3"}},
        {"{ 1 } x", {"k:{", "i:1", "k:}", "k:x"}},
        {"1 ) 2", {"i:1", "error"}},
        {"(unterminated", {"error"}},
        {"(ends with backslash\\", {"error"}},
        {"> >", {"error"}},
        {"1 >", {"i:1", "error"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(doc, c.text), c.tokens) << c.text;
    }
}

// A number with a point is a real only if its fraction is not zero and its whole part is below
// 32767 in size: 32766.5 stays real, 32767.5 is cut to the integer 32767. Integers out of the
// 32-bit range stop at its ends, and a lone sign or point counts as 0.
TEST(TokenizerTest, NumberTyping) {
    TestDocument doc;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.5", "r:1.5"},
        {"1.0", "i:1"},
        {"1.", "i:1"},
        {"-0.25", "r:-0.25"},
        {"-0.0", "i:0"},
        {"+.5", "r:0.5"},
        {"32766.5", "r:32766.5"},
        {"32767.5", "i:32767"},
        {"-32767.5", "i:-32767"},
        {"-", "i:0"},
        {".", "i:0"},
        {"007", "i:7"},
        {"2147483647", "i:2147483647"},
        {"99999999999", "i:2147483647"},
        {"-2147483648", "i:-2147483648"},
        {"-2147483649", "i:-2147483648"},
        {std::string(400, '9'), "i:2147483647"},
        {"-" + std::string(400, '9') + ".5", "i:-2147483648"},
        // Digits too far down add nothing to the fraction: an integer.
        {"0." + std::string(400, '0') + "1", "i:0"},
        {"0." + std::string(45, '0') + "1", "r:0"},
    };
    for (const auto& [text, expected] : cases) {
        List tokens = Tokens(doc, text);
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(tokens[0], expected) << text;
    }
    // A real that underflows to zero as a float is still a real.
    Step tiny = ScanOnce(doc, "0." + std::string(45, '0') + "1");
    EXPECT_EQ(TypeOf(tiny.token), kReal);
    // Exponents are not part of a number: the 'e' ends it and begins a keyword.
    EXPECT_EQ(Tokens(doc, "1e40"), (List{"i:1", "k:e40"}));
}

TEST(TokenizerTest, FlagsAndConsumedCounts) {
    TestDocument doc;
    struct Case {
        std::string text;
        uint32_t flags;
        uint32_t consumed;
    };
    // kScanEnd joins a token only when the token reaches the last byte; in "Q " the blank is still
    // unread, so the end is not yet known. The comment in "% c\r\n1" stops after the carriage
    // return, 4 bytes, and leaves the line feed to the next call. A failing string consumes only
    // up to its opening parenthesis, so a caller can go on behind it.
    const std::vector<Case> cases = {
        {"", kScanEnd, 0},
        {" \n\t", kScanEnd, 3},
        {"Q", kScanToken | kScanEnd, 1},
        {"Q ", kScanToken, 1},
        {"  /Name /Next", kScanToken, 7},  // the terminator is left unread
        {"42]", kScanToken, 2},
        {"(a)b", kScanToken, 3},
        {"<41>", kScanToken | kScanEnd, 4},
        {"<41", kScanToken | kScanEnd, 3},
        {"<<", kScanToken | kScanEnd, 2},
        {"% c\r\n1", 0, 4},
        {"% c", kScanEnd, 3},
        {"  )abc", kScanError, 3},  // white space and the failing byte
        {" (abc", kScanError, 2},
        {">", kScanError, 1},
        {"{", kScanToken | kScanEnd, 1},
    };
    for (const Case& c : cases) {
        Step step = ScanOnce(doc, c.text);
        EXPECT_EQ(step.flags, c.flags) << c.text;
        EXPECT_EQ(step.consumed, c.consumed) << c.text;
    }
    // Keyword codes are the characters as a big-endian number: ">>" is 0x3E3E, or 15934. Only the
    // first four characters count, so "false" has the code of "fals".
    EXPECT_EQ(PayloadOf(ScanOnce(doc, ">>").token), 15934);
    EXPECT_EQ(PayloadOf(ScanOnce(doc, "]").token), 93);
    EXPECT_EQ(PayloadOf(ScanOnce(doc, "false").token), OperatorCode("fals"));
    EXPECT_EQ(PayloadOf(ScanOnce(doc, "BDC").token), 0x424443);
}

TEST(TokenizerTest, NameAndKeywordLengthLimits) {
    TestDocument doc;
    const std::string name126 = "/" + std::string(kMaxNameLength, 'n');
    const std::string name127 = "/" + std::string(kMaxNameLength + 1, 'n');
    const std::string name128 = "/" + std::string(kMaxNameLength + 2, 'n');
    // One byte over the limit is an error when another byte follows, yet accepted when the text
    // ends right there; two over fails even at the end.
    EXPECT_EQ(ScanOnce(doc, name126 + " ").flags, kScanToken);
    EXPECT_EQ(ScanOnce(doc, name127 + " ").flags, kScanError);
    EXPECT_EQ(ScanOnce(doc, name127).flags, kScanToken | kScanEnd);
    EXPECT_EQ(ScanOnce(doc, name128).flags, kScanError);
    // Stored bytes count, not source bytes: #41 is one byte.
    std::string escaped = "/";
    for (uint32_t i = 0; i < kMaxNameLength; ++i) {
        escaped += "#41";
    }
    Step step = ScanOnce(doc, escaped + " ");
    EXPECT_EQ(step.flags, kScanToken);
    EXPECT_EQ(TextOf(doc, step.token), std::string(kMaxNameLength, 'A'));

    const std::string word127(kMaxKeywordLength, 'k');
    EXPECT_EQ(ScanOnce(doc, word127 + " ").flags, kScanToken);
    EXPECT_EQ(ScanOnce(doc, word127).flags, kScanToken | kScanEnd);
    // Keywords have no such allowance at the end of the text. The error consumes just the first
    // byte, not the whole word.
    EXPECT_EQ(ScanOnce(doc, word127 + "k").flags, kScanError);
    EXPECT_EQ(ScanOnce(doc, word127 + "k").consumed, 1u);
}

TEST(TokenizerTest, StringsBeyondTheBlockLimitGiveNull) {
    TestDocument doc;
    const std::string fits = "(" + std::string(kMaxStringLength, 'a') + ")";
    EXPECT_EQ(StringData(doc, ScanOnce(doc, fits).token).size(), kMaxStringLength);
    // One digit too many: the string becomes a null token and not an error. All of it is still
    // consumed, the limit plus one digits and two brackets, so the next call starts at " 1".
    const std::string over = "<" + std::string(kMaxStringLength + 1, '0') + "> 1";
    Step step = ScanOnce(doc, over);
    EXPECT_EQ(step.flags, kScanToken);
    EXPECT_EQ(TypeOf(step.token), kNull);
    EXPECT_EQ(step.consumed, kMaxStringLength + 3);
}

TEST(TokenizerTest, NeverStallsOnArbitraryBytes) {
    TestDocument doc;
    // A fixed seed makes each run try the same bytes. The multiplication wraps at 32 bits, and
    // bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // Sizes run from 1 to 300, as the product is taken modulo 300 before it matters: round 43
        // gives 301 % 300 + 1 = 2.
        const uint32_t size = 1 + round * 7 % 300;
        for (uint32_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>((seed >> 16) & 0xFF);
        }
        // Keep going after errors too, so every position is tried.
        uint32_t at = 0;
        uint32_t calls = 0;
        while (at < text.size()) {
            Step step = ScanOnce(doc, text.substr(at));
            // Consuming nothing is allowed only together with kScanEnd, which is also why the loop
            // must break on that flag.
            if ((step.flags & kScanEnd) == 0) {
                ASSERT_GE(step.consumed, 1u);
            }
            // Moving past the text would make the next substr throw.
            ASSERT_LE(step.consumed, text.size() - at);
            at += step.consumed;
            if ((step.flags & kScanEnd) != 0) {
                break;
            }
            ASSERT_LT(++calls, 10000u);
        }
    }
}

}  // namespace
}  // namespace velpra
