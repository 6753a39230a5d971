#pragma once
// Tiling patterns (PatternType 1): a prototype whose PaintProc is the
// pattern cell's content, translated like any other content.
#include <cstdint>
#include <memory>

#include "base/Status.h"
#include "graphics/PatternResource.h"

namespace velpra {

class ResourceScope;

class TilingPattern : public PatternResource {
public:
    // stream: the pattern stream.
    TilingPattern(Document& doc, PdfObject reference, OwnedObject stream);
    ~TilingPattern() override;

    // Cells painting patterns whose cells paint patterns...: deeper than
    // limits.patternDepth, a definition is refused.
    Status Output() override;
    bool IsColoured() const override { return paintType_ == 1; }

private:
    Status WritePrototype();

    // Declared before scope_, which borrows its Resources dictionary.
    OwnedObject stream_;
    bool writing_ = false;
    bool hasResources_ = false;
    std::unique_ptr<ResourceScope> scope_;
    int32_t paintType_ = 1;
};

}  // namespace velpra
