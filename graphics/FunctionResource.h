#pragma once
// Function resources: PDF functions written as PostScript function
// dictionaries (dictionary form, for shadings and tint transforms) or as
// executable procedures (procedure form, for transfer, black-generation,
// undercolour-removal and spot functions).
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class FunctionResource : public Resource {
public:
    // naming: the reference the function was reached through, or null for a
    // function given directly. object: the function dictionary or stream.
    FunctionResource(Document& doc, PdfObject naming, OwnedObject object, int32_t functionType, bool procedureForm);
    ~FunctionResource() override;

    // The definition (Define) and the operand text (FunctionOperand).
    Status WriteDefinition(uint32_t contentContext) override;
    void AppendOperandText(std::string& out, OperandInfo* info) const override;

    // Writes prefix followed by the body of the function.
    virtual Status Output(const std::string& prefix) = 0;

    // Writes the complete definition: name, blank, body, defineRes tail.
    Status Define();
    // "<name> /Function findRes " or "<name> /FunctionDictionary findRes ".
    void FunctionOperand(std::string& out) const;
    // "/N<number>" by reference; a function given directly takes the next
    // session serial the first time its name is needed.
    void ResourceName(std::string& out) const;

    PdfObject Reference() const { return naming_; }
    int32_t FunctionType() const { return functionType_; }
    bool IsProcedureForm() const { return procedureForm_; }
    // The last definition failed (nothing usable stands under the name).
    bool DefinitionFailed() const override { return definitionFailed_; }
    // The definition is being written (a function reaching itself again
    // through its sub-functions).
    bool IsBeingWritten() const { return writing_; }

protected:
    // The dictionary of the function (the stream's dictionary for a stream).
    PdfObject Dictionary() const;
    // Records -4095 with the naming object and returns it.
    Status InvalidData() const;

    Document& doc_;
    PdfObject naming_;
    int32_t functionType_;
    bool procedureForm_;
    OwnedObject object_;

private:
    mutable uint32_t serial_ = 0;
    bool definitionFailed_ = false;
    bool writing_ = false;
};

// The function for a dictionary, a stream or a reference to either, or null
// (FunctionType 1 and unknown types are not written).
std::unique_ptr<FunctionResource> CreateFunction(Document& doc, PdfObject value, bool procedureForm);

// Appends label, each number of array followed by a blank ("%d " for an
// integer, the real format otherwise), then closing.
void AppendNumberList(const Document& doc, std::string& out, const char* label, PdfObject array,
                      const char* closing);

}  // namespace velpra
