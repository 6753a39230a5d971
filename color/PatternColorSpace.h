#pragma once
// The Pattern family, with the underlying space of uncoloured patterns when
// the array names one.
#include "base/Status.h"
#include "color/NestedColorSpace.h"

namespace velpra {

class PatternColorSpace : public ColorSpaceResource {
public:
    // object: the name Pattern or array [/Pattern] or [/Pattern base].
    PatternColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    Status Output(const std::string& prefix) override;

private:
    bool hasBase_ = false;
    NestedColorSpace base_;
};

}  // namespace velpra
