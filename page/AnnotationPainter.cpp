// Annotation appearances: chosen once when the page is built, their forms'
// resources defined in each page set-up, painted after the page content.
#include "page/AnnotationPainter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "page/FieldAppearance.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/OptionalContent.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "xobjects/FormXObject.h"

namespace velpra {

namespace {

constexpr int32_t kFlagHidden = 2;
constexpr int32_t kFlagPrint = 4;
// Extents below this are taken as no extent: nothing is scaled by them.
constexpr float kSmallestExtent = 0.0001f;

// Whether states holds exactly one state, which is then put in value.
bool OnlyState(Document& doc, PdfObject states, PdfObject& value) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < DictCount(doc, states); ++i) {
        const DictEntry entry = DictEntryAt(doc, states, i);
        if (entry.key == 0) continue;
        if (++found > 1) return false;
        value = entry.value;
    }
    return found == 1;
}

// The reference of the normal appearance's stream, or null. N is a stream,
// or a dictionary of states of which AS names one; without AS, the only
// state, else Off, as viewers take it.
PdfObject NormalAppearanceOf(Document& doc, PdfObject annotation) {
    ResolvedObject ap(doc, DictGet(doc, annotation, nm::AP));
    if (!ap.Is(kDictionary) || !DictHas(doc, ap.Get(), nm::N)) return MakeNull();
    PdfObject n = DictGet(doc, ap.Get(), nm::N);
    ResolvedObject normal(doc, n);
    if (normal.Is(kStream)) return IsReference(n) ? n : MakeNull();
    if (!normal.Is(kDictionary)) return MakeNull();
    PdfObject state = DictGet(doc, annotation, nm::AS);
    PdfObject chosen = MakeNull();
    if (IsDirect(state, kName)) {
        const auto name = static_cast<NameId>(PayloadOf(state));
        if (DictHas(doc, normal.Get(), name)) chosen = DictGet(doc, normal.Get(), name);
    } else if (DictHas(doc, annotation, nm::AS)) {
        return MakeNull();
    } else if (!OnlyState(doc, normal.Get(), chosen)) {
        const NameId off = LookupOrAddName(doc, "Off");
        if (off != 0 && DictHas(doc, normal.Get(), off)) chosen = DictGet(doc, normal.Get(), off);
    }
    return IsReference(chosen) ? chosen : MakeNull();
}

// Whether an appearance stream has the box it is drawn in: one without
// (or with one of no area) shows nothing.
bool HasBox(Document& doc, PdfObject stream) {
    ResolvedObject box(doc, DictGet(doc, StreamDict(doc, stream), nm::BBox));
    if (!box.Is(kArray) || ArrayCount(doc, box.Get()) < 4) return false;
    float v[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const PdfObject value = ArrayAt(doc, box.Get(), i);
        if (!IsNumber(value)) return false;
        v[i] = NumberOf(value);
    }
    return std::fabs(v[2] - v[0]) > kSmallestExtent && std::fabs(v[3] - v[1]) > kSmallestExtent;
}

void AppendNumbers(std::string& text, std::initializer_list<float> values) {
    for (float v : values) {
        AppendReal(text, v);
        text += ' ';
    }
}

}  // namespace

AnnotationPainter::AnnotationPainter(Document& doc, PdfObject annots) : doc_(doc) {
    ResolvedObject array(doc_, annots);
    if (!array.Is(kArray)) return;
    const uint32_t count = ArrayCount(doc_, array.Get());
    for (uint32_t i = 0; i < count; ++i) {
        ResolvedObject annotation(doc_, ArrayAt(doc_, array.Get(), i));
        if (annotation.Is(kDictionary)) AddAnnotation(annotation.Get());
    }
}

AnnotationPainter::~AnnotationPainter() = default;

void AnnotationPainter::AddAnnotation(PdfObject annotation) {
    // A pop-up only shows its parent's text on screen.
    if (IsName(DictGet(doc_, annotation, nm::Subtype), nm::Popup)) return;
    PdfObject flags = DictGet(doc_, annotation, nm::F);
    const int32_t f = IsDirect(flags, kInteger) ? PayloadOf(flags) : 0;
    if ((f & kFlagPrint) == 0 || (f & kFlagHidden) != 0) return;
    if (!OptionalContentOf(doc_).IsDictionaryVisible(annotation)) return;

    ResolvedObject rect(doc_, DictGet(doc_, annotation, nm::Rect));
    if (!rect.Is(kArray) || ArrayCount(doc_, rect.Get()) < 4) return;
    Appearance entry;
    for (uint32_t i = 0; i < 4; ++i) {
        PdfObject value = ArrayAt(doc_, rect.Get(), i);
        if (!IsNumber(value) || !std::isfinite(NumberOf(value))) return;
        entry.rect[i] = NumberOf(value);
    }

    PdfObject reference = NormalAppearanceOf(doc_, annotation);
    ResolvedObject stream(doc_, IsReference(reference) ? reference : MakeNull());
    if (IsName(DictGet(doc_, annotation, nm::Subtype), nm::Widget)) {
        if (!fields_) fields_ = std::make_unique<FieldAppearance>(doc_);
        if (fields_->Wanted(annotation, stream.Is(kStream) && HasBox(doc_, stream.Get()))) {
            // A turned field is drawn upright in a box of the turned size.
            entry.turn = FieldAppearance::Rotation(doc_, annotation);
            const bool across = entry.turn == 90 || entry.turn == 270;
            const float w = std::fabs(entry.rect[2] - entry.rect[0]), h = std::fabs(entry.rect[3] - entry.rect[1]);
            entry.made = fields_->Make(annotation, across ? h : w, across ? w : h);
            if (!entry.made.empty()) appearances_.push_back(std::move(entry));
            return;
        }
    }
    if (!stream.Is(kStream) || !OptionalContentOf(doc_).IsDictionaryVisible(StreamDict(doc_, stream.Get()))) return;
    entry.form = std::make_unique<FormXObject>(doc_, reference, stream.TakeOwned());
    appearances_.push_back(std::move(entry));
}

Status AnnotationPainter::DefineAppearanceResources() {
    for (Appearance& appearance : appearances_) {
        if (!appearance.form) continue;
        if (int32_t r = appearance.form->DefineFormResources()) return r;
    }
    return 0;
}

Status AnnotationPainter::PaintAppearances() {
    for (Appearance& appearance : appearances_) {
        if (int32_t r = PaintAppearance(appearance)) return r;
    }
    return 0;
}

std::array<float, 6> AnnotationPainter::Placement(const float m[6], const float bbox[4],
                                                  const std::array<float, 4>& rect) {
    // The box's four corners through the matrix, and the box they span.
    const double xs[2] = {bbox[0], bbox[2]};
    const double ys[2] = {bbox[1], bbox[3]};
    double lx = 0, ly = 0, ux = 0, uy = 0;
    bool first = true;
    for (double x : xs) {
        for (double y : ys) {
            const double tx = m[0] * x + m[2] * y + m[4];
            const double ty = m[1] * x + m[3] * y + m[5];
            if (first) {
                lx = ux = tx, ly = uy = ty, first = false;
            } else {
                lx = std::min(lx, tx), ux = std::max(ux, tx), ly = std::min(ly, ty), uy = std::max(uy, ty);
            }
        }
    }
    const double rx = std::min(rect[0], rect[2]), ry = std::min(rect[1], rect[3]);
    const double rw = std::fabs(double{rect[2]} - rect[0]), rh = std::fabs(double{rect[3]} - rect[1]);
    const double sx = ux - lx > kSmallestExtent ? rw / (ux - lx) : 1.0;
    const double sy = uy - ly > kSmallestExtent ? rh / (uy - ly) : 1.0;
    // The form's matrix, then the box spanned mapped onto the rectangle.
    const double ex = rx - sx * lx, ey = ry - sy * ly;
    return {static_cast<float>(m[0] * sx), static_cast<float>(m[1] * sy), static_cast<float>(m[2] * sx),
            static_cast<float>(m[3] * sy), static_cast<float>(m[4] * sx + ex), static_cast<float>(m[5] * sy + ey)};
}

Status AnnotationPainter::PaintAppearance(Appearance& appearance) {
    const std::array<float, 4>& r = appearance.rect;
    const float x = std::min(r[0], r[2]), y = std::min(r[1], r[3]);
    if (!appearance.form) {
        const float w = std::fabs(r[2] - r[0]), h = std::fabs(r[3] - r[1]);
        std::string text = "AQ\n";
        AppendNumbers(text, {x, y, w, h});
        text += "RC\n";
        switch (appearance.turn) {
            case 90: AppendNumbers(text, {0, 1, -1, 0, x + w, y}); break;
            case 180: AppendNumbers(text, {-1, 0, 0, -1, x + w, y + h}); break;
            case 270: AppendNumbers(text, {0, -1, 1, 0, x, y + h}); break;
            default: AppendNumbers(text, {1, 0, 0, 1, x, y}); break;
        }
        text += "cm\n";
        text += appearance.made;
        text += "AE\n";
        return WriteOutput(doc_, text);
    }
    float matrix[6];
    float bbox[4];
    appearance.form->GetMatrix(matrix);
    appearance.form->GetBBox(bbox);
    for (float v : matrix) {
        if (!std::isfinite(v)) return 0;
    }
    const std::array<float, 6> placed = Placement(matrix, bbox, appearance.rect);
    for (float v : placed) {
        if (!std::isfinite(v)) return 0;
    }
    // AQ saves the state and AE comes back to it, however many q's the
    // appearance's content leaves open.
    std::string text = "AQ\n";
    AppendNumbers(text, {x, y, std::fabs(r[2] - r[0]), std::fabs(r[3] - r[1])});
    text += "RC\n";
    AppendNumbers(text, {placed[0], placed[1], placed[2], placed[3], placed[4], placed[5]});
    text += "cm\n";
    // The form's own box clips in the form's space.
    AppendNumbers(text, {std::min(bbox[0], bbox[2]), std::min(bbox[1], bbox[3]), std::fabs(bbox[2] - bbox[0]),
                         std::fabs(bbox[3] - bbox[1])});
    text += "RC\n";
    if (int32_t r2 = WriteOutput(doc_, text)) return r2;
    if (int32_t r2 = appearance.form->RunContent()) return r2;
    return WriteOutput(doc_, "AE\n");
}

}  // namespace velpra
