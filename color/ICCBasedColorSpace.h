#pragma once
// An ICCBased colour space, written as the CIE-based space computed from its
// profile (the profile itself is never embedded), else as its alternate.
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

    // The CIE-based space of the profile, made on first use; empty when the
    // profile cannot be used, or needs a space the output's level lacks.
    const std::string& ProfileSpace();

private:
    Status OutputAlternate(const std::string& prefix);

    PdfObject streamRef_;
    OwnedObject stream_;
    std::unique_ptr<ColorSpaceResource> heldAlternate_;
    PdfObject alternateRef_;
    // The profile's space is the stream's own record's, by reference.
    bool sharesProfile_ = false;
    bool profileRead_ = false;
    std::string profileSpace_;
};

}  // namespace velpra
