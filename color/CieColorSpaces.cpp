// CIE-based spaces: PDF's gamma and matrix parameters placed on the LMN
// stage, Lab's conversion to XYZ on the ABC and LMN stages.
#include "color/CieColorSpaces.h"

#include "pdf/Document.h"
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
void AppendNumbers(const Document& doc, std::string& out, PdfObject array, uint32_t count) {
    out += '[';
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        AppendNumber(out, i < ArrayCount(doc, array) ? ArrayAt(doc, array, i) : MakeInteger(0));
    }
    out += ']';
}

// The space's WhitePoint array. In tolerant mode a space without one takes
// the D50 white, as readers do, held in fallback; the lack is the content's
// problem. Null otherwise.
PdfObject WhitePointOf(Document& doc, PdfObject dict, PdfObject naming, OwnedObject& fallback) {
    PdfObject white = IsDirect(dict, kDictionary) ? DictGet(doc, dict, nm::WhitePoint) : MakeNull();
    if (IsDirect(white, kArray) || !doc.tolerant) return white;
    fallback = MakeArray(doc, 3);
    if (!fallback.Is(kArray)) return MakeNull();
    const float d50[3] = {0.9642f, 1.0f, 0.8249f};
    for (uint32_t i = 0; i < 3; ++i) ArraySet(doc, fallback.Get(), i, MakeReal(d50[i]));
    RecordContentProblem(doc, kErrInvalidType, IsReference(naming) ? RefKey(naming) : ObjectRef{});
    return fallback.Get();
}

}  // namespace

Status CalGrayColorSpace::Output(const std::string& prefix) {
    ResolvedObject dict(doc_, ArrayAt(doc_, object_.Get(), 1));
    OwnedObject fallback;
    PdfObject white = WhitePointOf(doc_, dict.Get(), naming_, fallback);
    if (!IsDirect(white, kArray)) {
        RecordError(doc_, kErrInvalidType, naming_);
        return kErrInvalidType;
    }
    std::string text = prefix + "[/CIEBasedA <<\n/MatrixA ";
    AppendNumbers(doc_, text, white, 3);
    text += "\n/RangeLMN [0 ";
    AppendNumber(text, ArrayAt(doc_, white, 0));
    text += " 0 ";
    AppendNumber(text, ArrayAt(doc_, white, 1));
    text += " 0 ";
    AppendNumber(text, ArrayAt(doc_, white, 2));
    text += "]\n/WhitePoint ";
    AppendNumbers(doc_, text, white, 3);
    text += '\n';
    if (PdfObject gamma = DictGet(doc_, dict.Get(), nm::Gamma); IsNumber(gamma)) {
        text += "/DecodeA {";
        AppendNumber(text, gamma);
        text += " exp}bind\n";
    }
    text += ">>]";
    return WriteOutput(doc_, text);
}

Status CalRGBColorSpace::Output(const std::string& prefix) {
    ResolvedObject dict(doc_, ArrayAt(doc_, object_.Get(), 1));
    OwnedObject fallback;
    PdfObject white = WhitePointOf(doc_, dict.Get(), naming_, fallback);
    if (!IsDirect(white, kArray)) {
        RecordError(doc_, kErrInvalidType, naming_);
        return kErrInvalidType;
    }
    std::string text = prefix + "[/CIEBasedABC <<\n/WhitePoint ";
    AppendNumbers(doc_, text, white, 3);
    text += '\n';
    // The curves and the matrix sit on the ABC stage (the LMN stage left as
    // identity, the same colours): Ghostscript takes CIE spaces that differ
    // only in MatrixLMN for one space and keeps painting in the first.
    if (PdfObject gamma = DictGet(doc_, dict.Get(), nm::Gamma);
        IsDirect(gamma, kArray) && ArrayCount(doc_, gamma) >= 3) {
        text += "/DecodeABC  [";
        for (uint32_t i = 0; i < 3; ++i) {
            text += '{';
            AppendNumber(text, ArrayAt(doc_, gamma, i));
            text += " exp}bind ";
        }
        text += "]\n";
    }
    if (PdfObject matrix = DictGet(doc_, dict.Get(), nm::Matrix);
        IsDirect(matrix, kArray) && ArrayCount(doc_, matrix) >= 9) {
        text += "/MatrixABC  ";
        AppendNumbers(doc_, text, matrix, 9);
        text += '\n';
    }
    text += ">>]";
    return WriteOutput(doc_, text);
}

LabColorSpace::LabColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::Lab, 3) {
    ResolvedObject dict(doc_, ArrayAt(doc_, object_.Get(), 1));
    if (!dict.Is(kDictionary)) return;
    if (PdfObject range = DictGet(doc_, dict.Get(), nm::Range);
        IsDirect(range, kArray) && ArrayCount(doc_, range) == 4) {
        for (uint32_t i = 0; i < 4; ++i) range_[i] = NumberOf(ArrayAt(doc_, range, i));
    }
    if (PdfObject white = DictGet(doc_, dict.Get(), nm::WhitePoint); IsDirect(white, kArray)) {
        for (uint32_t i = 0; i < 3 && i < ArrayCount(doc_, white); ++i) {
            whitePoint_[i] = NumberOf(ArrayAt(doc_, white, i));
        }
    }
}

Status LabColorSpace::Output(const std::string& prefix) {
    std::string text = prefix + "[/CIEBasedABC <<\n/RangeABC [0 100 ";
    for (float v : range_) {
        AppendReal(text, v);
        text += ' ';
    }
    text += "]\n";
    AppendLabToXyz(text, whitePoint_);
    text += ">>]";
    return WriteOutput(doc_, text);
}

void AppendLabToXyz(std::string& out, const float white[3]) {
    out += "/DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n";
    out += "/MatrixABC [1 1 1 1 0 0 0 0 -1]\n/DecodeLMN [\n";
    for (int i = 0; i < 3; ++i) {
        out += "{dup 6 29 div ge {dup dup mul mul}\n{4 29 div sub 108 841 div mul} ifelse ";
        AppendReal(out, white[i]);
        out += i < 2 ? " mul} bind\n" : " mul} bind]\n";
    }
    out += "/WhitePoint [";
    for (int i = 0; i < 3; ++i) {
        if (i) out += ' ';
        AppendReal(out, white[i]);
    }
    out += "]\n";
}

}  // namespace velpra
