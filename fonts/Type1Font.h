#pragma once
// Type 1 fonts (and MMType1 fonts, which are written the same way): the
// program from FontFile (Type 1 format) or FontFile3 (CFF).
#include "fonts/SimpleFont.h"

namespace velpra {

class Type1Font : public SimpleFont {
public:
    Type1Font(Document& doc, PdfObject reference, OwnedObject fontDict);
};

class MMType1Font : public Type1Font {
public:
    using Type1Font::Type1Font;
    ~MMType1Font() override;
};

}  // namespace velpra
