// The clear text of Type 1 font programs: a tokenizer of the PostScript
// syntax, the font dictionary's entries picked from its tokens, and the
// procedure that builds that dictionary again.
#include "fonts/Type1ClearText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// A real clear text has a few thousand tokens; more than this is not a font.
constexpr size_t kMaxTokens = size_t{1} << 18;
// Strings beyond this (FontInfo notices) are cut.
constexpr size_t kMaxStringBytes = 1024;
// Bounds new FontInfo keys only: SetEntry still replaces the value of a key it already holds once
// the list is full.
constexpr size_t kMaxFontInfoEntries = 32;
constexpr size_t kMaxKeyLength = 64;
constexpr size_t kMaxFontName = 126;
constexpr size_t kMaxGlyphName = 127;
// Applies where a number's text is copied into the output; the token itself can be longer.
constexpr size_t kMaxNumberText = 32;
// Bytes of a hexadecimal string per output line.
constexpr size_t kHexBytesPerLine = 32;

enum class TokenKind {
    kNumber,
    kName,         // executable (or immediately evaluated) name
    kLiteralName,  // /name
    kString,       // (...) or <...>, decoded
    kOpenArray,
    kCloseArray,
    kOpenProc,
    kCloseProc,
    kOpenDict,
    kCloseDict,
    kOther,        // ASCII85 strings and stray delimiters
};

// The text member is a view into the scanned bytes, so a token is valid only as long as they are.
// Decoded strings are owned, because escapes and hexadecimal digits have no direct image in the
// input.
struct Token {
    TokenKind kind = TokenKind::kOther;
    std::string_view text;  // names without the slash, numbers
    std::string bytes;      // decoded string bytes, at most kMaxStringBytes
    size_t end = 0;         // offset just after the token
};

bool IsWhite(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// strchr also finds the terminating zero of its string, so a zero byte has to be ruled out first.
// It counts as white space, not as a delimiter.
bool IsDelimiter(uint8_t c) { return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr; }

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal integers, reals with optional exponent, and radix numbers (16#FF).
bool IsNumberText(std::string_view text) {
    size_t i = 0;
    size_t n = text.size();
    if (n == 0) return false;
    // For a radix number only the shape is tested: decimal digits before the mark, letters or
    // digits after it, and neither side empty.
    size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        if (hash == 0 || hash + 1 == n) return false;
        for (size_t k = 0; k < hash; ++k) {
            if (!IsDigit(text[k])) return false;
        }
        for (size_t k = hash + 1; k < n; ++k) {
            if (!std::isalnum(static_cast<unsigned char>(text[k]))) return false;
        }
        return true;
    }
    if (text[i] == '+' || text[i] == '-') ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" are numbers while "." or
    // a lone sign is a name.
    size_t digits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < n && IsDigit(text[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over makes the token a name: "12ab" stops at the "a" and is not a number.
    return i == n;
}

// Decimal or radix integers.
bool IsIntegerText(std::string_view text) {
    if (text.find('#') != std::string_view::npos) return IsNumberText(text);
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // all_of is true for an empty range, so without this test an empty text or a lone sign would
    // pass as an integer.
    if (i == text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), IsDigit);
}

// A name that can be written back as /text, of at most limit bytes.
bool IsWritableName(std::string_view text, size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return IsPsRegularByte(static_cast<uint8_t>(c)); });
}

// Cuts the text into tokens in one forward pass. Next skips white space and comments, chooses a
// reader by the first byte and leaves pos_ just after the token. Each read tests pos_ against the
// size first, so an unfinished string or comment simply ends with the data.
class Scanner {
public:
    explicit Scanner(std::span<const uint8_t> text) : text_(text) {}

    // The next token; false at the end of the text.
    bool Next(Token& token) {
        SkipSpaceAndComments();
        if (pos_ >= text_.size()) return false;
        // The caller reuses one Token and moves its contents away, so kind, text and bytes have to
        // start afresh here.
        token = Token{};
        uint8_t c = text_[pos_++];
        switch (c) {
            case '(': LiteralString(token); break;
            case '<':
                if (pos_ < text_.size() && text_[pos_] == '<') {
                    ++pos_;
                    token.kind = TokenKind::kOpenDict;
                } else if (pos_ < text_.size() && text_[pos_] == '~') {
                    // The kind stays kOther and the contents are dropped, but they must be stepped
                    // over so that their bytes are not taken for tokens.
                    SkipAscii85();
                } else {
                    HexString(token);
                }
                break;
            case '>':
                if (pos_ < text_.size() && text_[pos_] == '>') {
                    ++pos_;
                    token.kind = TokenKind::kCloseDict;
                }
                break;
            case '[': token.kind = TokenKind::kOpenArray; break;
            case ']': token.kind = TokenKind::kCloseArray; break;
            case '{': token.kind = TokenKind::kOpenProc; break;
            case '}': token.kind = TokenKind::kCloseProc; break;
            case ')': break;
            case '/': {
                // A double slash asks for immediate evaluation, so such a name is classed with the
                // executable ones rather than as a key.
                bool immediate = pos_ < text_.size() && text_[pos_] == '/';
                if (immediate) ++pos_;
                token.kind = immediate ? TokenKind::kName : TokenKind::kLiteralName;
                token.text = Regular();
                break;
            }
            default:
                // Gives the first byte back so that Regular includes it. The byte is neither white
                // space nor a delimiter here, so Regular returns at least one byte and the scan
                // moves on.
                --pos_;
                token.text = Regular();
                token.kind = IsNumberText(token.text) ? TokenKind::kNumber : TokenKind::kName;
                break;
        }
        token.end = pos_;
        return true;
    }

private:
    void SkipSpaceAndComments() {
        while (pos_ < text_.size()) {
            uint8_t c = text_[pos_];
            if (IsWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // Takes bytes up to white space, a delimiter or the end. The result is empty for a slash
    // standing alone; IsWritableName later refuses such a name.
    std::string_view Regular() {
        size_t start = pos_;
        while (pos_ < text_.size() && !IsWhite(text_[pos_]) && !IsDelimiter(text_[pos_])) ++pos_;
        return {reinterpret_cast<const char*>(text_.data()) + start, pos_ - start};
    }

    void Keep(Token& token, uint8_t c) {
        // Bytes over the limit are dropped while the callers read on, so the string's real end is
        // still found and the next token starts in the right place.
        if (token.bytes.size() < kMaxStringBytes) token.bytes += static_cast<char>(c);
    }

    void LiteralString(Token& token) {
        token.kind = TokenKind::kString;
        // The opening parenthesis is already consumed, hence 1. Balanced inner ones belong to the
        // string: (a(b)c) gives a(b)c, and only the last one brings the depth to 0.
        int depth = 1;
        while (pos_ < text_.size()) {
            uint8_t c = text_[pos_++];
            if (c == '\\') {
                if (pos_ >= text_.size()) break;
                uint8_t e = text_[pos_++];
                switch (e) {
                    case 'n': Keep(token, '\n'); break;
                    case 'r': Keep(token, '\r'); break;
                    case 't': Keep(token, '\t'); break;
                    case 'b': Keep(token, '\b'); break;
                    case 'f': Keep(token, '\f'); break;
                    // A backslash before a line end continues the string and adds nothing; CR
                    // followed by LF counts as one line end.
                    case '\r':
                        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
                        break;
                    case '\n': break;
                    default:
                        if (e >= '0' && e <= '7') {
                            int value = e - '0';
                            // At most two more octal digits follow the first: \101 gives 1, then
                            // 8, then 65, the letter A. Values over 255 keep their low eight bits,
                            // so \777 becomes 255.
                            for (int k = 0; k < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k) {
                                value = value * 8 + (text_[pos_++] - '0');
                            }
                            Keep(token, static_cast<uint8_t>(value & 0xFF));
                        } else {
                            // Other escapes stand for the byte itself. This covers the backslash
                            // and both parentheses, which therefore leave the depth alone.
                            Keep(token, e);
                        }
                        break;
                }
            } else if (c == '(') {
                ++depth;
                Keep(token, c);
            } else if (c == ')') {
                if (--depth == 0) break;
                Keep(token, c);
            } else {
                Keep(token, c);
            }
        }
    }

    void HexString(Token& token) {
        token.kind = TokenKind::kString;
        // Holds the first digit of a pair, or -1 when none is waiting. Bytes that are not digits
        // are skipped without disturbing it, so a pair may be split across lines.
        int high = -1;
        while (pos_ < text_.size()) {
            uint8_t c = text_[pos_++];
            if (c == '>') break;
            int value = HexValue(c);
            if (value < 0) continue;
            if (high < 0) {
                high = value;
            } else {
                Keep(token, static_cast<uint8_t>(high * 16 + value));
                high = -1;
            }
        }
        // An odd last digit is completed with zero: <7> gives the single byte 0x70.
        if (high >= 0) Keep(token, static_cast<uint8_t>(high * 16));
    }

    // Starts on the tilde of the opening mark and stops just after "~>", or at the end of the data
    // when that mark is absent.
    void SkipAscii85() {
        while (pos_ < text_.size()) {
            if (text_[pos_++] == '~' && pos_ < text_.size() && text_[pos_] == '>') {
                ++pos_;
                return;
            }
        }
    }

    std::span<const uint8_t> text_;
    size_t pos_ = 0;
};

// Keeps keys unique: a repeated key takes the later value in its old place, and a new one is
// appended only below the limit. SIZE_MAX stands for no limit.
void SetEntry(std::vector<std::pair<std::string, std::string>>& entries, std::string_view key, std::string value,
              size_t limit) {
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    if (entries.size() < limit) entries.emplace_back(std::string(key), std::move(value));
}

// A string as hexadecimal text, broken into lines: no line of it can start
// with anything but a digit.
void AppendHexString(std::string& out, const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    out += '<';
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Breaks fall between bytes, so a pair of digits stays together: 33 bytes give 64 digits,
        // a line end and two more digits.
        if (i != 0 && i % kHexBytesPerLine == 0) out += '\n';
        uint8_t c = static_cast<uint8_t>(bytes[i]);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    out += '>';
}

// Picks the font dictionary's entries out of the tokens of the clear text.
class DictionaryReader {
public:
    // Holds references to both arguments, so they must outlive the reader.
    DictionaryReader(const std::vector<Token>& tokens, Type1ClearText& out) : t_(tokens), out_(out) {}

    // Makes one pass with i_ as the shared cursor. Each reader is entered with i_ just after the
    // key and steps over a value only when it accepts it; a refused value is looked at again as an
    // ordinary token, so the key after it is not lost.
    void Run() {
        bool infoPending = false;
        bool inInfo = false;
        int depth = 0;
        while (i_ < t_.size()) {
            const Token& token = t_[i_];
            if (token.kind == TokenKind::kOpenProc) {
                ++depth;
                ++i_;
                continue;
            }
            if (token.kind == TokenKind::kCloseProc) {
                if (depth > 0) --depth;
                ++i_;
                continue;
            }
            // Procedure bodies are skipped before the FontInfo test, so a name inside braces is
            // not taken for a key in either dictionary. A matrix written in braces is still read,
            // since ReadNumberArray takes it whole before this loop meets the brace.
            if (depth > 0) {
                ++i_;
                continue;
            }
            if (inInfo) {
                ReadFontInfoEntry(&inInfo);
                continue;
            }
            // In "/FontInfo 9 dict dup begin" the tokens between the key and "begin" pass through
            // the normal path. A "def" that comes first means no dictionary was opened, so the
            // wait ends.
            if (infoPending) {
                if (IsName(token, "begin") || token.kind == TokenKind::kOpenDict) {
                    inInfo = true;
                    infoPending = false;
                    ++i_;
                    continue;
                }
                if (IsName(token, "def")) infoPending = false;
            }
            ++i_;
            if (token.kind != TokenKind::kLiteralName) continue;
            std::string_view key = token.text;
            if (key == "FontInfo") {
                infoPending = true;
            } else if (key == "Encoding") {
                ReadEncoding();
            } else if (key == "FontName") {
                if (i_ < t_.size() && t_[i_].kind == TokenKind::kLiteralName && IsWritableName(t_[i_].text, kMaxFontName)) {
                    out_.fontName = std::string(t_[i_++].text);
                }
            } else if (key == "FontType" || key == "PaintType" || key == "UniqueID") {
                if (i_ < t_.size() && IsNumberToken(t_[i_]) && IsIntegerText(t_[i_].text)) {
                    SetEntry(out_.entries, key, std::string(t_[i_++].text), SIZE_MAX);
                }
            } else if (key == "StrokeWidth") {
                if (i_ < t_.size() && IsNumberToken(t_[i_])) {
                    SetEntry(out_.entries, key, std::string(t_[i_++].text), SIZE_MAX);
                }
            } else if (key == "FontMatrix" || key == "FontBBox") {
                std::string value;
                // On failure i_ has not moved and the partly built value is discarded.
                if (ReadNumberArray(key == "FontMatrix" ? 6 : 4, value)) SetEntry(out_.entries, key, value, SIZE_MAX);
            }
        }
    }

private:
    // Tests the kind as well as the text, so the literal name /def does not count as the operator
    // def.
    static bool IsName(const Token& token, std::string_view text) {
        return token.kind == TokenKind::kName && token.text == text;
    }
    static bool IsNumberToken(const Token& token) {
        return token.kind == TokenKind::kNumber && token.text.size() <= kMaxNumberText;
    }

    // key value inside FontInfo; "end" or ">>" closes it.
    void ReadFontInfoEntry(bool* inInfo) {
        const Token& token = t_[i_++];
        if (IsName(token, "end") || token.kind == TokenKind::kCloseDict) {
            *inInfo = false;
            return;
        }
        // Words between entries, such as "readonly" and "def", also leave here; one token is
        // consumed each time, so the pass goes on.
        if (token.kind != TokenKind::kLiteralName || i_ >= t_.size() || !IsWritableName(token.text, kMaxKeyLength)) {
            return;
        }
        // Only looked at for now. A procedure is refused below and its opening brace left for Run,
        // which then skips the body.
        const Token& value = t_[i_];
        std::string text;
        if (IsNumberToken(value)) {
            text = value.text;
        } else if (IsName(value, "true") || IsName(value, "false")) {
            text = value.text;
        } else if (value.kind == TokenKind::kString) {
            // Hexadecimal output needs no escapes, whatever bytes the string holds.
            AppendHexString(text, value.bytes);
        } else if (value.kind == TokenKind::kLiteralName && IsWritableName(value.text, kMaxGlyphName)) {
            text = "/" + std::string(value.text);
        } else {
            return;
        }
        ++i_;
        SetEntry(out_.fontInfo, token.text, std::move(text), kMaxFontInfoEntries);
    }

    // [n1 ... nk] or {n1 ... nk} with exactly count numbers.
    bool ReadNumberArray(size_t count, std::string& value) {
        // Room for both brackets and the numbers: six numbers need eight tokens. This one test
        // keeps all the indexing below in range.
        if (i_ + count + 2 > t_.size()) return false;
        TokenKind open = t_[i_].kind;
        // The closing token must match the opening one, but the result is written with square
        // brackets either way: {0 0 10 10} becomes [0 0 10 10].
        TokenKind close = open == TokenKind::kOpenArray ? TokenKind::kCloseArray : TokenKind::kCloseProc;
        if (open != TokenKind::kOpenArray && open != TokenKind::kOpenProc) return false;
        value = "[";
        for (size_t k = 0; k < count; ++k) {
            const Token& number = t_[i_ + 1 + k];
            if (!IsNumberToken(number)) return false;
            if (k != 0) value += ' ';
            value += number.text;
        }
        if (t_[i_ + 1 + count].kind != close) return false;
        value += ']';
        i_ += count + 2;
        return true;
    }

    // StandardEncoding (or any other encoding's name, which is taken for
    // it), or "n array" followed by "dup code /name put" up to its def.
    void ReadEncoding() {
        if (i_ >= t_.size()) return;
        if (t_[i_].kind == TokenKind::kName) {
            out_.standardEncoding = true;
            ++i_;
            return;
        }
        // Other forms of value leave i_ and the encoding found so far as they were.
        if (i_ + 1 >= t_.size() || t_[i_].kind != TokenKind::kNumber || !IsName(t_[i_ + 1], "array")) return;
        out_.standardEncoding = false;
        // Drops names from an earlier Encoding. An empty string means the code has no glyph name
        // and is written as /.notdef.
        out_.encoding.fill(std::string());
        int depth = 0;
        for (i_ += 2; i_ < t_.size(); ++i_) {
            const Token& token = t_[i_];
            if (token.kind == TokenKind::kOpenProc) ++depth;
            if (token.kind == TokenKind::kCloseProc && depth > 0) --depth;
            // Skips the body of the usual loop that fills the array with /.notdef; a "def" or
            // "dup" inside braces has no effect here.
            if (depth > 0) continue;
            if (IsName(token, "def")) {
                ++i_;
                return;
            }
            if (!IsName(token, "dup") || i_ + 3 >= t_.size()) continue;
            const Token& code = t_[i_ + 1];
            const Token& glyph = t_[i_ + 2];
            // A "dup" that does not begin a complete entry costs only one token, so the search for
            // "def" goes on right behind it.
            if (code.kind != TokenKind::kNumber || glyph.kind != TokenKind::kLiteralName || !IsName(t_[i_ + 3], "put")) {
                continue;
            }
            int value = -1;
            auto parsed = std::from_chars(code.text.data(), code.text.data() + code.text.size(), value);
            // An overflowing code sets ec, and a text such as 65.0 leaves ptr short of the end;
            // both entries are passed over.
            if (parsed.ec != std::errc() || parsed.ptr != code.text.data() + code.text.size()) continue;
            if (value >= 0 && value < 256 && IsWritableName(glyph.text, kMaxGlyphName)) {
                out_.encoding[static_cast<size_t>(value)] = std::string(glyph.text);
            }
            // Moves to "put", and the loop's own step goes past it. For "dup 65 /A put" the name A
            // is stored at 65; an entry with a code over 255 is stepped over in the same way
            // without being stored.
            i_ += 3;
        }
    }

    const std::vector<Token>& t_;
    Type1ClearText& out_;
    size_t i_ = 0;
};

// The pointer leads into the vector and holds only until that is changed; null means the key is
// absent.
const std::string* FindEntry(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view key) {
    for (const auto& entry : entries) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

}  // namespace

// Collects tokens up to eexec, then lets DictionaryReader choose from them. The reader copies what
// it keeps into strings, so the result does not depend on the input bytes afterwards. Without
// eexec the tokens up to the end or the limit are used in the same way.
Type1ClearText ParseType1ClearText(std::span<const uint8_t> text) {
    Type1ClearText result;
    std::vector<Token> tokens;
    Scanner scanner(text);
    Token token;
    int depth = 0;
    while (tokens.size() < kMaxTokens && scanner.Next(token)) {
        if (token.kind == TokenKind::kOpenProc) ++depth;
        if (token.kind == TokenKind::kCloseProc && depth > 0) --depth;
        // Only an eexec outside braces ends the clear text; one within a procedure is merely part
        // of its body. The offset recorded is just after the word, before any white space that
        // follows it.
        if (depth == 0 && token.kind == TokenKind::kName && token.text == "eexec") {
            result.hasEexec = true;
            result.eexecEnd = token.end;
            break;
        }
        tokens.push_back(std::move(token));
    }
    DictionaryReader(tokens, result).Run();
    return result;
}

// Returns the text of a procedure that leaves a new font dictionary on the operand stack when run;
// it does not call definefont itself. The parsed values are inserted as they stand, because the
// parser has already checked them or rewritten them as PostScript.
std::string Type1FontDictionaryProcedure(const Type1ClearText& clearText, const std::string& fallbackName) {
    // At most nine entries are defined below, which leaves room for those added later, such as the
    // FID of definefont.
    std::string out = "{20 dict begin\n/FontName ";
    AppendPsNameText(out, clearText.fontName.empty() ? fallbackName : clearText.fontName);
    out += " def\n";
    // The entries definefont needs, with their usual values when missing.
    static const std::pair<const char*, const char*> kRequired[] = {
        {"FontType", "1"}, {"PaintType", "0"}, {"FontMatrix", "[0.001 0 0 0.001 0 0]"}, {"FontBBox", "[0 0 0 0]"}};
    for (const auto& [key, fallback] : kRequired) {
        const std::string* value = FindEntry(clearText.entries, key);
        std::string text = value ? *value : fallback;
        out += '/';
        out += key;
        out += ' ';
        out += text;
        // Arrays are made read-only, but readonly on a plain number would be a type error in
        // PostScript. The text has a first character, since accepted numbers and arrays are not
        // empty.
        out += text[0] == '[' ? " readonly def\n" : " def\n";
    }
    // These have no usual value to fall back on, so they are left out when the font does not give
    // them.
    for (const char* key : {"UniqueID", "StrokeWidth"}) {
        if (const std::string* value = FindEntry(clearText.entries, key)) {
            out += '/';
            out += key;
            out += ' ';
            out += *value;
            out += " def\n";
        }
    }
    if (!clearText.fontInfo.empty()) {
        out += "/FontInfo ";
        // The keys are unique, so the number of pairs is exactly the capacity needed. The "dup"
        // after "dict" keeps the dictionary on the stack for the closing "def".
        AppendInt(out, static_cast<int64_t>(clearText.fontInfo.size()));
        out += " dict dup begin\n";
        for (const auto& [key, value] : clearText.fontInfo) {
            out += '/';
            out += key;
            out += ' ';
            out += value;
            out += " def\n";
        }
        out += "end readonly def\n";
    }
    if (clearText.standardEncoding) {
        out += "/Encoding StandardEncoding def\n";
    } else {
        // The loop copies the array, swaps the copy below the index and puts /.notdef there,
        // leaving the array for the next turn. Every code thus has a name before the known ones
        // are set.
        out += "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
        for (size_t code = 0; code < clearText.encoding.size(); ++code) {
            if (clearText.encoding[code].empty()) continue;
            // "put" consumes the copy, so the array itself remains for the next entry and for the
            // final "readonly def".
            out += "dup ";
            AppendInt(out, static_cast<int64_t>(code));
            out += " /";
            out += clearText.encoding[code];
            out += " put\n";
        }
        out += "readonly def\n";
    }
    // Pushes the finished dictionary before closing it, so that it stays on the operand stack as
    // the procedure's result.
    out += "currentdict end}";
    return out;
}

}  // namespace velpra
