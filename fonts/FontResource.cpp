// The font base and the factory that picks the class by Subtype.
#include "fonts/FontResource.h"

#include "fonts/TrueTypeFont.h"
#include "fonts/Type0Font.h"
#include "fonts/Type1Font.h"
#include "fonts/Type3Font.h"
#include "pdf/ObjectResolver.h"

namespace velpra {

FontResource::FontResource(PdfObject reference, uint32_t kind, PdfObject fontDict)
    : reference_(reference), kind_(kind), fontDict_(fontDict) {}

FontResource::~FontResource() { Release(fontDict_); }

std::unique_ptr<FontResource> CreateFont(PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    PdfObject dict = ResolveObject(RefKey(reference));
    if (!IsDirect(dict, kDictionary)) {
        Release(dict);
        return nullptr;
    }
    PdfObject subtype = DictGet(dict, nm::Subtype);
    NameId name = IsDirect(subtype, kName) ? static_cast<NameId>(PayloadOf(subtype)) : 0;
    switch (name) {
        case nm::Type1: return std::make_unique<Type1Font>(reference, dict);
        case nm::MMType1: return std::make_unique<MMType1Font>(reference, dict);
        case nm::TrueType: return std::make_unique<TrueTypeFont>(reference, dict);
        case nm::Type0: return std::make_unique<Type0Font>(reference, dict);
        case nm::Type3: return std::make_unique<Type3Font>(reference, dict);
        default: Release(dict); return nullptr;
    }
}

}  // namespace velpra
