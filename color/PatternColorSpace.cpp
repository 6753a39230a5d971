// Pattern spaces: "[/Pattern ]" or "[/Pattern base]".
#include "color/PatternColorSpace.h"

#include <utility>

#include "ps/OutputSink.h"

namespace velpra {

PatternColorSpace::PatternColorSpace(Document& doc, PdfObject naming, OwnedObject object)
    : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::Pattern, 0), base_(doc) {
    if (object_.Is(kArray) && ArrayCount(doc_, object_.Get()) == 2) {
        hasBase_ = true;
        base_.Build(ArrayAt(doc_, object_.Get(), 1));
        // A base that is itself a Pattern space cannot colour a pattern.
        if (base_.IsUsable() && base_.Family() != ColorSpaceFamily::Pattern) {
            components_ = base_.Components();
        } else {
            hasBase_ = false;
        }
    }
}

Status PatternColorSpace::Output(const std::string& prefix) {
    std::string text = prefix + "[/Pattern ";
    if (hasBase_) {
        if (int32_t r = base_.Write(text); r != 0) return r;
        return WriteOutput(doc_, "]");
    }
    return WriteOutput(doc_, text + "]");
}

}  // namespace velpra
