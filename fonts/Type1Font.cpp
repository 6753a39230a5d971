// Type 1 and MMType1 fonts.
#include "fonts/Type1Font.h"

#include <utility>

namespace velpra {

namespace {
// Hands SimpleFont the Type 1 kind and the two entries, FontFile and FontFile3, under which the
// font's program can stand.
constexpr NameId kType1Programs[] = {nm::FontFile, nm::FontFile3};
}

Type1Font::Type1Font(Document& doc, PdfObject reference, OwnedObject fontDict)
    : SimpleFont(doc, reference, kType1FontKind, std::move(fontDict), kType1Programs) {}

MMType1Font::~MMType1Font() = default;

}  // namespace velpra
