#pragma once
// An ICCBased colour space, written as its alternate (the profile itself is
// never embedded).
#include <memory>
#include <string>

#include "base/Status.h"
#include "color/ColorSpaceResource.h"

namespace velpra {

class ICCBasedColorSpace : public ColorSpaceResource {
public:
    // object: the array [/ICCBased stream-reference].
    ICCBasedColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    ~ICCBasedColorSpace() override;

    Status Output(const std::string& prefix) override;

    const ColorSpaceResource* HeldAlternate() const { return heldAlternate_.get(); }
    PdfObject AlternateReference() const { return alternateRef_; }

private:
    PdfObject streamRef_;
    OwnedObject stream_;
    std::unique_ptr<ColorSpaceResource> heldAlternate_;
    PdfObject alternateRef_;
};

}  // namespace velpra
