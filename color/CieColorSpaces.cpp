// CIE-based spaces: PDF's gamma and matrix parameters placed on the LMN
// stage, Lab's conversion to XYZ on the ABC and LMN stages.
#include "color/CieColorSpaces.h"

#include "api/ErrorInfo.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

void AppendNumber(std::string& out, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(out, PayloadOf(value));
    } else {
        AppendReal(out, NumberOf(value));
    }
}

// "[a b c]" from the first count elements of array, each a number (0 for a
// missing or non-numeric element).
void AppendNumbers(std::string& out, PdfObject array, uint32_t count) {
    out += '[';
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        AppendNumber(out, i < ArrayCount(array) ? ArrayAt(array, i) : MakeInteger(0));
    }
    out += ']';
}

}  // namespace

int32_t CalGrayColorSpace::Output(const std::string& prefix) {
    ResolvedObject dict(ArrayAt(object_, 1));
    PdfObject white = dict.Is(kDictionary) ? DictGet(dict.Get(), nm::WhitePoint) : MakeNull();
    if (!IsDirect(white, kArray)) {
        RecordError(kErrInvalidType, naming_);
        return kErrInvalidType;
    }
    std::string text = prefix + "[/CIEBasedA <<\n/MatrixA ";
    AppendNumbers(text, white, 3);
    text += "\n/RangeLMN [0 ";
    AppendNumber(text, ArrayAt(white, 0));
    text += " 0 ";
    AppendNumber(text, ArrayAt(white, 1));
    text += " 0 ";
    AppendNumber(text, ArrayAt(white, 2));
    text += "]\n/WhitePoint ";
    AppendNumbers(text, white, 3);
    text += '\n';
    if (PdfObject gamma = DictGet(dict.Get(), nm::Gamma); IsNumber(gamma)) {
        text += "/DecodeA {";
        AppendNumber(text, gamma);
        text += " exp}bind\n";
    }
    text += ">>]";
    return WriteOutput(text);
}

int32_t CalRGBColorSpace::Output(const std::string& prefix) {
    ResolvedObject dict(ArrayAt(object_, 1));
    PdfObject white = dict.Is(kDictionary) ? DictGet(dict.Get(), nm::WhitePoint) : MakeNull();
    if (!IsDirect(white, kArray)) {
        RecordError(kErrInvalidType, naming_);
        return kErrInvalidType;
    }
    std::string text = prefix + "[/CIEBasedABC <<\n/WhitePoint ";
    AppendNumbers(text, white, 3);
    text += '\n';
    if (PdfObject gamma = DictGet(dict.Get(), nm::Gamma); IsDirect(gamma, kArray) && ArrayCount(gamma) >= 3) {
        text += "/DecodeLMN  [";
        for (uint32_t i = 0; i < 3; ++i) {
            text += '{';
            AppendNumber(text, ArrayAt(gamma, i));
            text += " exp}bind ";
        }
        text += "]\n";
    }
    if (PdfObject matrix = DictGet(dict.Get(), nm::Matrix); IsDirect(matrix, kArray) && ArrayCount(matrix) >= 9) {
        text += "/MatrixLMN  ";
        AppendNumbers(text, matrix, 9);
        text += '\n';
    }
    text += ">>]";
    return WriteOutput(text);
}

LabColorSpace::LabColorSpace(PdfObject naming, PdfObject object)
    : ColorSpaceResource(naming, object, ColorSpaceFamily::Lab, 3) {
    ResolvedObject dict(ArrayAt(object_, 1));
    if (!dict.Is(kDictionary)) return;
    if (PdfObject range = DictGet(dict.Get(), nm::Range); IsDirect(range, kArray) && ArrayCount(range) == 4) {
        for (uint32_t i = 0; i < 4; ++i) range_[i] = NumberOf(ArrayAt(range, i));
    }
    if (PdfObject white = DictGet(dict.Get(), nm::WhitePoint); IsDirect(white, kArray)) {
        for (uint32_t i = 0; i < 3 && i < ArrayCount(white); ++i) whitePoint_[i] = NumberOf(ArrayAt(white, i));
    }
}

int32_t LabColorSpace::Output(const std::string& prefix) {
    std::string text = prefix + "[/CIEBasedABC <<\n/RangeABC [0 100 ";
    for (float v : range_) {
        AppendReal(text, v);
        text += ' ';
    }
    text += "]\n/DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n";
    text += "/MatrixABC [1 1 1 1 0 0 0 0 -1]\n/DecodeLMN [\n";
    for (int i = 0; i < 3; ++i) {
        text += "{dup 6 29 div ge {dup dup mul mul}\n{4 29 div sub 108 841 div mul} ifelse ";
        AppendReal(text, whitePoint_[i]);
        text += i < 2 ? " mul} bind\n" : " mul} bind]\n";
    }
    text += "/WhitePoint [";
    for (int i = 0; i < 3; ++i) {
        if (i) text += ' ';
        AppendReal(text, whitePoint_[i]);
    }
    text += "]\n>>]";
    return WriteOutput(text);
}

}  // namespace velpra
