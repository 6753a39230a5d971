// ICCBased spaces: the alternate (held or by reference), else the device
// space of the profile's component count.
#include "color/ICCBasedColorSpace.h"

#include <utility>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

ICCBasedColorSpace::ICCBasedColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::ICCBased, 0),
      streamRef_(MakeNull()),
      alternateRef_(MakeNull()) {
    PdfObject element = ArrayAt(doc_, object_.Get(), 1);
    if (!IsReference(element)) {
        return;
    }
    streamRef_ = element;
    stream_ = ResolveObject(doc_, RefKey(element));
    PdfObject dict = stream_.Is(kStream) ? StreamDict(doc_, stream_.Get()) : stream_.Get();
    if (!IsDirect(dict, kDictionary)) {
        return;
    }
    PdfObject n = DictGet(doc_, dict, nm::N);
    if (IsDirect(n, kInteger)) {
        components_ = PayloadOf(n);
    }
    if (!DictHas(doc_, dict, nm::Alternate)) {
        return;
    }
    PdfObject alternate = DictGet(doc_, dict, nm::Alternate);
    if (IsReference(alternate)) {
        alternateRef_ = alternate;
        // An alternate that cannot be registered (not a colour space, or one
        // that leads back to this space) is not used.
        ResourceRegistry* registry = doc_.registry;
        if (registry != nullptr && registry->Register(ResourceKind::ColorSpace, alternate, false) != 0) {
            alternateRef_ = MakeNull();
        }
    } else {
        heldAlternate_ = CreateColorSpace(doc_, alternate);
    }
}

ICCBasedColorSpace::~ICCBasedColorSpace() = default;

Status ICCBasedColorSpace::Output(const std::string& prefix) {
    if (heldAlternate_) {
        return heldAlternate_->Output(prefix);
    }
    ResourceRegistry* registry = doc_.registry;
    if (IsReference(alternateRef_) && RefKey(alternateRef_).number != 0 && registry != nullptr &&
        registry->GetColorSpace(alternateRef_) != nullptr) {
        if (!registry->IsDefined(ResourceKind::ColorSpace, alternateRef_)) {
            if (int32_t r = registry->DefineColorSpace(alternateRef_)) return r;
        }
        std::string text = prefix;
        registry->ColorSpaceOperand(alternateRef_, text, nullptr, nullptr);
        return WriteOutput(doc_, text);
    }
    // No usable alternate (none given, or one that could not be made): the
    // device space with the profile's number of components.
    const char* device = DeviceSpaceForComponents(components_);
    if (*device == '\0') {
        RecordError(doc_, kErrColorSpace, naming_);
        return kErrColorSpace;
    }
    return WriteOutput(doc_, prefix + device);
}

}  // namespace velpra
