// Text operators whose operands are not plain numbers: the rendering mode,
// the font, and the string-showing operators, which write their strings
// anew from the strings' bytes.
#include <algorithm>
#include <cmath>

#include "base/ErrorInfo.h"
#include "page/ContentTranslator.h"
#include "page/OperatorText.h"
#include "pdf/Document.h"
#include "ps/PsText.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// The integer value of a number, truncated and held within 32 bits.
int64_t IntegerValue(PdfObject number) {
    // An integer operand is returned as it stands; the limits further down apply to reals alone.
    if (IsDirect(number, kInteger)) {
        return PayloadOf(number);
    }
    const float value = RealOf(number);
    if (!std::isfinite(value)) {
        return 0;
    }
    // The upper limit is the largest float below 2 to the 31st, since 2147483647 has no float of
    // its own and would round up out of range. Truncation goes toward zero: 2.9 gives 2 and -2.9
    // gives -2.
    return static_cast<int64_t>(std::clamp(std::trunc(value), -2147483648.0f, 2147483520.0f));
}

}  // namespace

// A missing operand is an error and leaves the stack alone, while an operand of the wrong type is
// dropped and the operator skipped with success.
Status ContentTranslator::SetTextRender() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const PdfObject mode = operands_.Peek();
    if (!IsNumber(mode)) {
        RemoveOperands(1);
        return 0;
    }
    std::string text;
    AppendInt(text, IntegerValue(mode));
    text += " Tr\n";
    RemoveOperands(1);
    return Emit(text);
}

// Operands are numbered from the deepest of the two, so the font is 0 and the size is 1.
Status ContentTranslator::SetFont() {
    if (operands_.Count() < 2) {
        return kErrOperandNotEnough;
    }
    const PdfObject font = Operand(2, 0);
    const PdfObject size = Operand(2, 1);
    if (!IsNumber(size)) {
        RemoveOperands(2);
        return 0;
    }
    std::string text;
    if (scope_ == nullptr || !IsDirect(font, kName) ||
        !scope_->FindFont(static_cast<NameId>(PayloadOf(font)), text)) {
        // Without a usable name or a font found in the scope, the line carries only the size and
        // the operator. Clearing drops anything the failed lookup appended.
        text.clear();
    }
    text += ' ';
    AppendOperandText(text, size);
    text += "Tf\n";
    RemoveOperands(2);
    return Emit(text);
}

// The operator text is appended exactly as given, so any line end has to be part of op.
Status ContentTranslator::ShowString(const char* op) {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const PdfObject string = operands_.Peek();
    if (!IsDirect(string, kString)) {
        RemoveOperands(1);
        return kErrInvalidType;
    }
    std::string text;
    std::vector<size_t> ends;
    AppendStringOperand(doc_, text, ends, string);
    text += ' ';
    text += op;
    // The operand is removed before the write, so the stack is the same whether or not the write
    // succeeds.
    RemoveOperands(1);
    return EmitPieces(text, ends);
}

Status ContentTranslator::ShowSpacedString() {
    if (operands_.Count() < 3) {
        return kErrOperandNotEnough;
    }
    const PdfObject wordSpacing = Operand(3, 0);
    const PdfObject charSpacing = Operand(3, 1);
    const PdfObject string = Operand(3, 2);
    if (!IsNumber(wordSpacing) || !IsNumber(charSpacing)) {
        RemoveOperands(3);
        return 0;
    }
    std::string text;
    std::vector<size_t> ends;
    AppendOperandText(text, wordSpacing);
    AppendOperandText(text, charSpacing);
    // The two spacings are still written when the third operand is not a string, and the type
    // error is reported only after that write succeeds.
    if (!IsDirect(string, kString)) {
        RemoveOperands(3);
        if (int32_t r = Emit(text)) return r;
        return kErrInvalidType;
    }
    ends.push_back(text.size());
    AppendStringOperand(doc_, text, ends, string);
    text += " \"\n";
    RemoveOperands(3);
    return EmitPieces(text, ends);
}

// Rebuilds the array element by element and drops whatever is neither a number nor a string. The
// offsets in ends mark where the text may be divided: before each element kept and before the
// closing bracket. The first is 1, just past the opening bracket, and an empty array still writes
// an empty one.
Status ContentTranslator::ShowArray() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const PdfObject array = operands_.Peek();
    if (!IsDirect(array, kArray)) {
        RemoveOperands(1);
        return kErrInvalidType;
    }
    std::string text = "[";
    std::vector<size_t> ends;
    const uint32_t count = ArrayCount(doc_, array);
    for (uint32_t i = 0; i < count; ++i) {
        const PdfObject element = ArrayAt(doc_, array, i);
        if (IsNumber(element)) {
            ends.push_back(text.size());
            AppendOperandText(text, element);
        } else if (IsDirect(element, kString)) {
            ends.push_back(text.size());
            std::vector<size_t> inner;  // one write for the whole string element
            AppendStringOperand(doc_, text, inner, element);
        }
    }
    ends.push_back(text.size());
    text += "] TJ\n";
    RemoveOperands(1);
    return EmitPieces(text, ends);
}

// An operand that is not a string is replaced by an empty string, with its one division point at
// offset 1, between the parentheses.
Status ContentTranslator::PassThrough() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const PdfObject string = operands_.Peek();
    std::string text;
    std::vector<size_t> ends;
    if (IsDirect(string, kString)) {
        AppendStringOperand(doc_, text, ends, string);
    } else {
        text += '(';
        ends.push_back(text.size());
        text += ')';
    }
    text += " PS\n";
    RemoveOperands(1);
    return EmitPieces(text, ends);
}

}  // namespace velpra
