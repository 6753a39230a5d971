#pragma once
// The CMap of a Type 0 font: a predefined CMap given by name, or an
// embedded CMap stream registered by reference.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/Resource.h"

namespace velpra {

class Document;
class ResourceRegistry;

class CMapResource : public Resource {
public:
    // A predefined CMap named id.
    static std::unique_ptr<CMapResource> FromName(Document& doc, NameId id);
    // The CMap stream reference designates, or null when it is not a stream.
    static std::unique_ptr<CMapResource> FromStream(Document& doc, PdfObject reference);
    ~CMapResource() override;

    bool IsName() const { return isName_; }
    NameId Name() const { return nameId_; }
    // The name text: the predefined name, or the stream's CMapName.
    const std::string& NameText() const { return name_; }
    PdfObject Reference() const { return reference_; }
    // 1 for vertical writing.
    uint32_t WMode() const { return wMode_; }

    // The operand that pushes the CMap: "/name " for a predefined CMap,
    // "<resource name> /CMap findRes " for an embedded one.
    void CMapOperand(std::string& out) const;

    // Writes an embedded CMap (and the embedded CMaps it builds on) as a
    // CMap resource under its resource name. 0 or the first error; nothing
    // for a named CMap.
    Status WriteEmbeddedCMap(ResourceRegistry& registry, bool forDocument);
    // The mappings of an embedded CMap's own program (without the CMaps it
    // builds on); false for a named CMap or a stream that does not decode.
    bool ReadProgram(struct CMapProgram& program) const;

private:
    explicit CMapResource(Document& doc) : doc_(doc) {}
    Status WriteEmbedded(ResourceRegistry& registry, bool forDocument, uint32_t depth);

    Document& doc_;
    bool isName_ = true;
    NameId nameId_ = 0;
    std::string name_;
    PdfObject reference_;
    OwnedObject stream_;
    uint32_t wMode_ = 0;
    bool writtenForDocument_ = false;
};

// The CMap for the stream reference designates, or null (registry factory).
std::unique_ptr<CMapResource> CreateCMap(Document& doc, PdfObject reference);

}  // namespace velpra
