#pragma once
// Shading resources: a PDF shading written as a PostScript shading
// dictionary, where sh paints it or inside a shading pattern's definition.
// A dictionary of numbers reached by reference is defined once in the set-up
// of the page that uses it and painted by name; the others are written in
// full at each use. Its colour space and functions are resources of their
// own, defined ahead of the dictionary.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class ColorSpaceResource;
class Document;
class FunctionResource;

class ShadingResource : public Resource {
public:
    // naming: the reference the shading was reached through, or null.
    // object: the shading dictionary or stream.
    ShadingResource(Document& doc, PdfObject naming, OwnedObject object, int32_t shadingType);
    ~ShadingResource() override;

    // The dictionary for the context (Output) and the paint sequence (Paint).
    Status WriteDefinition(uint32_t contentContext) override;
    Status PaintResource(uint32_t contentContext, bool mask) override;

    // Writes the shading dictionary for the given content context.
    virtual Status Output(uint32_t contentContext) = 0;
    // The whole paint sequence of sh.
    Status Paint(uint32_t contentContext);

    PdfObject Reference() const { return reference_; }
    int32_t ShadingType() const { return shadingType_; }
    // The last Output wrote a dictionary with every required entry (one a
    // pattern can be built from).
    bool LastOutputComplete() const { return complete_; }

    // Faults of a shading itself (found before any of it is painted), which
    // tolerant mode skips with the one painting that uses the shading.
    static bool IsShadingFault(int32_t code);

    // Functions a shading may name (one per colour component at most).
    static constexpr uint32_t kMaxFunctions = 32;

protected:
    // The dictionary (the stream's dictionary for a mesh).
    PdfObject Dictionary() const;
    // Records code with the naming object and marks the output incomplete.
    Status MissingEntry(int32_t code);
    // "/ColorSpace <operand>\n" after the space's definition, then the
    // optional Background, BBox, AntiAlias (and Domain when withDomain). A
    // space that cannot be named gives an error that stops the shading.
    Status AppendColorSpace(std::string& text, int32_t missingCode, bool withDomain);
    // "/Function ..." after defining what is not yet defined; a function
    // that cannot be named gives an error that stops the shading.
    Status AppendFunctions(std::string& text, int32_t status);
    // Named in the set-up being written now (by DefineNamed).
    bool NamedNow() const;
    void MarkNamed();

    Document& doc_;
    PdfObject reference_;
    int32_t shadingType_;
    OwnedObject object_;
    bool complete_ = false;

private:
    void BuildColorSpace();
    void BuildFunctions();

    std::unique_ptr<ColorSpaceResource> heldSpace_;
    PdfObject spaceReference_;
    uint32_t functionCount_ = 0;
    std::unique_ptr<FunctionResource> heldFunction_;
    std::vector<PdfObject> functionReferences_;
    bool named_ = false;
    uint32_t namedSerial_ = 0;
};

// Types 1 to 3: function-based, axial and radial shadings, dictionaries of
// numbers.
class ParametricShading : public ShadingResource {
public:
    using ShadingResource::ShadingResource;
    Status Output(uint32_t contentContext) override;
    // The dictionary under the shading's name for the page being set up,
    // once however many scopes name it, so that every sh of it there paints
    // it by name. A shading that cannot be made is left to sh, which reports
    // it where it stands.
    Status DefineForPage() override;

private:
    // The dictionary's text; nothing is written.
    Status AppendDictionary(std::string& text);
};

// Types 4 to 7: triangle and patch meshes, whose data follows on the current
// file in a page's own content and is carried in-line anywhere else.
class MeshShading : public ShadingResource {
public:
    using ShadingResource::ShadingResource;
    Status Output(uint32_t contentContext) override;

private:
    Status AppendMeshParameters(std::string& text, int32_t status);
};

// The shading for a dictionary, a stream or a reference to either, or null.
std::unique_ptr<ShadingResource> CreateShading(Document& doc, PdfObject value);

// Appends "/Key [list]\n" for an array value (resolved when a reference);
// false when the value is not an array.
bool AppendNumberArrayEntry(Document& doc, std::string& out, const char* label, PdfObject value);
// Appends "/Matrix [a b c d e f ]\n" from the first six elements of an
// array of at least six; false otherwise.
bool AppendMatrixEntry(Document& doc, std::string& out, PdfObject value);

}  // namespace velpra
