#include "ps/OutputSink.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/Document.h"

namespace velpra {

Status WriteOutput(Document& doc, const uint8_t* bytes, uint32_t length) {
    if (!doc.output) {
        RecordError(doc, kErrOutput, MakeNull());
        return kErrOutput;
    }
    return doc.output(bytes, length);
}

Status WriteOutput(Document& doc, std::string_view text) {
    return WriteOutput(doc, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()));
}

void FormatReal(float value, char* buffer) {
    // Large floats print up to 39 integer digits plus six decimals.
    // to_chars is locale-free, unlike printf under a host's setlocale.
    char text[64];
    if (!std::isfinite(value)) {
        value = 0.0f;  // PostScript has no token for these
    }
    auto result = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    size_t length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - text) : 0;
    if (length == 0) {
        text[length++] = '0';
    }
    text[length] = '\0';
    while (length > 1 && text[length - 1] == '0') {
        --length;
    }
    if (length > 1 && text[length - 1] == '.') {
        --length;
    }
    text[length] = '\0';
    if (std::strcmp(text, "-0") == 0) {
        text[0] = '0';
        text[1] = '\0';
        length = 1;
    }
    if (length >= 32) {
        length = 31;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

std::string FormatReal(float value) {
    char buffer[32];
    FormatReal(value, buffer);
    return buffer;
}

}  // namespace velpra
