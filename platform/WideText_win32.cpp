/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, measuring each result with a first
 * call before filling it. Utf8ToWide reports failure by its return value; the other two return an
 * empty string, the same as for empty input.
 */
#include "platform/WideText_win32.h"

#include <windows.h>

#include <climits>

#include "platform/HostText.h"

namespace velpra {

bool Utf8ToWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    // The system call fails on a length of zero, which would make empty text look invalid.
    if (text.empty()) {
        return true;
    }
    if (text.size() > INT_MAX) {
        return false;
    }
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (count <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(count));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), count) ==
           count;
}

std::string WideToUtf8(const wchar_t* text, size_t length) {
    if (length == 0 || length > INT_MAX) {
        return {};
    }
    // The length is passed explicitly, so text needs no terminator and count includes none.
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                          nullptr);
    if (count <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), count, nullptr, nullptr);
    return utf8;
}

std::string HostTextToUtf8(const char* text) {
    const size_t length = std::char_traits<char>::length(text);
    if (length == 0 || length > INT_MAX) {
        return {};
    }
    // UTF-16 is the step between the two encodings: in code page 1252 the byte E9 becomes U+00E9,
    // which WideToUtf8 turns into C3 A9.
    const int count = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (count <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), count);
    return WideToUtf8(wide.data(), wide.size());
}

}  // namespace velpra
