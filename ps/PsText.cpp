/*
 * Appends numbers and escaped PDF text to strings that callers build up. The number writers format
 * into a local buffer first, and CommentSafe returns a new string.
 */
#include "ps/PsText.h"

#include <charconv>
#include <cmath>

#include "ps/OutputSink.h"

namespace velpra {

void AppendInt(std::string& out, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendReal(std::string& out, float value) {
    char buffer[32];
    FormatReal(value, buffer);
    out += buffer;
}

void AppendFixed(std::string& out, double value) {
    // An infinity or NaN would come out as a word, not a number.
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    } else {
        out += "0.000000";
    }
}

std::string CommentSafe(std::span<const uint8_t> bytes) { return CommentSafe(bytes, SIZE_MAX); }

std::string CommentSafe(std::span<const uint8_t> bytes, size_t maxLength) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t c : bytes) {
        const bool plain = c >= 0x20 && c < 0x7F;
        // With maxLength 5, the bytes a, b, 0xE9 give "ab": the escape would make 6.
        if (out.size() + (plain ? 1 : 4) > maxLength) break;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    return out;
}

}  // namespace velpra
