/*
 * Builds the text printed for a failed converter call from two sources: the call's own return
 * value and the first error the session recorded. DescribeLibraryError puts the return value
 * first, then adds lines for the recorded error as far as its fields are filled. Excerpt bytes
 * pass through EscapeExcerpt, so control bytes and quotes from the document are printed as
 * escapes.
 */
#include "tools/cli/LibraryError.h"

#include <cstdio>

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
            // Room for four characters and the terminating zero: byte 0x0A becomes \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string DescribeLibraryError(const std::string& what, int32_t result,
                                 const ErrorRecord& recorded) {
    const std::string& message = recorded.message;
    std::string text = "velpra: " + what + ": error " + std::to_string(result);
    // The recorded message explains this result only when the codes match; a different recorded
    // code gets a line of its own below.
    if (recorded.code == result && !message.empty()) {
        text += " (" + message + ")";
        if (!recorded.detail.empty()) {
            text += ": " + recorded.detail;
        }
    } else if (result == -1) {
        text += " (out of memory)";
    }
    text += '\n';
    if (recorded.code != 0 && recorded.code != result) {
        text += "velpra:   first error of the session: " + std::to_string(recorded.code);
        if (!message.empty()) {
            text += " (" + message + ")";
        }
        if (!recorded.detail.empty()) {
            text += ": " + recorded.detail;
        }
        text += '\n';
    }
    // Only an error about an object of the file has a place to show.
    if (recorded.code != 0 && recorded.fileOffset != 0) {
        text += "velpra:   file offset: " + std::to_string(recorded.fileOffset) + '\n';
    }
    if (recorded.code != 0 && !recorded.excerpt.empty()) {
        text += "velpra:   excerpt: \"" +
                EscapeExcerpt(recorded.excerpt.data(), static_cast<uint32_t>(recorded.excerpt.size())) + "\"\n";
    }
    return text;
}

} // namespace velpra::cli
