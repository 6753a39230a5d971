// Writing one page: set-up, clip, content, trailer.
#include <algorithm>
#include <functional>
#include <string>

#include "page/AnnotationPainter.h"
#include "page/ContentTranslator.h"
#include "page/PageList.h"
#include "page/TransparencyFlattener.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// The %%PlateColor: line of a page with SeparationInfo, or nothing.
void AppendPlateColor(Document& doc, std::string& text, PdfObject pageDict) {
    if (!DictHas(doc, pageDict, nm::SeparationInfo)) {
        return;
    }
    ResolvedObject info(doc, DictGet(doc, pageDict, nm::SeparationInfo));
    PdfObject colorant = DictGet(doc, info.Get(), nm::DeviceColorant);
    std::string value;
    if (IsDirect(colorant, kName)) {
        char buffer[128];
        GetNameText(doc, static_cast<NameId>(PayloadOf(colorant)), buffer, sizeof buffer, NameTextMode::String);
        value = buffer;
    } else if (IsDirect(colorant, kString)) {
        std::span<const uint8_t> bytes = StringData(doc, colorant);
        value.assign(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 127));
    } else {
        return;
    }
    text += "%%PlateColor: ";
    text += CommentSafe(value);
    text += '\n';
}

void AppendRotation(std::string& text, const Box& b, int32_t rotation) {
    int a, bb, c, d;
    double e, f;
    if (rotation == 90 || rotation == -270) {
        a = 0, bb = -1, c = 1, d = 0, e = double{b[0]} - b[1], f = double{b[2]} + b[1];
    } else if (rotation == 180 || rotation == -180) {
        a = -1, bb = 0, c = 0, d = -1, e = double{b[0]} + b[2], f = double{b[1]} + b[3];
    } else if (rotation == 270 || rotation == -90) {
        a = 0, bb = 1, c = -1, d = 0, e = double{b[3]} + b[0], f = double{b[1]} - b[0];
    } else {
        return;
    }
    text += '[';
    for (int v : {a, bb, c, d}) {
        AppendInt(text, v);
        text += ' ';
    }
    // The sums are formed in single precision, as the box values are.
    AppendFixed(text, static_cast<float>(e));
    text += ' ';
    AppendFixed(text, static_cast<float>(f));
    text += "] concat\n";
}

// opened: set once the page's save is written, so that a failure after it
// knows there is something to close.
Status WritePageSetup(Document& doc, const Page& page, const PageFrame& frame, const PageLabels& labels,
                      bool& opened) {
    std::string text = "\n%%Page: ";
    if (frame.label) {
        text += labels.DscLabel(page.number);
    } else {
        AppendInt(text, page.number);
    }
    text += ' ';
    AppendInt(text, frame.ordinal != 0 ? frame.ordinal : page.number);
    text += '\n';
    AppendPlateColor(doc, text, page.dict.Get());
    text += "%%BeginPageSetup\n";
    text += frame.feature;
    text += "userdict /VelpraPageSave save put\n";
    text += "VelpraVars begin PDF begin VelpraVars/InitAll get exec\n";
    text += frame.setup;
    AppendRotation(text, page.pageBox, page.rotate);
    if (int32_t r = WriteOutput(doc, text)) return r;
    opened = true;
    if (page.scope) {
        if (int32_t r = page.scope->DefineResources()) return r;
    }
    if (page.annotations) {
        if (int32_t r = page.annotations->DefineAppearanceResources()) return r;
    }
    return WriteOutput(doc, "%%EndPageSetup\n");
}

Status WritePageClip(Document& doc, const Page& page, const PageFrame& frame) {
    const Box& b = frame.clipToView ? page.viewBox : page.pageBox;
    std::string text;
    AppendFixed(text, b[0]);
    text += ' ';
    AppendFixed(text, b[1]);
    text += ' ';
    AppendFixed(text, b[2] - b[0]);
    text += ' ';
    AppendFixed(text, b[3] - b[1]);
    text += " RC\n";
    if (int32_t r = WriteOutput(doc, text)) return r;
    if (page.scope) {
        return page.scope->InstantiatePatterns();
    }
    return 0;
}

// overAppearances (when set) paints over the appearances.
Status WritePageTrailer(Document& doc, const Page& page, const std::function<Status()>& overAppearances = {}) {
    if (page.annotations) {
        if (int32_t r = page.annotations->PaintAppearances()) return r;
    }
    if (overAppearances) {
        if (int32_t r = overAppearances()) return r;
    }
    return WriteOutput(doc,
        "VelpraVars/TermAll get exec end end\n"
        "userdict /VelpraPageSave get restore\n"
        "showpage\n"
        "%%PageTrailer\n"
        "%%EndPage\n");
}

// The end of a page that failed after its save: the dictionaries and the
// save are closed so the pages after it start from the document's state,
// and what it painted is erased instead of shown, so none of it reaches the
// next sheet.
Status WriteFailedPageClosing(Document& doc) {
    return WriteOutput(doc,
        "VelpraVars/TermAll get exec end end\n"
        "userdict /VelpraPageSave get restore\n"
        "erasepage\n"
        "%%PageTrailer\n"
        "%%EndPage\n");
}

Status WriteWholePage(Document& doc, const Page& page, const PageFrame& frame, const PageLabels& labels,
                      TransparencyFlattener& flattener, bool& opened) {
    if (int32_t r = WritePageSetup(doc, page, frame, labels, opened)) return r;
    if (int32_t r = WritePageClip(doc, page, frame)) return r;
    // Appearances are painted in the state the page began with, whatever
    // the content leaves behind.
    const bool annotated = page.annotations && page.annotations->Count() > 0;
    if (annotated) {
        if (int32_t r = WriteOutput(doc, "AQ\n")) return r;
    }
    const TransparencyFlattener::Rendering flattened = flattener.Prepare(page);
    if (int32_t r = flattener.WriteBefore(flattened)) return r;
    // The image holds the content up to its cut; what follows stays vector
    // over it.
    bool painted = false;
    if (page.translator && !flattened.replacesContent) {
        if (!flattened.heldImages.empty()) page.translator->SkipDoAt(flattened.heldImages);
        if (flattened.cut) {
            page.translator->BreakAt(flattened.cutRef, flattened.cutOffset, [&] {
                painted = true;
                return flattener.Paint(flattened);
            });
        }
        if (int32_t r = page.translator->Translate()) return r;
    }
    if (!painted && !flattened.overAppearances) {
        if (int32_t r = flattener.Paint(flattened)) return r;
    }
    if (annotated) {
        if (int32_t r = WriteOutput(doc, "AE\n")) return r;
    }
    if (flattened.overAppearances) {
        return WritePageTrailer(doc, page, [&] { return flattener.Paint(flattened); });
    }
    return WritePageTrailer(doc, page);
}

}  // namespace

Status PageList::OutputPage(uint32_t n, OutputMeter* meter, const PageFrame& frame) {
    if (n == 0 || n > pages_.size()) {
        // No page is current: what is recorded from here on belongs to no
        // page of the file, not to the page written before.
        currentPage_ = nullptr;
        registry_.SetCurrentPageScope(nullptr);
        return 0;
    }
    Page& page = *pages_[n - 1];
    currentPage_ = &page;
    BeginPageEmbedding(doc_, n);
    LoadPage(page);
    registry_.SetCurrentPageScope(page.scope.get());
    bool opened = false;
    if (!flattener_) flattener_ = std::make_unique<TransparencyFlattener>(doc_);
    const Status result = WriteWholePage(doc_, page, frame, labels_, *flattener_, opened);
    UnloadPage(page);
    // What the page read of the file need not stay resident while the host
    // asks for the next: a long document would keep all of it.
    doc_.mapping.ReleaseResident();
    // A host that refused bytes gets none more; any other failure still
    // closes the page, and the page's own code is what the caller sees.
    if (result != 0 && opened && (meter == nullptr || !meter->HostRefused())) {
        if (meter != nullptr) meter->LiftBudget();
        (void)WriteFailedPageClosing(doc_);
    }
    return result;
}

}  // namespace velpra
