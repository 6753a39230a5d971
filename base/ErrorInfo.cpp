/*
 * Keeps the first error of a session and finds its message text. Record turns the code into a
 * message number, loads the text in the user's language and copies a short excerpt; later calls
 * change nothing until Clear resets code to 0.
 */
#include "base/ErrorInfo.h"

#include <algorithm>
#include <cstring>

#include "platform/MessageTables.h"

namespace velpra {

ErrorInfo::~ErrorInfo() = default;

uint32_t MessageNumberForCode(int32_t code) {
    if (code == kErrInvalidType || code == kErrDataNotEnough) {
        return static_cast<uint32_t>(code + 4097);
    }
    if (code >= kErrOperandNotEnough && code <= kErrPassword) {
        // For example, -4088 in this range gives message 10.
        return static_cast<uint32_t>(code + 4098);
    }
    return 1;
}

bool ErrorInfo::Record(int32_t newCode, uint32_t offset, std::span<const uint8_t> excerptBytes) {
    if (newCode == 0 || code != 0) {
        return false;
    }
    code = newCode;
    const char* text = LoadMessageText(MessageNumberForCode(newCode), UserMessageLanguage());
    message = text ? text : "";
    fileOffset = offset;
    // Only excerptLength bytes of excerpt are valid: 40 bytes offered are cut to 32, and older
    // bytes beyond the length stay in place.
    excerptLength = static_cast<uint32_t>(std::min<size_t>(excerptBytes.size(), kExcerptCapacity));
    if (excerptLength > 0) {
        std::memcpy(excerpt, excerptBytes.data(), excerptLength);
    }
    return true;
}

void ErrorInfo::Clear() {
    code = 0;
    message.clear();
    fileOffset = 0;
    excerptLength = 0;
    detail.clear();
}

}  // namespace velpra
