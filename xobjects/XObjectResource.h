#pragma once
// The abstract XObject resource: defined in a set-up, painted by Do.
#include <cstdint>
#include <memory>
#include <string>

#include "resources/Resource.h"

namespace velpra {

class XObjectResource : public Resource {
public:
    explicit XObjectResource(PdfObject reference) : reference_(reference) {}

    // Writes whatever the XObject defines ahead of its use (0 when nothing).
    virtual int32_t Define() = 0;
    // Paints the XObject in the given content context; mask: painted as a mask.
    virtual int32_t Paint(uint32_t contentContext, bool mask) = 0;
    // Too large to be defined ahead; written where it is painted.
    virtual bool IsLarge() const { return false; }
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    PdfObject Reference() const { return reference_; }

protected:
    PdfObject reference_;
};

// The XObject for the stream reference designates, or null.
std::unique_ptr<XObjectResource> CreateXObject(PdfObject reference);

}  // namespace velpra
