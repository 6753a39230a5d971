#pragma once
// Paints the printable annotation appearances of a page over its content:
// every annotation with a normal appearance and the Print flag, each placed
// so that its form's box, as the form's matrix turns it, fills the
// annotation's rectangle.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;
class FieldAppearance;
class FormXObject;

class AnnotationPainter {
public:
    // annots: the page's Annots value (an array or a reference to one).
    AnnotationPainter(Document& doc, PdfObject annots);
    AnnotationPainter(const AnnotationPainter&) = delete;
    AnnotationPainter& operator=(const AnnotationPainter&) = delete;
    virtual ~AnnotationPainter();

    // The resources of every appearance form, in the page set-up.
    Status DefineAppearanceResources();
    // Every appearance in Annots order, after the page content.
    Status PaintAppearances();
    size_t Count() const { return appearances_.size(); }

    // The matrix that places a form with the given Matrix and BBox in rect
    // (x0 y0 x1 y1, either corner order): the box's corners transformed by
    // the matrix span a box that is mapped onto the rectangle.
    static std::array<float, 6> Placement(const float matrix[6], const float bbox[4], const std::array<float, 4>& rect);

private:
    struct Appearance {
        std::array<float, 4> rect{};
        std::unique_ptr<FormXObject> form;
        // Without a form: the PostScript made for a form field, drawn with
        // the rectangle's lower left corner as origin.
        std::string made;
        int32_t turn = 0;  // the field's rotation: 0, 90, 180 or 270
    };
    void AddAnnotation(PdfObject annotation);
    Status PaintAppearance(Appearance& appearance);

    Document& doc_;
    std::unique_ptr<FieldAppearance> fields_;  // made for the first widget
    std::vector<Appearance> appearances_;
};

}  // namespace velpra
