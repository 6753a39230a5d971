#include "tools/cli/LibraryError.h"

#include <cstdio>

#include "velpra.h"

namespace velpra::cli {

std::string EscapeExcerpt(const uint8_t* bytes, uint32_t length) {
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\\' || byte == '"') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string DescribeLibraryError(const std::string& what, int32_t result) {
    const char* message = nullptr;
    uint32_t offset = 0;
    const uint8_t* excerpt = nullptr;
    uint32_t excerptLength = 0;
    const int32_t recorded = VELJOB_GetErrInfo(&message, &offset, &excerpt, &excerptLength);

    std::string text = "velpra: " + what + ": error " + std::to_string(result);
    if (recorded == result && message != nullptr && message[0] != '\0') {
        text += std::string(" (") + message + ")";
    } else if (result == -1) {
        text += " (no session, or out of memory)";
    }
    text += '\n';
    if (recorded != 0 && recorded != result) {
        text += "velpra:   first error of the session: " + std::to_string(recorded);
        if (message != nullptr && message[0] != '\0') {
            text += std::string(" (") + message + ")";
        }
        text += '\n';
    }
    if (recorded != 0) {
        text += "velpra:   file offset: " + std::to_string(offset) + '\n';
        if (excerpt != nullptr && excerptLength > 0) {
            text += "velpra:   excerpt: \"" + EscapeExcerpt(excerpt, excerptLength) + "\"\n";
        }
    }
    return text;
}

} // namespace velpra::cli
