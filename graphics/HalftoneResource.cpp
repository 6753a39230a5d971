// Halftone factory: no halftone type is written yet.
#include "graphics/HalftoneResource.h"

namespace velpra {

std::unique_ptr<HalftoneResource> CreateHalftone(Document&, PdfObject) { return nullptr; }

bool HalftoneIsWritten(Document&, PdfObject) { return false; }

}  // namespace velpra
