// Reading the mappings of a CMap program and writing them as a resource.
#include "fonts/CMapProgram.h"

#include <algorithm>

#include "pdf/StringDecoding.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Entries per begin...end block: the limit CMap consumers are built for.
constexpr size_t kMaxBlockEntries = 100;
// Longest Registry or Ordering kept.
constexpr size_t kMaxSystemInfoText = 63;

// End marks the end of the text and comes back on each further call, so the reading loops stop on
// it. Other covers brackets, braces, dictionary marks and stray closing delimiters.
enum class TokenKind { End, Name, String, Hex, Number, Keyword, Other };

// Which of text and bytes is filled depends on kind; a token left at its defaults is End.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;            // name (without slash), keyword, number text
    std::vector<uint8_t> bytes;  // string or hexadecimal string
    // Set only for a whole number that was converted. Callers test it before using number, which
    // stays 0 for reals, radix numbers and overlong digit runs.
    bool integral = false;
    int64_t number = 0;
};

bool IsSpace(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

class Tokenizer {
public:
    // The tokenizer keeps a view, not a copy, so the bytes must outlive it.
    explicit Tokenizer(std::span<const uint8_t> text) : text_(text) {}

    // Each call that finds more than white space and comments consumes at least one byte, so loops
    // that read until End finish on any input. The test for "<<" has to come before the one for
    // "<", or a dictionary opening would be read as a hexadecimal string.
    Token Next() {
        Token token;
        SkipSpace();
        if (pos_ >= text_.size()) return token;
        uint8_t c = text_[pos_];
        if (c == '(') {
            ReadString(token);
        } else if (c == '<' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
            pos_ += 2;
            token.kind = TokenKind::Other;
        } else if (c == '<') {
            ReadHex(token);
        } else if (c == '/') {
            ++pos_;
            token.kind = TokenKind::Name;
            // The name is taken byte for byte up to the next space or delimiter; a slash followed
            // directly by one of these gives an empty name.
            token.text = Regular();
        } else if (IsDelimiter(c)) {
            ++pos_;
            token.text.assign(1, static_cast<char>(c));
            // ">>" is taken as one token, though its text holds a single ">".
            if (c == '>' && pos_ < text_.size() && text_[pos_] == '>') ++pos_;
            token.kind = TokenKind::Other;
        } else {
            token.text = Regular();
            Classify(token);
        }
        return token;
    }

private:
    // A comment is skipped up to its line end, which the next round takes as white space. Words
    // inside comments therefore never reach the readers as keywords.
    void SkipSpace() {
        while (pos_ < text_.size()) {
            uint8_t c = text_[pos_];
            if (IsSpace(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }
    std::string Regular() {
        size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsDelimiter(text_[pos_])) ++pos_;
        return std::string(reinterpret_cast<const char*>(text_.data() + start), pos_ - start);
    }
    // Takes the raw text between balanced parentheses and unescapes it afterwards: (a\)b(c)) has
    // the body a\)b(c). A string that is never closed runs to the end of the text.
    void ReadString(Token& token) {
        size_t start = ++pos_;
        int depth = 1;
        while (pos_ < text_.size()) {
            uint8_t c = text_[pos_];
            if (c == '\\') {
                // The escaped byte is stepped over together with the backslash, so that "\(" and
                // "\)" do not change the depth. When the backslash is the last byte, this moves
                // pos_ one past the end.
                pos_ += 2;
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) break;
            ++pos_;
        }
        // Brings back a pos_ that a final backslash carried past the end; without this the subspan
        // below would reach outside the text.
        size_t end = std::min(pos_, text_.size());
        token.kind = TokenKind::String;
        token.bytes = Unescape(text_.subspan(start, end - start));
        if (pos_ < text_.size()) ++pos_;
    }
    // Without a closing ">" everything up to the end of the text is taken as digits.
    void ReadHex(Token& token) {
        size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '>') ++pos_;
        size_t end = pos_;
        if (pos_ < text_.size()) ++pos_;
        token.kind = TokenKind::Hex;
        token.bytes = DecodeHexText(text_.subspan(start, end - start));
    }
    // Sorts a regular run of bytes by how it starts: "-12" is an integral number, "1.5", ".5" and
    // "16#FF" are numbers without a value, "def" and a lone "+" are keywords. For the lone sign,
    // t[sign] reads the string's terminating zero, which is allowed.
    static void Classify(Token& token) {
        const std::string& t = token.text;
        size_t sign = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
        size_t digits = 0;
        while (sign + digits < t.size() && t[sign + digits] >= '0' && t[sign + digits] <= '9') ++digits;
        // At most ten digits are converted, so std::stoll cannot overflow or throw; a longer run
        // becomes a number that is not integral.
        if (digits > 0 && sign + digits == t.size() && digits <= 10) {
            token.kind = TokenKind::Number;
            token.integral = true;
            token.number = std::stoll(t);
        } else if (!t.empty() && (digits > 0 || t[sign] == '.')) {
            token.kind = TokenKind::Number;
        } else {
            token.kind = TokenKind::Keyword;
        }
    }

    std::span<const uint8_t> text_;
    size_t pos_ = 0;
};

// Joins one to four bytes, high byte first: <8140> gives length 2 and value 33088. The length is
// kept because <20> and <0020> are different codes with the same value. On failure *code is left
// as it was.
bool CodeOf(const Token& token, CMapCode* code) {
    if (token.kind != TokenKind::Hex || token.bytes.empty() || token.bytes.size() > 4) return false;
    code->length = static_cast<uint8_t>(token.bytes.size());
    code->value = 0;
    for (uint8_t b : token.bytes) code->value = (code->value << 8) | b;
    return true;
}

// A number outside 0 to 65535 is refused rather than clamped, so the entry is dropped instead of
// pointing at another glyph.
bool CidOf(const Token& token, uint32_t* cid) {
    if (token.kind != TokenKind::Number || !token.integral || token.number < 0 || token.number > 65535) return false;
    *cid = static_cast<uint32_t>(token.number);
    return true;
}

// Cuts by bytes and does no escaping; that is left to the writing side.
std::string SystemInfoText(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (text.size() > kMaxSystemInfoText) text.resize(kMaxSystemInfoText);
    return text;
}

// Reads the entries of one begin...end section; each entry is the code
// tokens and, unless codeSpace, a CID.
void ReadSection(Tokenizer& tokens, std::string_view endWord, int codesPerEntry, bool codeSpace,
                 std::vector<CMapRange>& out) {
    // Tokens gather here until one entry is complete. Those of an unfinished entry are dropped
    // when the end word comes, or when the text ends without it.
    std::vector<Token> pending;
    // Tokens per entry: 3 for cidrange (low, high, CID), 2 for cidchar (code, CID) and 2 for
    // codespacerange (low, high).
    const size_t perEntry = static_cast<size_t>(codesPerEntry) + (codeSpace ? 0 : 1);
    for (Token token = tokens.Next(); token.kind != TokenKind::End; token = tokens.Next()) {
        if (token.kind == TokenKind::Keyword && token.text == endWord) return;
        pending.push_back(std::move(token));
        if (pending.size() < perEntry) continue;
        CMapRange range;
        bool ok = CodeOf(pending[0], &range.low);
        // Makes a char entry a range of one code; for the range forms the next step replaces high.
        range.high = range.low;
        if (ok && codesPerEntry == 2) ok = CodeOf(pending[1], &range.high) && range.high.length == range.low.length;
        if (ok && !codeSpace) ok = CidOf(pending[perEntry - 1], &range.cid);
        // An entry fails as a whole, be it for a bad token, codes of unequal length or a low code
        // above the high one. Its tokens are still used up, so the next entry starts at its own
        // first token.
        if (ok && range.low.value <= range.high.value) out.push_back(range);
        pending.clear();
    }
}

// The first Unicode value of a bf destination: UTF-16BE, a surrogate pair
// joined; 0 for anything else.
uint32_t UnicodeOf(const Token& token) {
    if (token.kind != TokenKind::Hex || token.bytes.empty()) return 0;
    const std::vector<uint8_t>& b = token.bytes;
    // A single byte is taken as the value itself, since it cannot form a UTF-16 unit.
    if (b.size() == 1) return b[0];
    uint32_t first = (uint32_t{b[0]} << 8) | b[1];
    if (first >= 0xD800 && first < 0xDC00 && b.size() >= 4) {
        uint32_t second = (uint32_t{b[2]} << 8) | b[3];
        // For <D83DDE00> this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (second >= 0xDC00 && second < 0xE000) return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    // A destination of several characters is reduced to its first: <00660069> gives 0x66.
    return first;
}

// bfchar (codesPerEntry 1) or bfrange (2) entries; a bfrange destination
// may be an array of one destination per code.
void ReadUnicodeSection(Tokenizer& tokens, std::string_view endWord, int codesPerEntry, std::vector<CMapRange>& out) {
    std::vector<Token> pending;
    for (Token token = tokens.Next(); token.kind != TokenKind::End; token = tokens.Next()) {
        if (token.kind == TokenKind::Keyword && token.text == endWord) return;
        // An array counts as a destination only once both codes are waiting, and it is handled
        // here before "[" could be queued as an ordinary token.
        if (token.kind == TokenKind::Other && token.text == "[" && codesPerEntry == 2 && pending.size() == 2) {
            CMapRange range;
            bool ok = CodeOf(pending[0], &range.low) && CodeOf(pending[1], &range.high) &&
                      range.low.length == range.high.length && range.low.value <= range.high.value;
            // The array is spread over ranges of one code each: <0041> <0043> [<0061> <0062>
            // <0063>] maps 0x41 to 0x61, 0x42 to 0x62 and 0x43 to 0x63.
            uint32_t code = range.low.value;
            for (token = tokens.Next(); token.kind != TokenKind::End; token = tokens.Next()) {
                if (token.kind == TokenKind::Other && token.text == "]") break;
                // Surplus elements, and all elements of a bad range, are still read up to "]", so
                // that the following entry is not misread.
                if (!ok || code > range.high.value) continue;
                CMapRange single;
                // The code advances before the destination is judged, so an unusable element
                // leaves a gap and does not shift the ones after it.
                single.low = single.high = CMapCode{code++, range.low.length};
                single.cid = UnicodeOf(token);
                if (single.cid != 0) out.push_back(single);
            }
            pending.clear();
            continue;
        }
        pending.push_back(std::move(token));
        // The codes plus one destination: 2 tokens for bfchar, 3 for bfrange.
        if (pending.size() < static_cast<size_t>(codesPerEntry) + 1) continue;
        CMapRange range;
        bool ok = CodeOf(pending[0], &range.low);
        range.high = range.low;
        if (ok && codesPerEntry == 2) ok = CodeOf(pending[1], &range.high) && range.high.length == range.low.length;
        range.cid = UnicodeOf(pending.back());
        // Zero stands for no usable destination, so such an entry is left out.
        if (ok && range.cid != 0 && range.low.value <= range.high.value) out.push_back(range);
        pending.clear();
    }
}

// Writes exactly length bytes, high byte first, so leading zeros survive: value 0x41 with length 2
// becomes <0041>. The shift is signed so that the loop can end below zero.
void AppendCode(std::string& out, const CMapCode& code) {
    static const char kHex[] = "0123456789abcdef";
    out += '<';
    for (int shift = (code.length - 1) * 8; shift >= 0; shift -= 8) {
        uint8_t b = static_cast<uint8_t>(code.value >> shift);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    out += '>';
}

// Splits the entries into blocks, each headed by its own count: 250 ranges give blocks of 100, 100
// and 50. An empty list writes nothing, not even an empty block. single leaves out the high code,
// codeSpace the CID.
void AppendRanges(std::string& out, const std::vector<CMapRange>& ranges, std::string_view word, bool codeSpace,
                  bool single) {
    for (size_t start = 0; start < ranges.size(); start += kMaxBlockEntries) {
        size_t count = std::min(kMaxBlockEntries, ranges.size() - start);
        AppendInt(out, static_cast<int64_t>(count));
        out += " begin";
        out += word;
        out += '\n';
        for (size_t i = start; i < start + count; ++i) {
            AppendCode(out, ranges[i].low);
            if (!single) {
                out += ' ';
                AppendCode(out, ranges[i].high);
            }
            if (!codeSpace) {
                out += ' ';
                AppendInt(out, ranges[i].cid);
            }
            out += '\n';
        }
        out += "end";
        out += word;
        out += '\n';
    }
}

}  // namespace

// One pass over the tokens, without running anything. A begin word hands the tokenizer to a
// section reader, which returns after the end word; outside sections, one token of look-back is
// enough to pair keys with values. Repeated sections add to the same list, while a repeated key
// replaces the earlier value.
CMapProgram ReadCMapProgram(std::span<const uint8_t> text) {
    CMapProgram program;
    Tokenizer tokens(text);
    Token previous;
    for (Token token = tokens.Next(); token.kind != TokenKind::End; token = tokens.Next()) {
        if (token.kind == TokenKind::Keyword) {
            const std::string& word = token.text;
            if (word == "begincodespacerange") {
                ReadSection(tokens, "endcodespacerange", 2, true, program.codeSpaces);
            } else if (word == "begincidrange") {
                ReadSection(tokens, "endcidrange", 2, false, program.cidRanges);
            } else if (word == "begincidchar") {
                ReadSection(tokens, "endcidchar", 1, false, program.cidRanges);
            } else if (word == "beginnotdefrange") {
                ReadSection(tokens, "endnotdefrange", 2, false, program.notdefRanges);
            } else if (word == "beginnotdefchar") {
                ReadSection(tokens, "endnotdefchar", 1, false, program.notdefRanges);
            } else if (word == "beginbfchar") {
                ReadUnicodeSection(tokens, "endbfchar", 1, program.unicodeRanges);
            } else if (word == "beginbfrange") {
                ReadUnicodeSection(tokens, "endbfrange", 2, program.unicodeRanges);
            } else if (word == "usecmap" && previous.kind == TokenKind::Name) {
                program.usedCMap = previous.text;
            }
        } else if (previous.kind == TokenKind::Name) {
            // A key followed by its value, in a dictionary or before def.
            const std::string& key = previous.text;
            if (key == "WMode" && token.kind == TokenKind::Number && token.integral) {
                // Any integer other than 1 counts as horizontal; only a program without the key
                // keeps -1.
                program.wMode = token.number == 1 ? 1 : 0;
            } else if (key == "CMapName" && token.kind == TokenKind::Name) {
                program.cmapName = token.text;
            } else if (key == "Registry" && token.kind == TokenKind::String) {
                program.registry = SystemInfoText(token.bytes);
            } else if (key == "Ordering" && token.kind == TokenKind::String) {
                program.ordering = SystemInfoText(token.bytes);
            } else if (key == "Supplement" && token.kind == TokenKind::Number && token.integral) {
                // Out-of-range values are clamped here, not refused: -3 becomes 0 and 70000
                // becomes 65535.
                program.supplement = static_cast<int32_t>(std::clamp<int64_t>(token.number, 0, 65535));
            }
        }
        // After a section this is still its begin word, so no name from inside the section can
        // pair with the token that follows.
        previous = std::move(token);
    }
    return program;
}

void AppendCidSystemInfo(std::string& out, std::string_view registry, std::string_view ordering,
                         int32_t supplement) {
    // The dictionary is sized for exactly the three keys written below.
    out += "/CIDSystemInfo 3 dict dup begin\n/Registry ";
    AppendPsString(out, registry);
    out += " def\n/Ordering ";
    AppendPsString(out, ordering);
    out += " def\n/Supplement ";
    AppendInt(out, supplement);
    out += " def\nend def\n";
}

// Builds the whole resource from the parsed values. The name, base CMap and writing mode come from
// the caller, not from the program's cmapName, usedCMap and wMode, and unicodeRanges are not
// written.
void AppendCMapResource(std::string& out, const CMapProgram& program, std::string_view name,
                        std::string_view usedCMap, int32_t wMode) {
    out += "%%BeginResource: CMap (";
    out += CommentSafe(name);
    out += ")\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
    // An empty registry or ordering is replaced separately, so one that the program does give is
    // kept.
    AppendCidSystemInfo(out, program.registry.empty() ? "Adobe" : program.registry,
                        program.ordering.empty() ? "Identity" : program.ordering, program.supplement);
    out += "/CMapName ";
    AppendPsNameText(out, name);
    out += " def\n/CMapType 1 def\n/WMode ";
    AppendInt(out, wMode == 1 ? 1 : 0);
    out += " def\n";
    if (!usedCMap.empty()) {
        // A predefined CMap the interpreter lacks leaves the own mappings.
        out += "mark {";
        // The mark lets both outcomes leave the stack as it was: after an error cleartomark
        // removes whatever lies above the mark and the mark itself, after success pop removes the
        // mark alone.
        out += usedCMap;
        out += " usecmap} stopped {cleartomark} {pop} ifelse\n";
    }
    AppendRanges(out, program.codeSpaces, "codespacerange", true, false);
    // Entries of one code go to the shorter cidchar form and the rest to cidrange. Notdef entries
    // are not split; one code is written there as a range with equal ends.
    std::vector<CMapRange> chars, ranges;
    for (const CMapRange& range : program.cidRanges) {
        (range.low.value == range.high.value ? chars : ranges).push_back(range);
    }
    AppendRanges(out, chars, "cidchar", false, true);
    AppendRanges(out, ranges, "cidrange", false, false);
    AppendRanges(out, program.notdefRanges, "notdefrange", false, false);
    // CMapName is looked up in the current dictionary, so its definition above must come before
    // this line. The two end operators close the 12-entry dictionary and then the CIDInit
    // procedure set.
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n";
}

}  // namespace velpra
