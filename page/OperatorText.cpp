#include "page/OperatorText.h"

#include "pdf/Document.h"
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
    const bool hex = StringKind(doc, string) == kHexString;
    text += hex ? '<' : '(';
    ends.push_back(text.size());
    const auto bytes = StringData(doc, string);
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ends.push_back(text.size());
    text += hex ? '>' : ')';
}

}  // namespace velpra
