#pragma once
// The resources one content stream can name: built from a Resources
// dictionary (of a page, form, tiling pattern or Type 3 font), it registers
// every resource it names in the file's ResourceRegistry and answers the
// content operators' lookups by name.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/ResourceKinds.h"

namespace velpra {

class Document;
class ExtGStateResource;
class Resource;

class ResourceScope {
public:
    // resources: the Resources dictionary (borrowed; any other value gives an
    // empty scope). Registers every resource named by reference in the
    // document's registry, which makes the resources given directly.
    ResourceScope(Document& doc, PdfObject resources);
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;
    virtual ~ResourceScope();

    // Operand text of the colour space named name (ending in a blank), its
    // family and component count; false when the scope does not hold it.
    bool FindColorSpace(NameId name, std::string& text, ColorSpaceFamily* family,
                        uint32_t* components) const;
    bool FindFont(NameId name, std::string& text) const;
    bool FindExtGState(NameId name, std::string& text) const;
    // The ExtGState named name (an ExtGStateResource), or null.
    Resource* ExtGStateObject(NameId name) const;
    // The same as its class, for the layers that know it (State is complete
    // where this is used).
    template <typename State = ExtGStateResource>
    State* GetExtGState(NameId name) const {
        return static_cast<State*>(ExtGStateObject(name));
    }
    bool HasPattern(NameId name) const;
    bool HasPatterns() const;
    bool FindPattern(NameId name, std::string& text, bool* coloured) const;
    Status PaintNamedXObject(NameId name, uint32_t contentContext) const;
    Status PaintNamedShading(NameId name, uint32_t contentContext) const;
    // The reference the scope maps name to in the kind's table, or null.
    PdfObject ReferenceOf(ResourceKind kind, NameId name) const;
    // The Properties entry named name (a reference, or a value the scope
    // keeps a copy of), or null.
    PdfObject Property(NameId name) const;

    // Writes the definitions this scope's content needs.
    Status DefineResources();
    Status InstantiatePatterns();
    bool HasLargeXObject() const;

private:
    void ReadProperties(PdfObject resources);

    struct Tables;
    Document& doc_;
    std::unique_ptr<Tables> tables_;
};

}  // namespace velpra
