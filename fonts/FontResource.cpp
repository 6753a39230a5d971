// The font base and the factory that picks the class by Subtype.
#include "fonts/FontResource.h"

#include <utility>

#include "fonts/TrueTypeFont.h"
#include "fonts/Type0Font.h"
#include "fonts/Type1Font.h"
#include "fonts/Type3Font.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"

namespace velpra {

// Holds what all font classes share and builds the one that a font dictionary's Subtype asks for.
// CreateFont resolves a reference, CreateDirectFont copies a borrowed dictionary, and both hand
// the owned result to CreateFontFrom. Either returns null when no font can be made, so callers
// must test for it.
FontResource::FontResource(Document& doc, PdfObject reference) : doc_(doc), reference_(reference) {}

FontResource::FontResource(Document& doc, PdfObject reference, uint32_t kind, OwnedObject fontDict)
    : doc_(doc), reference_(reference), kind_(kind), fontDict_(std::move(fontDict)) {}

FontResource::~FontResource() = default;

// The content context is ignored: a font is defined the same way wherever it is used.
Status FontResource::WriteDefinition(uint32_t) { return Output(); }

void FontResource::AppendOperandText(std::string& out, OperandInfo*) const { FontOperandName(out); }

bool FontResource::ShareAcrossPages() const { return IsShareable(); }

namespace {

// The font of the class dict's Subtype names, named after reference.
std::unique_ptr<FontResource> CreateFontFrom(Document& doc, PdfObject reference, OwnedObject dict) {
    if (!dict.Is(kDictionary)) {
        return nullptr;
    }
    PdfObject subtype = DictGet(doc, dict.Get(), nm::Subtype);
    NameId name = IsDirect(subtype, kName) ? static_cast<NameId>(PayloadOf(subtype)) : 0;
    switch (name) {
        // Each case moves dict into the new font, so the Subtype has to be read before the switch.
        case nm::Type1: return std::make_unique<Type1Font>(doc, reference, std::move(dict));
        case nm::MMType1: return std::make_unique<MMType1Font>(doc, reference, std::move(dict));
        case nm::TrueType: return std::make_unique<TrueTypeFont>(doc, reference, std::move(dict));
        case nm::Type0: return std::make_unique<Type0Font>(doc, reference, std::move(dict));
        case nm::Type3: return std::make_unique<Type3Font>(doc, reference, std::move(dict));
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<FontResource> CreateFont(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    return CreateFontFrom(doc, reference, ResolveObject(doc, RefKey(reference)));
}

std::unique_ptr<FontResource> CreateDirectFont(Document& doc, PdfObject key, PdfObject dict) {
    if (!IsReference(key) || !IsDirect(dict, kDictionary)) return nullptr;
    // The deep copy frees the font from the lifetime of the borrowed dictionary; key only names
    // the font and is not resolved.
    return CreateFontFrom(doc, key, DeepCopy(doc, dict));
}

}  // namespace velpra
