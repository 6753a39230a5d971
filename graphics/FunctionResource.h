#pragma once
// The abstract function resource, in procedure form (an executable
// procedure, for transfer and spot functions) or dictionary form.
#include <cstdint>
#include <memory>
#include <string>

#include "resources/Resource.h"

namespace velpra {

class FunctionResource : public Resource {
public:
    FunctionResource(PdfObject reference, bool procedureForm)
        : reference_(reference), procedureForm_(procedureForm) {}

    // Writes the complete definition.
    virtual int32_t Define() = 0;
    // "<name> /Function findRes " or "<name> /FunctionDictionary findRes ".
    virtual void FunctionOperand(std::string& out) const;
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }
    bool IsProcedureForm() const { return procedureForm_; }

protected:
    PdfObject reference_;
    bool procedureForm_;
};

// The function for the reference, or null; procedureForm as registered.
std::unique_ptr<FunctionResource> CreateFunction(PdfObject reference, bool procedureForm);

}  // namespace velpra
