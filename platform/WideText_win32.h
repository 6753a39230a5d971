#pragma once
// Conversions between the library's UTF-8 text and Windows' UTF-16.
#include <string>

namespace velpra {

// UTF-8 text as UTF-16; false (and no output) for invalid UTF-8.
bool Utf8ToWide(const std::string& text, std::wstring& wide);
std::string WideToUtf8(const wchar_t* text, size_t length);

}  // namespace velpra
