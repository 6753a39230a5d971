// Shading factory: no shading type is written yet.
#include "graphics/ShadingResource.h"

namespace velpra {

std::unique_ptr<ShadingResource> CreateShading(PdfObject) { return nullptr; }

}  // namespace velpra
