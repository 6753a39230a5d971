// Indexed spaces: the lookup table is decoded, fitted to the size the base
// and hival give, and written as one ASCII85 string.
#include "color/IndexedColorSpace.h"

#include <algorithm>

#include "api/ErrorInfo.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/StringDecoding.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {
constexpr uint32_t kAscii85Encoder = 18;
constexpr int32_t kMaxHighIndex = 255;
}  // namespace

IndexedColorSpace::IndexedColorSpace(PdfObject naming, PdfObject object)
    : ColorSpaceResource(naming, object, ColorSpaceFamily::Indexed, 1) {
    base_.Build(ArrayAt(object_, 1));
}

int32_t IndexedColorSpace::HighIndex() const {
    PdfObject hival = ArrayAt(object_, 2);
    if (!IsNumber(hival)) return -1;
    const float value = NumberOf(hival);
    if (!(value >= 0)) return -1;
    return value >= kMaxHighIndex ? kMaxHighIndex : static_cast<int32_t>(value);
}

int32_t IndexedColorSpace::ReadLookup(std::vector<uint8_t>& table, size_t expected) const {
    PdfObject element = ArrayAt(object_, 3);
    if (IsDirect(element, kString)) {
        table = DecodeStringBytes(element);
    } else {
        ResolvedObject lookup(element);
        if (lookup.Is(kString)) {
            table = DecodeStringBytes(lookup.Get());
        } else if (lookup.Is(kStream)) {
            StreamReader reader(IsReference(element) ? RefKey(element) : ObjectRef{}, lookup.Get());
            if (int32_t r = reader.DecodeStreamAll(table); r != 0) return r;
        } else {
            RecordError(kErrInvalidType, naming_);
            return kErrInvalidType;
        }
    }
    // Never more than the base and hival describe; a short table reads as
    // black entries at its end rather than an unusable space.
    table.resize(expected, 0);
    return 0;
}

int32_t IndexedColorSpace::Output(const std::string& prefix) {
    const int32_t high = HighIndex();
    const int32_t components = base_.Components();
    if (!base_.IsUsable() || high < 0 || components <= 0 || components > 32 ||
        base_.Family() == ColorSpaceFamily::Indexed || base_.Family() == ColorSpaceFamily::Pattern) {
        RecordError(kErrColorSpace, naming_);
        return kErrColorSpace;
    }
    const size_t expected = static_cast<size_t>(high + 1) * static_cast<size_t>(components);
    std::vector<uint8_t> table;
    if (int32_t r = ReadLookup(table, expected); r != 0) return r;
    std::vector<uint8_t> encoded;
    if (EncodeToMemory(kAscii85Encoder, table.data(), table.size(), encoded) != 0) return -1;

    if (int32_t r = base_.Write(prefix + "[/Indexed "); r != 0) return r;
    std::string text;
    AppendInt(text, high);
    text += "\n<~";
    text.append(encoded.begin(), encoded.end());
    text += "]";
    return WriteOutput(text);
}

}  // namespace velpra
