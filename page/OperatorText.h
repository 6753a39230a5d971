#pragma once
// The text of operands as the content operators write them.
#include <cstddef>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// A number followed by a blank: an Integer with "%d", a Real as its
// FormatReal text. Anything else appends nothing.
void AppendOperandText(std::string& text, PdfObject operand);

// A String operand as a PostScript string of its bytes: hexadecimal when it
// was scanned as one or when that form is shorter, literal otherwise. The opening delimiter and the
// bytes are pieces of their own (their ends are added to ends); the closing
// delimiter starts the piece the caller goes on with.
void AppendStringOperand(const Document& doc, std::string& text, std::vector<size_t>& ends, PdfObject string);

}  // namespace velpra
