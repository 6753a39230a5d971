/*
 * Turns the stored source text of a PDF string into the bytes it stands for. DecodeStringBytes
 * fetches the text and picks a decoder by the string's kind. Both decoders pass once over the text
 * into a new vector and report no errors, so malformed input yields whatever could be read from
 * it.
 */
#include "pdf/StringDecoding.h"


namespace velpra {

namespace {

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Each escape yields at most one byte, so the output never outgrows the size reserved here.
std::vector<uint8_t> Unescape(std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = text[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= text.size()) {
            break;  // a lone backslash at the end gives nothing
        }
        c = text[i];
        switch (c) {
            case '\r':
                // A backslash before an end of line continues the string.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                break;
            case '\n':
                break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            default:
                // Takes up to three octal digits: \0533 gives 43 and then a plain 3. Higher values
                // keep their low eight bits, so \777 (511) becomes 255.
                if (c >= '0' && c <= '7') {
                    unsigned value = c - '0';
                    for (int digits = 1; digits < 3 && i + 1 < text.size() &&
                                         text[i + 1] >= '0' && text[i + 1] <= '7';
                         ++digits) {
                        value = value * 8 + (text[++i] - '0');
                    }
                    out.push_back(static_cast<uint8_t>(value & 0xFF));
                } else {
                    out.push_back(c);  // ( ) \ and any other byte stand for themselves
                }
        }
    }
    return out;
}

std::vector<uint8_t> DecodeHexText(std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2 + 1);
    int high = -1;
    for (uint8_t c : text) {
        int v = HexValue(c);
        // Skips every byte that is not a hex digit, even between the two digits of a pair.
        if (v < 0) {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // 901FA gives 90, 1F and then A0, the leftover digit being the high half.
    if (high >= 0) {
        out.push_back(static_cast<uint8_t>(high * 16));
    }
    return out;
}

std::vector<uint8_t> DecodeStringBytes(const Document& doc, PdfObject string) {
    std::span<const uint8_t> text = StringData(doc, string);
    return StringKind(doc, string) == kHexString ? DecodeHexText(text) : Unescape(text);
}

}  // namespace velpra
