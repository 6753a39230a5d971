#pragma once
// The clear-text part of a Type 1 font program, read as data: the entries of
// the font dictionary it builds, its FontInfo and its Encoding. Nothing else
// of it is kept, and the text written for it is made anew from what was read,
// so that no byte of the original clear text reaches the output.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velpra {

struct Type1ClearText {
    // The FontName, empty when the text defines none (or one that cannot be
    // written as a name).
    std::string fontName;
    // Font dictionary entries other than FontName, FontInfo and Encoding:
    // key (without the slash) and the PostScript text of the value.
    std::vector<std::pair<std::string, std::string>> entries;
    // FontInfo entries with simple values (numbers, booleans, strings, names).
    std::vector<std::pair<std::string, std::string>> fontInfo;
    // False: the Encoding is the array in encoding (an empty name is
    // .notdef); true: StandardEncoding (also when the text names another).
    bool standardEncoding = true;
    std::array<std::string, 256> encoding;
    // Where the text calls eexec: the offset just after that token.
    bool hasEexec = false;
    size_t eexecEnd = 0;
};

// Reads text up to its first eexec outside procedures (or to its end).
Type1ClearText ParseType1ClearText(std::span<const uint8_t> text);

// A procedure that makes the font dictionary and leaves it on the operand
// stack; fallbackName stands in for a missing FontName.
std::string Type1FontDictionaryProcedure(const Type1ClearText& clearText, const std::string& fallbackName);

}  // namespace velpra
