#pragma once
// The abstract pattern resource: a prototype defined once, instantiated with
// makePat at the start of each content that names it.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class PatternResource : public Resource {
public:
    PatternResource(Document& doc, PdfObject reference) : doc_(doc), reference_(reference) {}

    // Writes the prototype definition.
    virtual Status Output() = 0;
    // Writes "<name> <name> /PatternPrototype findRes makePat\n".
    virtual Status InstantiatePattern();
    // "<name> /MadePattern findRes ".
    virtual void PatternOperand(std::string& out) const;
    // A coloured (PaintType 1) pattern takes no colour operands.
    virtual bool IsColoured() const = 0;
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }

    // The definition (Output), the operand text (PatternOperand, and whether
    // the pattern is coloured) and the instantiation (InstantiatePattern).
    Status WriteDefinition(uint32_t contentContext) override;
    void AppendOperandText(std::string& out, OperandInfo* info) const override;
    Status InstantiateResource() override;

protected:
    Document& doc_;
    PdfObject reference_;
};

// The pattern for the reference, or null.
std::unique_ptr<PatternResource> CreatePattern(Document& doc, PdfObject reference);

}  // namespace velpra
