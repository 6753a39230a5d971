// Indexed spaces: the lookup table is decoded, fitted to the size the base
// and hival give, and written as one ASCII85 string.
#include "color/IndexedColorSpace.h"

#include <algorithm>
#include <utility>

#include "pdf/Document.h"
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

// The one component is the index itself, whatever the base has. The base is read from object_,
// since object has been moved from by then.
IndexedColorSpace::IndexedColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::Indexed, 1), base_(doc) {
    base_.Build(ArrayAt(doc_, object_.Get(), 1));
}

// A fraction is cut off, so 3.7 gives 3. The negated comparison also turns a NaN away.
int32_t IndexedColorSpace::HighIndex() const {
    PdfObject hival = ArrayAt(doc_, object_.Get(), 2);
    if (!IsNumber(hival)) return -1;
    const float value = NumberOf(hival);
    if (!(value >= 0)) return -1;
    // Compared before the cast, because a float too large for int32_t has no defined conversion.
    return value >= kMaxHighIndex ? kMaxHighIndex : static_cast<int32_t>(value);
}

// The string may stand in the array or be referenced, while a stream is decoded whole before its
// length is adjusted.
Status IndexedColorSpace::ReadLookup(std::vector<uint8_t>& table, size_t expected) const {
    PdfObject element = ArrayAt(doc_, object_.Get(), 3);
    if (IsDirect(element, kString)) {
        table = DecodeStringBytes(doc_, element);
    } else {
        ResolvedObject lookup(doc_, element);
        if (lookup.Is(kString)) {
            table = DecodeStringBytes(doc_, lookup.Get());
        } else if (lookup.Is(kStream)) {
            StreamReader reader(doc_, IsReference(element) ? RefKey(element) : ObjectRef{}, lookup.Get());
            if (int32_t r = reader.DecodeStreamAll(table); r != 0) return r;
        } else {
            RecordError(doc_, kErrInvalidType, naming_);
            return kErrInvalidType;
        }
    }
    // Never more than the base and hival describe; a short table reads as
    // black entries at its end rather than an unusable space.
    table.resize(expected, 0);
    return 0;
}

// The checks, the lookup and its encoding all come before the first write, so a failure in any of
// them puts out nothing of the space.
Status IndexedColorSpace::Output(const std::string& prefix) {
    const int32_t high = HighIndex();
    const int32_t components = base_.Components();
    if (!base_.IsUsable() || high < 0 || components <= 0 || components > 32 ||
        base_.Family() == ColorSpaceFamily::Indexed || base_.Family() == ColorSpaceFamily::Pattern) {
        RecordError(doc_, kErrColorSpace, naming_);
        return kErrColorSpace;
    }
    // One entry for each index from 0 to high: an RGB base with hival 3 needs 4 * 3 = 12 bytes.
    // The limits above keep this at 256 * 32 = 8192 at most.
    const size_t expected = static_cast<size_t>(high + 1) * static_cast<size_t>(components);
    std::vector<uint8_t> table;
    if (int32_t r = ReadLookup(table, expected); r != 0) return r;
    std::vector<uint8_t> encoded;
    if (EncodeToMemory(doc_, kAscii85Encoder, table.data(), table.size(), encoded) != 0) return -1;

    // The opening text goes through the base, because a referenced base may first have to be
    // defined, and that definition must not land inside this array.
    if (int32_t r = base_.Write(prefix + "[/Indexed "); r != 0) return r;
    std::string text;
    AppendInt(text, high);
    text += "\n<~";
    text.append(encoded.begin(), encoded.end());
    text += "]";
    return WriteOutput(doc_, text);
}

}  // namespace velpra
