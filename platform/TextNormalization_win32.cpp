/*
 * Goes from UTF-8 to UTF-16, normalises there, as NormalizeString requires, and converts back.
 * Each step asks for a size before it fills a buffer.
 */
#include "platform/TextNormalization.h"

#include <windows.h>
#include <winnls.h>

#include <string>

namespace velpra {

bool NormalizeUtf8Nfkc(std::span<const uint8_t> text, std::vector<uint8_t>& out) {
    // The conversion calls reject a length of zero, so empty text is answered here.
    if (text.empty()) {
        out.clear();
        return true;
    }
    if (text.size() > 1u << 20) return false;
    const auto* source = reinterpret_cast<const char*>(text.data());
    const int count = static_cast<int>(text.size());
    // The flag makes invalid UTF-8 fail instead of turning into replacement characters.
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, count, nullptr, 0);
    if (wide <= 0) return false;
    std::wstring input(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, count, input.data(), wide);
    int size = NormalizeString(NormalizationKC, input.data(), wide, nullptr, 0);
    if (size <= 0) return false;
    std::wstring normal(static_cast<size_t>(size), L'\0');
    // The first size was only an estimate; this call returns the real length, and just that many
    // units are converted back.
    size = NormalizeString(NormalizationKC, input.data(), wide, normal.data(), size);
    if (size <= 0) return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, normal.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, normal.data(), size, utf8.data(), bytes, nullptr, nullptr);
    out.assign(utf8.begin(), utf8.end());
    return true;
}

}  // namespace velpra
