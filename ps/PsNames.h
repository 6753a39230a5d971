#pragma once
// PDF names and bytes written as single PostScript tokens. A PDF name may
// hold any byte (decoded from #xx); written as /text such a name could end
// early and let the rest run as code, so names with bytes outside the
// regular printable characters are written as a string converted by cvn.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// True when c may stand in a PostScript name written as /text: printable
// ASCII other than the delimiters ( ) < > [ ] { } / % and other than '#'.
bool IsPsRegularByte(uint8_t c);

// Appends the literal name token for text: "/text" when every byte is
// regular, "(text) cvn" otherwise. No trailing blank. Empty text gives "/".
void AppendPsNameText(std::string& out, std::string_view text);

// Appends the name token of the NameId id (the names of the document's
// session), a blank becoming "$" as in the name form of the name text. An id
// that names nothing appends "/".
void AppendPsName(const Document& doc, std::string& out, NameId id);

// The string writers below and the name writer keep every line of out at
// most 255 characters (counted from the last newline in out) with some room
// left after the token for a short operator: a break before the token is a
// newline between tokens, a break inside it one the interpreter drops.

// Appends a PostScript literal string "(...)": \ ( ) escaped, bytes outside
// printable ASCII as \ooo, broken inside the string with backslash-newline.
void AppendPsString(std::string& out, std::span<const uint8_t> bytes);
inline void AppendPsString(std::string& out, std::string_view text) {
    AppendPsString(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Appends a PostScript hexadecimal string "<...>" of bytes, two upper-case
// digits a byte, broken inside the string with newlines.
void AppendPsHexString(std::string& out, std::span<const uint8_t> bytes);

}  // namespace velpra
