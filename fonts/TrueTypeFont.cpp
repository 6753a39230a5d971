// TrueType fonts.
#include "fonts/TrueTypeFont.h"

#include <utility>

namespace velpra {

namespace {
// FontFile3 holds an OpenType container when a TrueType font embeds one.
constexpr NameId kTrueTypePrograms[] = {nm::FontFile2, nm::FontFile3};
}

TrueTypeFont::TrueTypeFont(Document& doc, PdfObject reference, OwnedObject fontDict)
    : SimpleFont(doc, reference, kTrueTypeFontKind, std::move(fontDict), kTrueTypePrograms) {}

}  // namespace velpra
