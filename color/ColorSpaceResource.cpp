// Colour-space naming, operands and definitions; the device families and the
// family dispatch.
#include "color/ColorSpaceResource.h"

#include "color/CieColorSpaces.h"
#include "color/ICCBasedColorSpace.h"
#include "color/IndexedColorSpace.h"
#include "color/PatternColorSpace.h"
#include "color/SeparationColorSpace.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

// The component count may be provisional: ICCBased passes 0 here and then sets components_ from
// the profile dictionary's N, which can be any integer.
ColorSpaceResource::ColorSpaceResource(Document& doc, PdfObject naming, OwnedObject object, ColorSpaceFamily family,
                                       int32_t components)
    : doc_(doc), naming_(naming), object_(std::move(object)), family_(family), components_(components) {}

ColorSpaceResource::~ColorSpaceResource() = default;

bool ColorSpaceResource::IsDeviceFamily() const {
    return family_ == ColorSpaceFamily::DeviceGray || family_ == ColorSpaceFamily::DeviceRGB ||
           family_ == ColorSpaceFamily::DeviceCMYK;
}

// Appends to out without clearing it. The family is tested before the reference, so a device space
// reached through a reference still goes by its Default name.
void ColorSpaceResource::ResourceName(std::string& out) const {
    switch (family_) {
        case ColorSpaceFamily::DeviceGray: out += "DefaultGray"; return;
        case ColorSpaceFamily::DeviceRGB: out += "DefaultRGB"; return;
        case ColorSpaceFamily::DeviceCMYK: out += "DefaultCMYK"; return;
        default: break;
    }
    if (IsReference(naming_)) {
        AppendResourceName(out, naming_);
        return;
    }
    // 0 means no serial has been taken yet. The first call with a registry takes one and keeps it,
    // which is why the field is mutable: definition and operands must agree on the name whichever
    // is written first.
    if (inlineSerial_ == 0) {
        // Without a registry no PostScript is being written, so no name is used.
        inlineSerial_ = doc_.registry != nullptr ? doc_.registry->NextInlineSerial() : 0;
    }
    AppendInlineResourceName(out, inlineSerial_);
}

void ColorSpaceResource::ColorSpaceOperand(std::string& out, ColorSpaceFamily* family,
                                           uint32_t* components) const {
    ResourceName(out);
    // A device name stands alone as an executable name, giving for example "DefaultRGB ", while
    // other spaces are looked up by name in the ColorSpace category.
    out += IsDeviceFamily() ? " " : " /ColorSpace findRes ";
    if (family) *family = family_;
    // A negative count, possible from a profile's N, is reported as 0; a plain cast would turn -1
    // into 4294967295.
    if (components) *components = components_ > 0 ? static_cast<uint32_t>(components_) : 0;
}

// The name is handed to Output as a prefix instead of being written first, because Output may
// itself define another space (ICCBased does so for its alternate or shared profile). That
// definition then comes out ahead of this one, not between its name and body. If Output fails, its
// status is returned and the defineRes tail is not written.
Status ColorSpaceResource::Define() {
    std::string prefix;
    ResourceName(prefix);
    prefix += ' ';
    if (int32_t r = Output(prefix)) return r;
    return WriteOutput(doc_, " /ColorSpace defineRes pop\n");
}

Status ColorSpaceResource::WriteDefinition(uint32_t contentContext) {
    (void)contentContext;
    return Define();
}

void ColorSpaceResource::AppendOperandText(std::string& out, OperandInfo* info) const {
    ColorSpaceOperand(out, info ? &info->family : nullptr, info ? &info->components : nullptr);
}

namespace {
Status WriteWithBody(Document& doc, const std::string& prefix, const char* body) {
    std::string text = prefix;
    text += body;
    return WriteOutput(doc, text);
}
}  // namespace

// The three device bodies are just the Default name, so object_ is not consulted and a name and a
// one-element array give the same text.
Status DeviceGrayColorSpace::Output(const std::string& prefix) {
    return WriteWithBody(doc_, prefix, "DefaultGray ");
}
Status DeviceRGBColorSpace::Output(const std::string& prefix) {
    return WriteWithBody(doc_, prefix, "DefaultRGB ");
}
Status DeviceCMYKColorSpace::Output(const std::string& prefix) {
    return WriteWithBody(doc_, prefix, "DefaultCMYK ");
}

// The result is never null: callers detect an unsupported count, such as 2, by an empty string.
// The trailing blank lets more PostScript follow directly.
const char* DeviceSpaceForComponents(int32_t components) {
    switch (components) {
        case 1: return "DefaultGray ";
        case 3: return "DefaultRGB ";
        case 4: return "DefaultCMYK ";
        default: return "";
    }
}

// Resolves or copies the value, finds the family name and hands the working object to the matching
// class. A null naming marks a space given directly, which later gets a serial-based name.
std::unique_ptr<ColorSpaceResource> CreateColorSpace(Document& doc, PdfObject value) {
    // Compound spaces holding compound spaces given directly are built only
    // so deep (references are bounded by the registry).
    DepthGuard nesting(doc.recursion.colorSpaceNesting, doc.limits.colorSpaceNesting);
    if (!nesting.Entered()) return nullptr;
    PdfObject naming = MakeNull();
    OwnedObject object;
    if (IsReference(value)) {
        naming = value;
        object = ResolveObject(doc, RefKey(value));
    } else {
        object = DeepCopy(doc, value);
    }
    // An ICC stream by reference: the definition that the ICCBased spaces
    // of its profile share.
    if (object.Is(kStream) && IsReference(value)) {
        // The stream is wrapped as the array the ICCBased class expects. Naming and element 1 are
        // then the same reference, by which the constructor knows this is the profile's own record
        // and does not register it again.
        OwnedObject array = MakeArray(doc, 2);
        if (!array.Is(kArray)) return nullptr;
        ArraySet(doc, array.Get(), 0, MakeName(nm::ICCBased));
        ArraySet(doc, array.Get(), 1, value);
        return std::make_unique<ICCBasedColorSpace>(doc, naming, std::move(array));
    }
    // The family is either the object itself, as in /DeviceRGB, or the first element of an array,
    // as in [/Lab dict].
    PdfObject familyObject = object.Is(kArray) ? ArrayAt(doc, object.Get(), 0) : object.Get();
    NameId familyName = IsDirect(familyObject, kName) ? static_cast<NameId>(PayloadOf(familyObject)) : 0;
    const bool isArray = object.Is(kArray);
    // A bare name counts 0 elements, so the minimum lengths below also reject a parameterised
    // family given without its array: /Lab alone yields null.
    const uint32_t count = isArray ? ArrayCount(doc, object.Get()) : 0;
    switch (familyName) {
        case nm::DeviceGray: return std::make_unique<DeviceGrayColorSpace>(doc, naming, std::move(object));
        case nm::DeviceRGB: return std::make_unique<DeviceRGBColorSpace>(doc, naming, std::move(object));
        case nm::DeviceCMYK: return std::make_unique<DeviceCMYKColorSpace>(doc, naming, std::move(object));
        case nm::ICCBased:
            if (isArray) return std::make_unique<ICCBasedColorSpace>(doc, naming, std::move(object));
            break;
        case nm::CalGray:
            if (count >= 2) return std::make_unique<CalGrayColorSpace>(doc, naming, std::move(object));
            break;
        case nm::CalRGB:
            if (count >= 2) return std::make_unique<CalRGBColorSpace>(doc, naming, std::move(object));
            break;
        case nm::Lab:
            if (count >= 2) return std::make_unique<LabColorSpace>(doc, naming, std::move(object));
            break;
        case nm::Indexed:
            if (count >= 4) return std::make_unique<IndexedColorSpace>(doc, naming, std::move(object));
            break;
        case nm::Separation:
            if (count >= 4) return std::make_unique<SeparationColorSpace>(doc, naming, std::move(object));
            break;
        case nm::DeviceN:
            if (count >= 4) return std::make_unique<DeviceNColorSpace>(doc, naming, std::move(object));
            break;
        // Pattern is accepted both as a bare name and as an array, so no length is checked here.
        case nm::Pattern: return std::make_unique<PatternColorSpace>(doc, naming, std::move(object));
        default: break;
    }
    // Reached for unknown families and for known ones whose array is missing or too short; callers
    // must handle null.
    return nullptr;
}

}  // namespace velpra
