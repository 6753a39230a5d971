#pragma once
// Shading patterns (PatternType 2): a prototype whose Shading entry is the
// full shading dictionary, painted in the pattern's Matrix.
#include <cstdint>
#include <memory>

#include "base/Status.h"
#include "graphics/PatternResource.h"

namespace velpra {

class ExtGStateResource;
class ShadingResource;

class ShadingPattern : public PatternResource {
public:
    // object: the pattern dictionary.
    ShadingPattern(Document& doc, PdfObject reference, OwnedObject object);
    ~ShadingPattern() override;

    Status Output() override;
    bool IsColoured() const override { return false; }

private:
    Status OutputPattern();
    // The shading could not be written: closes the open dictionary and
    // defines a prototype that paints nothing, so that makePat and the
    // colour operators naming the pattern still find one.
    Status WriteEmptyPrototype(bool shadingWritten);

    OwnedObject object_;
    std::unique_ptr<ShadingResource> heldShading_;
    PdfObject shadingReference_;
    bool hasExtGState_ = false;
    std::unique_ptr<ExtGStateResource> heldExtGState_;
    PdfObject extGStateReference_;
};

}  // namespace velpra
