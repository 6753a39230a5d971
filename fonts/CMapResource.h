#pragma once
// An embedded CMap stream registered by reference.
#include <memory>

#include "resources/Resource.h"

namespace velpra {

class CMapResource : public Resource {};

// The CMap for the stream reference designates, or null.
std::unique_ptr<CMapResource> CreateCMap(PdfObject reference);

}  // namespace velpra
