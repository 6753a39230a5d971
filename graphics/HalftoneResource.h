#pragma once
// The abstract halftone resource.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class HalftoneResource : public Resource {
public:
    HalftoneResource(Document& doc, PdfObject reference) : doc_(doc), reference_(reference) {}

    // Writes the complete definition.
    virtual Status Output() = 0;
    // "<name> /Halftone findRes ".
    virtual void HalftoneOperand(std::string& out) const {
        ResourceName(out);
        out += " /Halftone findRes ";
    }
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }

    // The definition (Output) and the operand text (HalftoneOperand).
    Status WriteDefinition(uint32_t) override { return Output(); }
    void AppendOperandText(std::string& out, OperandInfo*) const override { HalftoneOperand(out); }

protected:
    Document& doc_;
    PdfObject reference_;
};

// The halftone for the reference, or null.
std::unique_ptr<HalftoneResource> CreateHalftone(Document& doc, PdfObject reference);

// Whether CreateHalftone makes a halftone of this kind. A halftone that is
// valid but of a kind not written yet is left to the device's own screen
// instead of being reported as a fault of the file.
bool HalftoneIsWritten(Document& doc, PdfObject reference);

}  // namespace velpra
