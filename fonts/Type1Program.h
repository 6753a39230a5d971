#pragma once
// Embedded Type 1 font programs (FontFile), read as data and written anew:
// the font dictionary from what the clear text defines, the encrypted part
// as hexadecimal data that a guarded prolog procedure hands to eexec.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"
#include "fonts/Type1ClearText.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

struct Type1Program {
    Type1ClearText clearText;
    // The eexec section in binary form; empty when the program has none.
    std::vector<uint8_t> encrypted;
};

// Reads decoded FontFile data: PFB segments when it starts with one (their
// lengths bounded by the data), else the clear text up to its eexec, the
// encrypted part after it. Length1 places the start of the encrypted part
// only when it agrees with where the eexec is; Length2 and Length3 bound its
// end when they fit the data. An encrypted part in hexadecimal form is
// returned decoded.
Type1Program ReadType1Program(std::span<const uint8_t> data, int64_t length1, int64_t length2, int64_t length3);

// Writes the program's resource section. fontName: the name for the
// %%BeginResource comment and the FontName of a program without one; it
// receives the FontName the program defines. A program without an encrypted
// part is recorded as a font error against font and written as nothing, so
// that the font's name finds a substitute.
Status WriteType1Program(Document& doc, PdfObject font, const Type1Program& program, std::string& fontName);

}  // namespace velpra
