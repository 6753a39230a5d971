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

// Appends a PostScript literal string "(...)": \ ( ) escaped, bytes outside
// printable ASCII as \ooo, broken with backslash-newline so that no output
// line grows beyond 255 characters (counted from the last newline in out).
void AppendPsString(std::string& out, std::span<const uint8_t> bytes);
inline void AppendPsString(std::string& out, std::string_view text) {
    AppendPsString(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace velpra
