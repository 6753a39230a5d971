#pragma once
// The abstract halftone resource.
#include <cstdint>
#include <memory>
#include <string>

#include "resources/Resource.h"

namespace velpra {

class HalftoneResource : public Resource {
public:
    explicit HalftoneResource(PdfObject reference) : reference_(reference) {}

    // Writes the complete definition.
    virtual int32_t Output() = 0;
    // "<name> /Halftone findRes ".
    virtual void HalftoneOperand(std::string& out) const {
        ResourceName(out);
        out += " /Halftone findRes ";
    }
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }

protected:
    PdfObject reference_;
};

// The halftone for the reference, or null.
std::unique_ptr<HalftoneResource> CreateHalftone(PdfObject reference);

}  // namespace velpra
