#pragma once
// Paints the printable annotation appearances of a page.
#include <cstdint>

#include "base/Status.h"

namespace velpra {

class AnnotationPainter {
public:
    virtual ~AnnotationPainter() = default;
    virtual Status DefineAppearanceResources() { return 0; }
    virtual Status PaintAppearances() { return 0; }
};

}  // namespace velpra
