#include "page/OperatorText.h"

#include "pdf/Document.h"
#include "pdf/StringDecoding.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Characters of bytes written as a literal string body, without breaks.
size_t LiteralWidth(const std::vector<uint8_t>& bytes) {
    size_t width = 0;
    for (uint8_t c : bytes) {
        width += c == '\\' || c == '(' || c == ')' ? 2 : c < 0x20 || c >= 0x7F ? 4 : 1;
    }
    return width;
}

}  // namespace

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
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    // A literal string of mostly binary bytes is written in the shorter
    // hexadecimal form (two digits a byte against four for \ooo).
    const bool hex = StringKind(doc, string) == kHexString || LiteralWidth(bytes) > 2 * bytes.size();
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
