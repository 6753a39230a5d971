#pragma once
// Unicode normalisation of UTF-8 text, from the system's own library
// (libunistring on POSIX systems, NormalizeString on Windows).
#include <cstdint>
#include <span>
#include <vector>

namespace velpra {

// The compatibility composition (NFKC) of text into out. False, with out
// untouched, when the text is not UTF-8 or the library fails.
bool NormalizeUtf8Nfkc(std::span<const uint8_t> text, std::vector<uint8_t>& out);

}  // namespace velpra
