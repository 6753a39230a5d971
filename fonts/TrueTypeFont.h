#pragma once
// TrueType fonts: the program from FontFile2 is written as a Type 42 font.
#include "fonts/SimpleFont.h"

namespace velpra {

class TrueTypeFont : public SimpleFont {
public:
    TrueTypeFont(Document& doc, PdfObject reference, OwnedObject fontDict);
};

}  // namespace velpra
