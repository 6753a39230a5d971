// Nested colour spaces: defined through the registry before the holder's
// text when referenced, written in place when held.
#include "color/NestedColorSpace.h"

#include "api/PsDocumentWriter.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

NestedColorSpace::NestedColorSpace() : reference_(MakeNull()) {}
NestedColorSpace::~NestedColorSpace() = default;

void NestedColorSpace::Build(PdfObject element) {
    if (IsReference(element)) {
        ResourceRegistry* registry = CurrentRegistry();
        // A space that cannot be made (or that leads back to its holder) is
        // reported by the registry and not used.
        if (registry != nullptr && registry->Register(ResourceKind::ColorSpace, element, false) == 0) {
            reference_ = element;
        }
        return;
    }
    held_ = CreateColorSpace(element);
}

bool NestedColorSpace::IsUsable() const {
    if (held_) return true;
    ResourceRegistry* registry = CurrentRegistry();
    return IsReference(reference_) && registry != nullptr && registry->GetColorSpace(reference_) != nullptr;
}

int32_t NestedColorSpace::Components() const {
    if (held_) return held_->Components();
    ResourceRegistry* registry = CurrentRegistry();
    ColorSpaceResource* space = registry != nullptr ? registry->GetColorSpace(reference_) : nullptr;
    return space != nullptr ? space->Components() : 0;
}

ColorSpaceFamily NestedColorSpace::Family() const {
    if (held_) return held_->Family();
    ResourceRegistry* registry = CurrentRegistry();
    ColorSpaceResource* space = registry != nullptr ? registry->GetColorSpace(reference_) : nullptr;
    return space != nullptr ? space->Family() : ColorSpaceFamily::DeviceGray;
}

int32_t NestedColorSpace::Write(const std::string& text) const {
    if (held_) return held_->Output(text);
    ResourceRegistry* registry = CurrentRegistry();
    std::string out = text;
    if (IsReference(reference_) && registry != nullptr && registry->GetColorSpace(reference_) != nullptr) {
        if (!registry->IsDefined(ResourceKind::ColorSpace, reference_)) {
            if (int32_t r = registry->DefineColorSpace(reference_)) return r;
        }
        registry->ColorSpaceOperand(reference_, out, nullptr, nullptr);
    }
    return WriteOutput(out);
}

}  // namespace velpra
