#pragma once
// An ExtGState dictionary as a PostScript ExtGState resource: a dictionary
// of the keys the prolog's gs applies.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class ExtGStateResource : public Resource {
public:
    // naming: the reference the dictionary was reached through, or null.
    // dictionary: the dictionary (resolved or copied).
    ExtGStateResource(Document& doc, PdfObject naming, OwnedObject dictionary);
    ~ExtGStateResource() override;

    // The definition (Output) and the operand text (ExtGStateOperand).
    Status WriteDefinition(uint32_t contentContext) override;
    void AppendOperandText(std::string& out, OperandInfo* info) const override;

    // "/N<n>" from the reference; a dictionary given directly gets a name of
    // its own, the same for its definition and every operand.
    void ResourceName(std::string& out) const;
    // "<name> /ExtGState findRes ".
    void ExtGStateOperand(std::string& out) const;
    // Writes the whole definition in one write, defining first the
    // functions, halftone and font it pushes by name.
    Status Output();

    bool StrokeOverprint() const { return strokeOverprint_; }
    bool FillOverprint() const { return fillOverprint_; }

private:
    struct FunctionEntry {
        bool present = false;
        bool isDefault = false;
        PdfObject reference;
    };
    struct TransferEntry {
        bool isName = false;
        NameId name = 0;
        PdfObject reference;
    };

    void ReadFunctionEntry(FunctionEntry& entry, NameId key2, NameId key1);
    void ReadTransfer();
    // Defines the function when it is not yet; usable is false when nothing
    // stands under its name (not made, or left out in tolerant mode).
    Status DefineFunction(PdfObject reference, bool& usable);

    Document& doc_;
    PdfObject naming_;
    OwnedObject dictionary_;
    FunctionEntry blackGeneration_;
    FunctionEntry undercolorRemoval_;
    bool transferPresent_ = false;
    bool transferDefault_ = false;
    std::array<TransferEntry, 4> transfer_{};
    uint32_t transferCount_ = 0;
    bool halftonePresent_ = false;
    bool halftoneDefault_ = false;
    PdfObject halftoneRef_;
    bool fontPresent_ = false;
    PdfObject fontRef_;
    bool strokeOverprint_ = false;
    bool fillOverprint_ = false;
    mutable uint32_t inlineSerial_ = 0;
};

// The resource for an ExtGState dictionary or a reference to one; a value
// that is not a dictionary gives a resource with every entry absent.
std::unique_ptr<ExtGStateResource> CreateExtGState(Document& doc, PdfObject value);

// Whether painting under the ExtGState dictionary (or a reference to one)
// needs transparency: CA or ca below 1, an SMask other than None, or a BM
// other than Normal or Compatible. Values that are not numbers or names of
// their kind change nothing.
bool ExtGStateIsTransparent(Document& doc, PdfObject value);

}  // namespace velpra
