#include "api/ResourceFactories.h"

#include "color/ColorSpaceResource.h"
#include "fonts/CMapResource.h"
#include "fonts/FontEncoding.h"
#include "fonts/FontResource.h"
#include "graphics/ExtGStateResource.h"
#include "graphics/FunctionResource.h"
#include "graphics/HalftoneResource.h"
#include "graphics/PatternResource.h"
#include "graphics/ShadingResource.h"
#include "pdf/Document.h"
#include "resources/ResourceRegistry.h"
#include "xobjects/XObjectResource.h"

namespace velpra {

void InstallResourceFactories(ResourceRegistry& registry, Document& doc) {
    (void)doc;
    registry.SetFactory(ResourceKind::Font, [](PdfObject ref, bool) { return CreateFont(ref); });
    registry.SetFactory(ResourceKind::ColorSpace, [](PdfObject ref, bool) { return CreateColorSpace(ref); });
    registry.SetFactory(ResourceKind::ExtGState, [](PdfObject ref, bool) { return CreateExtGState(ref); });
    registry.SetFactory(ResourceKind::XObject, [](PdfObject ref, bool) { return CreateXObject(ref); });
    registry.SetFactory(ResourceKind::Pattern, [](PdfObject ref, bool) { return CreatePattern(ref); });
    registry.SetFactory(ResourceKind::Shading, [](PdfObject ref, bool) { return CreateShading(ref); });
    registry.SetFactory(ResourceKind::Function, [](PdfObject ref, bool form) { return CreateFunction(ref, form); });
    registry.SetFactory(ResourceKind::Encoding, [](PdfObject ref, bool) { return CreateEncoding(ref); });
    registry.SetFactory(ResourceKind::CMap, [](PdfObject ref, bool) { return CreateCMap(ref); });
    registry.SetFactory(ResourceKind::Halftone, [](PdfObject ref, bool) { return CreateHalftone(ref); });
}

}  // namespace velpra
