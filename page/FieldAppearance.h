#pragma once
// Appearances made for form fields the way viewers make them: for text and
// choice fields when the form asks for new appearances, and for any field
// that has a value but no appearance of its own. The field's value is drawn
// with one of the standard fonts every PostScript printer holds, in the
// font size, colour and alignment the field (or the form) gives.
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/ObjectResolver.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class FieldAppearance {
public:
    // Reads the form's defaults (the catalog's AcroForm: NeedAppearances,
    // DA, Q and the fonts of DR).
    explicit FieldAppearance(Document& doc);
    FieldAppearance(const FieldAppearance&) = delete;
    FieldAppearance& operator=(const FieldAppearance&) = delete;

    // Whether an appearance is made for widget, which has (hasAppearance) or
    // lacks a usable normal appearance of its own.
    bool Wanted(PdfObject widget, bool hasAppearance);
    // The PostScript that paints widget in a width × height box with its
    // origin at the box's lower left corner; empty when it paints nothing.
    // Every text of the document in it is a PostScript string.
    std::string Make(PdfObject widget, float width, float height);

    // The quarter turn (0, 90, 180 or 270 degrees, counterclockwise) MK
    // gives the widget's content; 0 for any other value.
    static int32_t Rotation(Document& doc, PdfObject widget);

    // The standard font a field's font stands for: its BaseFont, else the
    // resource name, by family, weight and slant.
    static const char* StandardFontFor(std::string_view name);

private:
    // The value of key on the field or the nearest ancestor that has it
    // (borrowed from the chain held in fieldChain_).
    PdfObject Inherited(NameId key) const;
    void HoldChain(PdfObject widget);

    Document& doc_;
    bool needAppearances_ = false;
    ResolvedObject root_;  // holds the form when the catalog has it in line
    ResolvedObject form_;
    std::vector<ResolvedObject> fieldChain_;
};

}  // namespace velpra
