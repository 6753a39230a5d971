#pragma once
// The abstract shading resource: written where sh paints it, or inside a
// shading pattern's definition.
#include <cstdint>
#include <memory>
#include <string>

#include "resources/Resource.h"

namespace velpra {

class ShadingResource : public Resource {
public:
    explicit ShadingResource(PdfObject reference) : reference_(reference) {}

    // Writes the shading dictionary for the given content context.
    virtual int32_t Output(uint32_t contentContext) = 0;
    // The whole paint sequence of sh.
    virtual int32_t Paint(uint32_t contentContext) = 0;
    PdfObject Reference() const { return reference_; }

protected:
    PdfObject reference_;
};

// The shading for the reference, or null.
std::unique_ptr<ShadingResource> CreateShading(PdfObject reference);

}  // namespace velpra
