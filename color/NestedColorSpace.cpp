// Nested colour spaces: defined through the registry before the holder's
// text when referenced, written in place when held.
#include "color/NestedColorSpace.h"

#include "pdf/Document.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

NestedColorSpace::NestedColorSpace(Document& doc) : doc_(doc), reference_(MakeNull()) {}
NestedColorSpace::~NestedColorSpace() = default;

void NestedColorSpace::Build(PdfObject element) {
    if (IsReference(element)) {
        ResourceRegistry* registry = doc_.registry;
        // A space that cannot be made (or that leads back to its holder) is
        // reported by the registry and not used.
        if (registry != nullptr && registry->Register(ResourceKind::ColorSpace, element, false) == 0) {
            reference_ = element;
        }
        return;
    }
    held_ = CreateColorSpace(doc_, element);
}

bool NestedColorSpace::IsUsable() const {
    if (held_) return true;
    ResourceRegistry* registry = doc_.registry;
    return IsReference(reference_) && registry != nullptr && registry->GetColorSpace(reference_) != nullptr;
}

int32_t NestedColorSpace::Components() const {
    if (held_) return held_->Components();
    ResourceRegistry* registry = doc_.registry;
    ColorSpaceResource* space = registry != nullptr ? registry->GetColorSpace(reference_) : nullptr;
    return space != nullptr ? space->Components() : 0;
}

ColorSpaceFamily NestedColorSpace::Family() const {
    if (held_) return held_->Family();
    ResourceRegistry* registry = doc_.registry;
    ColorSpaceResource* space = registry != nullptr ? registry->GetColorSpace(reference_) : nullptr;
    return space != nullptr ? space->Family() : ColorSpaceFamily::DeviceGray;
}

Status NestedColorSpace::Write(const std::string& text) const {
    if (held_) return held_->Output(text);
    ResourceRegistry* registry = doc_.registry;
    std::string out = text;
    if (IsReference(reference_) && registry != nullptr && registry->GetColorSpace(reference_) != nullptr) {
        if (!registry->IsDefined(ResourceKind::ColorSpace, reference_)) {
            if (int32_t r = registry->DefineColorSpace(reference_)) return r;
        }
        registry->ColorSpaceOperand(reference_, out, nullptr, nullptr);
    }
    return WriteOutput(doc_, out);
}

}  // namespace velpra
