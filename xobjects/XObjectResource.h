#pragma once
// The abstract XObject resource: defined in a set-up, painted by Do.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class XObjectResource : public Resource {
public:
    XObjectResource(Document& doc, PdfObject reference) : doc_(doc), reference_(reference) {}

    // Writes whatever the XObject defines ahead of its use (0 when nothing).
    virtual Status Define() = 0;
    // Paints the XObject in the given content context; mask: painted as a mask.
    virtual Status Paint(uint32_t contentContext, bool mask) = 0;
    // Too large to be defined ahead; written where it is painted.
    virtual bool IsLarge() const { return false; }
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }

    // What the registry asks of every kind: where it is used does not change
    // an XObject's definition.
    Status WriteDefinition(uint32_t contentContext) override {
        (void)contentContext;
        return Define();
    }
    // Optional content that does not print is not painted (as a mask it
    // still is: what it masks decides).
    Status PaintResource(uint32_t contentContext, bool mask) override {
        return hidden_ && !mask ? Status(0) : Paint(contentContext, mask);
    }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    bool IsHidden() const { return hidden_; }
    bool IsLargeResource() const override { return IsLarge(); }

protected:
    Document& doc_;
    PdfObject reference_;
    bool hidden_ = false;
};

// The XObject for the stream reference designates, or null.
std::unique_ptr<XObjectResource> CreateXObject(Document& doc, PdfObject reference);

}  // namespace velpra
