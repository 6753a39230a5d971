// CMap factory: embedded CMaps are not read yet.
#include "fonts/CMapResource.h"

namespace velpra {

std::unique_ptr<CMapResource> CreateCMap(PdfObject) { return nullptr; }

}  // namespace velpra
