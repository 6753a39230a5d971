// Separation and DeviceN spaces.
#include "color/SeparationColorSpace.h"

#include <utility>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// PostScript accepts at most this many DeviceN colorants everywhere we care
// about; PDF allows 32.
constexpr uint32_t kMaxColorants = 32;

// Special spaces cannot serve as an alternate. A family not listed here, including one added
// later, is accepted by the default case.
bool IsAlternateFamily(ColorSpaceFamily family) {
    switch (family) {
        case ColorSpaceFamily::Indexed:
        case ColorSpaceFamily::Pattern:
        case ColorSpaceFamily::Separation:
        case ColorSpaceFamily::DeviceN: return false;
        default: return true;
    }
}

}  // namespace

void AppendColorantName(const Document& doc, std::string& out, PdfObject colorant) {
    if (IsDirect(colorant, kName)) {
        // The exact text, blanks included: it names the printing plate.
        AppendPsNameText(out, doc.Names().TextOf(static_cast<NameId>(PayloadOf(colorant))));
    } else if (IsDirect(colorant, kString)) {
        std::vector<uint8_t> bytes = DecodeStringBytes(doc, colorant);
        AppendPsNameText(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
        // An element of another type still gives one token, since the names in a DeviceN array
        // must match its inputs: three elements with a number in the middle give three tokens, the
        // second being /None.
        out += "/None";
    }
    out += ' ';
}

Status WriteAlternateAndTint(Document& doc, const std::string& text, const NestedColorSpace& alternate,
                              TintTransform& tint, int32_t inputs) {
    const int32_t outputs = alternate.Components();
    const bool alternateUsable = alternate.IsUsable() && outputs > 0 && IsAlternateFamily(alternate.Family());
    // Prepare() runs while the opening of the array is still only in text, so anything it outputs
    // comes before the array and not inside it. It is skipped when the alternate is unusable.
    const bool tintUsable = alternateUsable && tint.Prepare();
    std::string tail;
    if (tintUsable) {
        tint.AppendProcedure(tail, inputs, outputs);
    } else {
        // The procedure must leave as many values as the space written before it takes: one for
        // DefaultGray, but still four when a four-component alternate is usable and only the
        // function failed.
        TintTransform::AppendFallback(tail, inputs, alternateUsable ? outputs : 1);
    }
    tail += ']';
    if (!alternateUsable) {
        return WriteOutput(doc, text + "DefaultGray " + tail);
    }
    if (int32_t r = alternate.Write(text); r != 0) return r;
    return WriteOutput(doc, tail);
}

SeparationColorSpace::SeparationColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::Separation, 1), alternate_(doc), tint_(doc) {
    alternate_.Build(ArrayAt(doc_, object_.Get(), 2));
    tint_.Build(ArrayAt(doc_, object_.Get(), 3));
}

Status SeparationColorSpace::Output(const std::string& prefix) {
    std::string text = prefix + "[/Separation ";
    AppendColorantName(doc_, text, ArrayAt(doc_, object_.Get(), 1));
    return WriteAlternateAndTint(doc_, text, alternate_, tint_, 1);
}

DeviceNColorSpace::DeviceNColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::DeviceN, 0), alternate_(doc), tint_(doc) {
    ResolvedObject names(doc_, ArrayAt(doc_, object_.Get(), 1));
    // The count stays at the 0 given to the base class when the names are not an array, and
    // Output() then refuses the space.
    if (names.Is(kArray)) components_ = static_cast<int32_t>(ArrayCount(doc_, names.Get()));
    alternate_.Build(ArrayAt(doc_, object_.Get(), 2));
    tint_.Build(ArrayAt(doc_, object_.Get(), 3));
}

Status DeviceNColorSpace::Output(const std::string& prefix) {
    ResolvedObject names(doc_, ArrayAt(doc_, object_.Get(), 1));
    // Checked before anything is written, so a refused space leaves no partial array behind.
    // Between 1 and 32 colorants pass; 33 give kErrColorSpace.
    if (!names.Is(kArray) || components_ <= 0 || static_cast<uint32_t>(components_) > kMaxColorants) {
        RecordError(doc_, kErrColorSpace, naming_);
        return kErrColorSpace;
    }
    std::string text = prefix + "[/DeviceN [";
    for (uint32_t i = 0; i < ArrayCount(doc_, names.Get()); ++i) {
        AppendColorantName(doc_, text, ArrayAt(doc_, names.Get(), i));
    }
    text += "] ";
    // components_ was counted from this same names array, so two names go with a tint transform of
    // two inputs.
    return WriteAlternateAndTint(doc_, text, alternate_, tint_, components_);
}

}  // namespace velpra
