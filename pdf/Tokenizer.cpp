/*
 * Cuts PDF syntax into tokens, one per call and with no state kept between calls. Scan skips white
 * space, notes where the token starts and lets its first byte choose a scanner. The scanners move
 * a shared cursor forward and finish through Produce, which hands over the token, or Fail, which
 * gives up on it. UnscannableLength complements Scan by telling how far to skip after such a
 * failure.
 */
#include "pdf/Tokenizer.h"

#include <string_view>

#include "pdf/Document.h"
#include "pdf/Limits.h"
#include "pdf/NameTable.h"

namespace velpra {

bool IsScanWhiteSpace(uint8_t byte) {
    return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D ||
           byte == 0x20 || byte == 0x08;
}

namespace {

bool IsWhiteSpace(uint8_t byte) { return IsScanWhiteSpace(byte); }

// These bytes end a name or keyword without white space between, so /A/B is two names.
bool IsDelimiter(uint8_t byte) {
    switch (byte) {
        case '%':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
            return true;
        default:
            return false;
    }
}

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

int HexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

// The cursor of one call: the document whose names and pool take the
// token, the data, where the token began and how far the scan got.
struct Cursor {
    Document& doc;
    const uint8_t* data;
    uint32_t length;
    uint32_t start;
    uint32_t pos;

    bool AtEnd() const { return pos >= length; }
    uint8_t Byte() const { return data[pos]; }
};

// A token that touches the end of the data carries both flags (0x0011), so a caller has to take
// the token before it stops on kScanEnd.
uint32_t Produce(const Cursor& cursor, PdfObject value, PdfObject* token, uint32_t* consumed) {
    *token = value;
    *consumed = cursor.pos;
    return kScanToken | (cursor.AtEnd() ? kScanEnd : 0);
}

// However far the scan ran, it falls back to just after the token's first byte, which the caller
// finds at consumed - 1.
uint32_t Fail(const Cursor& cursor, uint32_t* consumed) {
    *consumed = cursor.start + 1;
    return kScanError;
}

// Counts nested parentheses to find the closing one and keeps the text between with its escapes
// unresolved. (a(b)c) reaches depth 2, returns to 0 and stores the five bytes a(b)c.
uint32_t ScanLiteralString(Cursor& c, PdfObject* token, uint32_t* consumed) {
    const uint32_t first = ++c.pos;
    uint32_t depth = 1;
    while (!c.AtEnd()) {
        const uint8_t byte = c.Byte();
        // The byte after a backslash is skipped with it, so \( and \) leave the depth alone. A
        // backslash that is the last byte has no partner, and the string fails as unclosed.
        if (byte == '\\') {
            if (c.length - c.pos < 2) {
                break;
            }
            c.pos += 2;
            continue;
        }
        if (byte == '(') {
            ++depth;
        } else if (byte == ')' && --depth == 0) {
            const uint32_t last = c.pos++;
            OwnedObject string = MakeString(c.doc, c.data + first, last - first, kLiteralString);
            return Produce(c, string.Take(), token, consumed);
        }
        ++c.pos;
    }
    return Fail(c, consumed);
}

uint32_t ScanHexString(Cursor& c, PdfObject* token, uint32_t* consumed) {
    const uint32_t first = ++c.pos;
    // A missing > is no error here: the string then runs to the end of the data.
    while (!c.AtEnd() && c.Byte() != '>') {
        ++c.pos;
    }
    const uint32_t last = c.pos;
    if (!c.AtEnd()) {
        ++c.pos;  // the closing '>'
    }
    return Produce(c, MakeString(c.doc, c.data + first, last - first, kHexString).Take(), token, consumed);
}

uint32_t ScanName(Cursor& c, PdfObject* token, uint32_t* consumed) {
    char text[kMaxNameLength + 2];
    uint32_t stored = 0;
    ++c.pos;  // the slash
    while (!c.AtEnd() && !IsWhiteSpace(c.Byte()) && !IsDelimiter(c.Byte())) {
        // Tested before storing, so at most kMaxNameLength + 1 bytes are ever written to text.
        if (stored > kMaxNameLength) {
            return Fail(c, consumed);
        }
        uint8_t byte = c.Byte();
        // The delimiter test saw only the #, so a decoded space or slash can be part of a name.
        // A#42 gives AB; a # without two hex digits after it is kept as it is.
        if (byte == '#' && c.length - c.pos > 2 && HexValue(c.data[c.pos + 1]) >= 0 &&
            HexValue(c.data[c.pos + 2]) >= 0) {
            byte = static_cast<uint8_t>(HexValue(c.data[c.pos + 1]) * 16 +
                                        HexValue(c.data[c.pos + 2]));
            c.pos += 2;
        }
        ++c.pos;
        // Bytes below 0x20 become $, also when written as #xx, so names that differ only in these
        // end up the same.
        text[stored++] = static_cast<char>(byte < 0x20 ? '$' : byte);
    }
    // One byte more is allowed when the name runs to the end of the data.
    if (stored > kMaxNameLength + (c.AtEnd() ? 1 : 0)) {
        return Fail(c, consumed);
    }
    return Produce(c, MakeName(LookupOrAddName(c.doc, std::string_view(text, stored))), token, consumed);
}

uint32_t ScanNumber(Cursor& c, PdfObject* token, uint32_t* consumed) {
    double sign = 1.0;
    if (c.Byte() == '+' || c.Byte() == '-') {
        sign = c.Byte() == '-' ? -1.0 : 1.0;
        ++c.pos;
    }
    double integerPart = 0.0;
    while (!c.AtEnd() && IsDigit(c.Byte())) {
        integerPart = integerPart * 10.0 + (c.Byte() - '0');
        ++c.pos;
    }
    double fraction = 0.0;
    if (!c.AtEnd() && c.Byte() == '.') {
        ++c.pos;
        double scale = 1.0;
        while (!c.AtEnd() && IsDigit(c.Byte())) {
            scale *= 10.0;
            fraction += (c.Byte() - '0') / scale;
            ++c.pos;
        }
    }
    // A Real needs a nonzero fraction and a whole part below 32767: 12.5 is a Real, 7.0 is the
    // Integer 7 and 40000.75 the Integer 40000. A sign or point without digits gives the Integer
    // 0.
    if (integerPart < 32767.0 && fraction > 0.0) {
        return Produce(c, MakeReal(static_cast<float>(sign * (integerPart + fraction))), token,
                       consumed);
    }
    // Clamped first: a number beyond 32 bits converts without overflow.
    double value = sign * integerPart;
    if (value > 2147483647.0) {
        value = 2147483647.0;
    } else if (value < -2147483648.0) {
        value = -2147483648.0;
    }
    return Produce(c, MakeInteger(static_cast<int32_t>(value)), token, consumed);
}

uint32_t ScanKeyword(Cursor& c, PdfObject* token, uint32_t* consumed) {
    const uint32_t first = c.pos;
    while (!c.AtEnd() && !IsWhiteSpace(c.Byte()) && !IsDelimiter(c.Byte())) {
        // Exactly kMaxKeywordLength bytes still pass; one more fails.
        if (c.pos - first >= kMaxKeywordLength) {
            return Fail(c, consumed);
        }
        ++c.pos;
    }
    std::string_view word(reinterpret_cast<const char*>(c.data + first), c.pos - first);
    return Produce(c, MakeKeyword(OperatorCode(word)), token, consumed);
}

}  // namespace

uint32_t Scan(Document& doc, const uint8_t* data, uint32_t length, PdfObject* token,
              uint32_t* consumed) {
    *token = MakeNull();
    *consumed = 0;
    if (data == nullptr) {
        return kScanEnd;
    }
    Cursor c{doc, data, length, 0, 0};
    while (!c.AtEnd() && IsWhiteSpace(c.Byte())) {
        ++c.pos;
    }
    if (c.AtEnd()) {
        *consumed = c.pos;
        return kScanEnd;
    }
    c.start = c.pos;
    switch (c.Byte()) {
        case '%':
            while (!c.AtEnd() && c.Byte() != '\r' && c.Byte() != '\n') {
                ++c.pos;
            }
            // Takes one line-end byte; the LF of a CR LF pair is left for the next call to skip as
            // white space.
            if (!c.AtEnd()) {
                ++c.pos;
            }
            *consumed = c.pos;
            return c.AtEnd() ? kScanEnd : 0;
        case '(':
            return ScanLiteralString(c, token, consumed);
        case '<':
            // Tested before the hex string, which would otherwise swallow a dictionary up to its
            // first >. Dictionaries and arrays open with the same mark, so only the closing
            // keyword tells them apart.
            if (c.pos + 1 < c.length && c.data[c.pos + 1] == '<') {
                c.pos += 2;
                return Produce(c, MakeMark(), token, consumed);
            }
            return ScanHexString(c, token, consumed);
        case '>':
            if (c.pos + 1 < c.length && c.data[c.pos + 1] == '>') {
                c.pos += 2;
                return Produce(c, MakeKeyword(kOpDictionaryEnd), token, consumed);
            }
            return Fail(c, consumed);
        case '[':
            ++c.pos;
            return Produce(c, MakeMark(), token, consumed);
        case ']':
            ++c.pos;
            return Produce(c, MakeKeyword(kOpArrayEnd), token, consumed);
        case '{':
        case '}': {
            // Procedure braces have no meaning in objects or content; as
            // keywords of their own they are ignored like unknown operators.
            const int32_t code = c.Byte() == '{' ? kOpProcedureBegin : kOpProcedureEnd;
            ++c.pos;
            return Produce(c, MakeKeyword(code), token, consumed);
        }
        case ')':
            return Fail(c, consumed);
        case '/':
            return ScanName(c, token, consumed);
        case '+':
        case '-':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return ScanNumber(c, token, consumed);
        default:
            return ScanKeyword(c, token, consumed);
    }
}

uint32_t UnscannableLength(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        return 0;
    }
    const uint8_t first = data[0];
    if (first == '(') {
        return length;
    }
    uint32_t n = 1;
    // Skips the rest of a name or keyword too, so that its tail is not read as a new keyword.
    if (first == '/' || (!IsDelimiter(first) && !IsWhiteSpace(first))) {
        while (n < length && !IsDelimiter(data[n]) && !IsWhiteSpace(data[n])) {
            ++n;
        }
    }
    return n;
}

}  // namespace velpra
