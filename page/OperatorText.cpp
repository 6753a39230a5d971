#include "page/OperatorText.h"

#include "pdf/Document.h"
#include "pdf/StringDecoding.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

void AppendOperandText(std::string& text, PdfObject operand) {
    if (IsDirect(operand, kInteger)) {
        AppendInt(text, PayloadOf(operand));
        text += ' ';
    } else if (IsDirect(operand, kReal)) {
        AppendReal(text, RealOf(operand));
        text += ' ';
    }
}

void AppendStringOperand(const Document& doc, std::string& text, std::vector<size_t>& ends, PdfObject string) {
    // The scanned text follows PDF's string syntax, not PostScript's ("<~"
    // opens a hexadecimal string in one and ASCII85 text in the other): the
    // string is written anew from its bytes.
    const bool hex = StringKind(doc, string) == kHexString;
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    const size_t start = text.size();
    if (hex) {
        AppendPsHexString(text, bytes);
    } else {
        AppendPsString(text, bytes);
    }
    ends.push_back(text.find(hex ? '<' : '(', start) + 1);
    ends.push_back(text.size() - 1);
}

}  // namespace velpra
