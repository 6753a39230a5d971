// Colour-space naming, operands and definitions; the device families and the
// family dispatch.
#include "color/ColorSpaceResource.h"

#include "color/CieColorSpaces.h"
#include "color/ICCBasedColorSpace.h"
#include "color/IndexedColorSpace.h"
#include "color/PatternColorSpace.h"
#include "color/SeparationColorSpace.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"

namespace velpra {

ColorSpaceResource::ColorSpaceResource(PdfObject naming, PdfObject object, ColorSpaceFamily family,
                                       int32_t components)
    : naming_(naming), object_(object), family_(family), components_(components) {}

ColorSpaceResource::~ColorSpaceResource() { Release(object_); }

bool ColorSpaceResource::IsDeviceFamily() const {
    return family_ == ColorSpaceFamily::DeviceGray || family_ == ColorSpaceFamily::DeviceRGB ||
           family_ == ColorSpaceFamily::DeviceCMYK;
}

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
    if (inlineSerial_ == 0) {
        inlineSerial_ = NextInlineResourceSerial();
    }
    AppendInlineResourceName(out, inlineSerial_);
}

void ColorSpaceResource::ColorSpaceOperand(std::string& out, ColorSpaceFamily* family,
                                           uint32_t* components) const {
    ResourceName(out);
    out += IsDeviceFamily() ? " " : " /ColorSpace findRes ";
    if (family) *family = family_;
    if (components) *components = components_ > 0 ? static_cast<uint32_t>(components_) : 0;
}

int32_t ColorSpaceResource::Define() {
    std::string prefix;
    ResourceName(prefix);
    prefix += ' ';
    if (int32_t r = Output(prefix)) return r;
    return WriteOutput(" /ColorSpace defineRes pop\n");
}

namespace {
int32_t WriteWithBody(const std::string& prefix, const char* body) {
    std::string text = prefix;
    text += body;
    return WriteOutput(text);
}
}  // namespace

int32_t DeviceGrayColorSpace::Output(const std::string& prefix) { return WriteWithBody(prefix, "DefaultGray "); }
int32_t DeviceRGBColorSpace::Output(const std::string& prefix) { return WriteWithBody(prefix, "DefaultRGB "); }
int32_t DeviceCMYKColorSpace::Output(const std::string& prefix) { return WriteWithBody(prefix, "DefaultCMYK "); }

const char* DeviceSpaceForComponents(int32_t components) {
    switch (components) {
        case 1: return "DefaultGray ";
        case 3: return "DefaultRGB ";
        case 4: return "DefaultCMYK ";
        default: return "";
    }
}

namespace {
// Compound spaces holding compound spaces given directly, built at most this
// deep (references are bounded by the registry).
constexpr int kMaxDirectNesting = 16;
int gDirectNesting = 0;

struct DirectNestingGuard {
    DirectNestingGuard() { ++gDirectNesting; }
    ~DirectNestingGuard() { --gDirectNesting; }
    DirectNestingGuard(const DirectNestingGuard&) = delete;
    DirectNestingGuard& operator=(const DirectNestingGuard&) = delete;
};
}  // namespace

std::unique_ptr<ColorSpaceResource> CreateColorSpace(PdfObject value) {
    DirectNestingGuard guard;
    if (gDirectNesting > kMaxDirectNesting) return nullptr;
    PdfObject naming = MakeNull();
    PdfObject object;
    if (IsReference(value)) {
        naming = value;
        object = ResolveObject(RefKey(value));
    } else {
        object = DeepCopy(value);
    }
    PdfObject familyObject = IsDirect(object, kArray) ? ArrayAt(object, 0) : object;
    NameId familyName = IsDirect(familyObject, kName) ? static_cast<NameId>(PayloadOf(familyObject)) : 0;
    const bool isArray = IsDirect(object, kArray);
    const uint32_t count = isArray ? ArrayCount(object) : 0;
    switch (familyName) {
        case nm::DeviceGray: return std::make_unique<DeviceGrayColorSpace>(naming, object);
        case nm::DeviceRGB: return std::make_unique<DeviceRGBColorSpace>(naming, object);
        case nm::DeviceCMYK: return std::make_unique<DeviceCMYKColorSpace>(naming, object);
        case nm::ICCBased:
            if (isArray) return std::make_unique<ICCBasedColorSpace>(naming, object);
            break;
        case nm::CalGray:
            if (count >= 2) return std::make_unique<CalGrayColorSpace>(naming, object);
            break;
        case nm::CalRGB:
            if (count >= 2) return std::make_unique<CalRGBColorSpace>(naming, object);
            break;
        case nm::Lab:
            if (count >= 2) return std::make_unique<LabColorSpace>(naming, object);
            break;
        case nm::Indexed:
            if (count >= 4) return std::make_unique<IndexedColorSpace>(naming, object);
            break;
        case nm::Separation:
            if (count >= 4) return std::make_unique<SeparationColorSpace>(naming, object);
            break;
        case nm::DeviceN:
            if (count >= 4) return std::make_unique<DeviceNColorSpace>(naming, object);
            break;
        case nm::Pattern: return std::make_unique<PatternColorSpace>(naming, object);
        default: break;
    }
    Release(object);
    return nullptr;
}

}  // namespace velpra
