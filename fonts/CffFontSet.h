#pragma once
// CFF font programs, handed to the interpreter unchanged as a font set; the
// font's name is read back from the CFF Name INDEX.
#include <cstdint>
#include <span>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;
class FontResource;

// Reads the header and the Name INDEX and stores the last name shorter than
// bufferSize in name (left unchanged when there is none). 0; -1 when the data
// ends early, an offset size is not 1 to 4 or a name is too long; -4088 when
// the INDEX cannot be held in memory.
Status ReadCffFontName(std::span<const uint8_t> data, std::string& name, size_t bufferSize = 127);

// Writes the CFF bytes as the font set TestCFF and sets name to the font the
// set defines. Nothing is written for empty data.
Status WriteCffFontSetData(Document& doc, std::span<const uint8_t> cff, std::string& name);

// The font set for the font's FontFile3 program; the font's name becomes
// the one the program defines.
Status WriteCffFontSet(FontResource& font, PdfObject program);

}  // namespace velpra
