/*
 * Fills a resource registry with one lambda per resource kind, each passing an object on to the
 * matching Create function. Nothing is created here; the work happens when the registry calls a
 * lambda. Each lambda holds doc by reference, so the document must outlive any use the registry
 * makes of them.
 */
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
    registry.SetFactory(ResourceKind::Font, [&doc](PdfObject ref, bool) { return CreateFont(doc, ref); });
    // Fonts alone get a second factory here, which takes a key and a dictionary in place of a
    // single reference.
    registry.SetDirectFactory(ResourceKind::Font,
                              [&doc](PdfObject key, PdfObject dict) { return CreateDirectFont(doc, key, dict); });
    registry.SetFactory(ResourceKind::ColorSpace, [&doc](PdfObject ref, bool) { return CreateColorSpace(doc, ref); });
    registry.SetFactory(ResourceKind::ExtGState, [&doc](PdfObject ref, bool) { return CreateExtGState(doc, ref); });
    registry.SetFactory(ResourceKind::XObject, [&doc](PdfObject ref, bool) { return CreateXObject(doc, ref); });
    registry.SetFactory(ResourceKind::Pattern, [&doc](PdfObject ref, bool) { return CreatePattern(doc, ref); });
    registry.SetFactory(ResourceKind::Shading, [&doc](PdfObject ref, bool) { return CreateShading(doc, ref); });
    // The one factory that passes its bool on: CreateFunction takes it as form, while the other
    // lambdas leave it unnamed and ignore it.
    registry.SetFactory(ResourceKind::Function,
                        [&doc](PdfObject ref, bool form) { return CreateFunction(doc, ref, form); });
    registry.SetFactory(ResourceKind::Encoding, [&doc](PdfObject ref, bool) { return CreateEncoding(doc, ref); });
    registry.SetFactory(ResourceKind::CMap, [&doc](PdfObject ref, bool) { return CreateCMap(doc, ref); });
    registry.SetFactory(ResourceKind::Halftone, [&doc](PdfObject ref, bool) { return CreateHalftone(doc, ref); });
}

}  // namespace velpra
