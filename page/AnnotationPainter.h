#pragma once
// Paints the printable annotation appearances of a page.
#include <cstdint>

namespace velpra {

class AnnotationPainter {
public:
    virtual ~AnnotationPainter() = default;
    virtual int32_t DefineAppearanceResources() { return 0; }
    virtual int32_t PaintAppearances() { return 0; }
};

}  // namespace velpra
