// XObject factory: no XObject kind is written yet.
#include "xobjects/XObjectResource.h"

namespace velpra {

std::unique_ptr<XObjectResource> CreateXObject(PdfObject) { return nullptr; }

}  // namespace velpra
