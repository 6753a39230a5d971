#include "api/PsDocumentWriter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "api/ResourceFactories.h"
#include "pdf/Document.h"
#include "page/PageLabels.h"
#include "page/PageList.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "page/TranslatingContentRunner.h"
#include "platform/ModuleResources.h"
#include "ps/OutputSink.h"
#include "ps/PrologText.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

Status WritePrologResource(Document& doc, uint32_t id) {
    const std::string text = PrologSetText(id);
    return WriteOutput(doc, text);
}

// The document runs inside a save of its own, so that what it defines (the
// prolog's dictionaries in userdict, the resources in the interpreter's
// categories) goes at its end and a document after it in the same job starts
// clean. The save is kept with the operand count and the dictionary-stack
// depth of that moment; the trailer returns both stacks to them (a page cut
// short may have left operands or dictionaries) and restores. It runs from
// the file, not as a procedure of the document, so no object made inside the
// save is in use when it is restored.
// (The count leaves out the three operands of the line itself.)
constexpr const char* kDocumentSave = "userdict /VelpraDocSave [count 3 sub countdictstack save] put\n";
constexpr const char* kDocumentRestore =
    "userdict /VelpraDocSave get aload pop 3 1 roll\n"
    "{countdictstack 1 index le {exit} if end} loop pop\n"
    "{count 2 sub 1 index le {exit} if 3 -1 roll pop} loop pop restore\n";

}  // namespace

// DSC bounding boxes are integers; the box is rounded outwards so that it
// still holds everything painted.
int64_t BoxInteger(float value, bool up) {
    const double rounded = up ? std::ceil(double{value}) : std::floor(double{value});
    return static_cast<int64_t>(std::clamp(rounded, -1e9, 1e9));
}

std::string CreationDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[64];
    if (std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y UTC", &utc) == 0) return {};
    return text;
}

// The document's Title from its information dictionary, empty when none.
std::string DocumentTitle(Document& doc) {
    if (doc.infoRef.number == 0) return {};
    ResolvedObject info(doc, MakeReference(doc.infoRef.number, doc.infoRef.generation));
    if (!info.Is(kDictionary)) return {};
    ResolvedObject title(doc, DictGet(doc, info.Get(), nm::Title));
    return TextStringToUtf8(doc, title.Get(), 200);
}

PsDocumentWriter::PsDocumentWriter(Document& doc, DocumentFrame frame) : doc_(doc), frame_(std::move(frame)) {}

PsDocumentWriter::~PsDocumentWriter() {
    pageList_.reset();
    DropRegistry();
    if (meter_) OutputMeter::Remove(doc_, meter_);
}

void PsDocumentWriter::StartOutputPart() {
    if (meter_) meter_->StartPart(OutputMeter::PartBudget(doc_));
}

void PsDocumentWriter::DropRegistry() {
    if (doc_.registry == registry_.get()) {
        doc_.registry = nullptr;
    }
    registry_.reset();
}

Status PsDocumentWriter::Begin() {
    registry_ = std::make_unique<ResourceRegistry>(doc_);
    contentRunner_ = std::make_unique<TranslatingContentRunner>(doc_);
    registry_->SetContentRunner(contentRunner_.get());
    InstallResourceFactories(*registry_, doc_);
    doc_.registry = registry_.get();
    pageList_ = std::make_unique<PageList>(doc_, *registry_);
    // A broken page tree records its errors and leaves fewer pages; the
    // document is still written.
    (void)pageList_->BuildPageList(doc_.pagesRef);
    if (frame_.standalone) pageList_->ReadLabels();
    if (frame_.select) {
        frame_.pages = frame_.select(PageCount());
        frame_.pagesKnown = true;
        frame_.select = nullptr;  // it may refer to the caller's options
    }
    meter_ = OutputMeter::Install(doc_);
    StartOutputPart();
    return WriteDocumentHeader();
}

uint32_t PsDocumentWriter::PageCount() const {
    return pageList_ ? pageList_->GetPageCount() : 0;
}

Status PsDocumentWriter::OutputGlobalResources() {
    if (setupEnded_) {
        return 0;
    }
    StartOutputPart();
    const Status result = registry_ ? registry_->DefineDocumentResources() : Status(0);
    if (result != 0 && meter_ && meter_->HostRefused()) {
        return result;
    }
    if (meter_) meter_->LiftBudget();
    const Status end = WriteSetupEnd();
    setupEnded_ = end == 0;
    return result != 0 ? result : end;
}

Status PsDocumentWriter::OutputPage(uint32_t pageNumber) {
    if (!pageList_) {
        return 0;
    }
    const bool inRange = pageNumber >= 1 && pageNumber <= PageCount();
    if (inRange && !setupEnded_) {
        if (int32_t r = OutputGlobalResources()) return r;
    }
    StartOutputPart();
    // Resources registered while the page is written count for this page.
    pageList_->SetCurrentNumber(pageNumber);
    PageFrame pageFrame = inRange ? MediaFrame(pageNumber) : PageFrame{};
    if (frame_.standalone && inRange) {
        pageFrame.ordinal = ++pagesWritten_;
        pageFrame.label = true;
    }
    int32_t result = pageList_->OutputPage(pageNumber, meter_.get(), pageFrame);
    pageList_->SetCurrentNumber(pageNumber);
    return result;
}

void PsDocumentWriter::End() {
    StartOutputPart();
    (void)WriteDocumentTrailer();
    if (pageList_) pageList_->Clear();
    if (registry_) registry_->ReleaseAll();
    pageList_.reset();
    DropRegistry();
}

Status PsDocumentWriter::WriteDocumentHeader() {
    if (!HasPrologResources()) {
        RecordError(doc_, kErrApplication, MakeNull());
        return kErrApplication;
    }
    if (int32_t r = WriteOutput(doc_, HeaderComments())) return r;

    if (int32_t r = WritePrologResource(doc_, 7003)) return r;
    if (int32_t r = WriteOutput(doc_, std::string(kDocumentSave) +
                                          "/currentpacking where{pop currentpacking true setpacking}if\n")) return r;
    documentSaved_ = true;
    if (int32_t r = WritePrologResource(doc_, 7004)) return r;
    if (int32_t r = WriteOutput(doc_, "VelpraVars begin PDF begin\n")) return r;
    for (uint32_t id : {7005u, 7006u, 7007u, 7012u, 7008u, 7009u, 7010u}) {
        if (int32_t r = WritePrologResource(doc_, id)) return r;
    }
    return WriteOutput(doc_,
        "currentdict readonly pop\n"
        "end end\n"
        "/currentpacking where {pop setpacking}if\n"
        "VelpraVars/DocInitAll{[ PDFText]{/docinitialize get exec}forall }put\n"
        "VelpraVars/InitAll{[PDF PDFText PDFImage]{/initialize get exec}forall initgs}put\n"
        "VelpraVars/TermAll{[PDFImage PDFText PDF]{/terminate get exec}forall}put\n" +
        std::string(frame_.standalone ? "%%EndProlog\n%%BeginSetup\n" : "") +
        DuplexFeature() +
        "VelpraVars begin PDF begin\n"
        "VelpraVars/DocInitAll get exec VelpraVars/InitAll get exec\n");
}

std::string PsDocumentWriter::DuplexFeature() const {
    if (!frame_.media.request || !frame_.media.duplex) return {};
    const bool tumble = frame_.media.tumble;
    return std::string("[{\n%%BeginFeature: *Duplex ") + (tumble ? "DuplexTumble" : "DuplexNoTumble") +
           "\n<</Duplex true /Tumble " + (tumble ? "true" : "false") +
           ">> setpagedevice\n%%EndFeature\n} stopped cleartomark\n";
}

std::string PsDocumentWriter::HeaderComments() {
    Box box = pageList_ ? pageList_->GetDocumentBox() : Box{};
    uint64_t pages = 0;
    const std::vector<bool> chosen = ChosenPages(pages);
    if (pageList_ && (frame_.pagesKnown || frame_.media.request)) {
        bool anyBox = false;
        for (uint32_t n = 1; n < chosen.size(); ++n) {
            if (!chosen[n]) continue;
            Box b = SheetBoxOf(*pageList_->PageAt(n));
            if (frame_.media.request) {
                b = PlacementOf(b).Apply(b);
            }
            box = !anyBox ? b : Box{std::min(box[0], b[0]), std::min(box[1], b[1]),
                                    std::max(box[2], b[2]), std::max(box[3], b[3])};
            anyBox = true;
        }
        if (!anyBox) box = Box{};
    }
    std::string header = std::string(frame_.eps ? "%!PS-Adobe-3.0 EPSF-3.0\n" : "%!PS-Adobe-3.0\n") +
        "%%Version: 1 3\n"
        "%%Creator: Brontec(R) VELPRA Plug-In 2.0\n";
    if (frame_.standalone) {
        if (const std::string title = DocumentTitle(doc_); !title.empty()) {
            header += "%%Title: " + CommentSafe(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(title.data()),
                                                                           title.size()),
                                                 200) +
                      "\n";
        }
        if (const std::string date = CreationDateText(); !date.empty()) {
            header += "%%CreationDate: " + date + "\n";
        }
        // Images, fonts and strings may be written as binary bytes.
        header += doc_.languageLevel == 2 ? "%%LanguageLevel: 2\n" : "%%LanguageLevel: 3\n";
        header += "%%DocumentData: Binary\n";
    }
    header += "%%BoundingBox: ";
    for (int i = 0; i < 4; ++i) {
        AppendInt(header, BoxInteger(box[i], i >= 2));
        header += i < 3 ? ' ' : '\n';
    }
    header += "%%HiResBoundingBox: ";
    for (int i = 0; i < 4; ++i) {
        AppendReal(header, box[i]);
        header += i < 3 ? ' ' : '\n';
    }
    if (frame_.media.request && pageList_) {
        // One line per distinct sheet, in the order first used.
        std::vector<std::string> sizes;
        for (uint32_t n = 1; n < chosen.size(); ++n) {
            if (!chosen[n]) continue;
            const Placement p = PlacementOf(SheetBoxOf(*pageList_->PageAt(n)));
            std::string size = std::to_string(std::lround(p.sheetWidth)) + " " +
                               std::to_string(std::lround(p.sheetHeight));
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(std::move(size));
        }
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::string name = sizes[i];
            std::replace(name.begin(), name.end(), ' ', 'x');
            header += (i == 0 ? "%%DocumentMedia: " : "%%+ ") + name + " " + sizes[i] + " 0 () ()\n";
        }
    }
    header += "%%Pages: ";
    AppendInt(header, static_cast<int64_t>(pages));
    header += "\n%%EndComments\n";
    if (frame_.standalone) header += "%%BeginProlog\n";
    return header;
}

std::vector<bool> PsDocumentWriter::ChosenPages(uint64_t& written) const {
    const uint32_t count = PageCount();
    if (!frame_.pagesKnown) {
        written = count;
        std::vector<bool> all(uint64_t{count} + 1, true);
        if (!all.empty()) all[0] = false;
        return all;
    }
    // Runs are counted as they are; which pages they cover is marked in a
    // difference array, so that long or repeated runs cost no more.
    std::vector<int64_t> marks(uint64_t{count} + 2, 0);
    written = 0;
    for (auto [first, last] : frame_.pages) {
        const uint32_t lo = std::max(std::min(first, last), 1u);
        const uint32_t hi = std::min(std::max(first, last), count);
        if (lo > hi) continue;
        written += uint64_t{hi} - lo + 1;
        ++marks[lo];
        --marks[uint64_t{hi} + 1];
    }
    std::vector<bool> chosen(uint64_t{count} + 1, false);
    int64_t depth = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        depth += marks[n];
        chosen[n] = depth > 0;
    }
    return chosen;
}

Box PsDocumentWriter::Placement::Apply(const Box& box) const {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& [x, y] : {std::pair{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}}) {
        const double u = a * x + c * y + e, v = b * x + d * y + f;
        x0 = std::min(x0, u), y0 = std::min(y0, v), x1 = std::max(x1, u), y1 = std::max(y1, v);
    }
    return Box{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

PsDocumentWriter::Placement PsDocumentWriter::PlacementOf(const Box& box) const {
    const MediaRequest& media = frame_.media;
    // A box may be given with its corners in any order.
    const double x0 = std::min(box[0], box[2]), y0 = std::min(box[1], box[3]);
    const double w = std::clamp(std::fabs(double{box[2]} - box[0]), 1.0, 1e6);
    const double h = std::clamp(std::fabs(double{box[3]} - box[1]), 1.0, 1e6);
    const double y1 = std::max(box[1], box[3]);
    Placement p;
    double scale = 1;
    bool turned = false;
    const bool ownSheet = media.width <= 0 || media.height <= 0;
    if (ownSheet) {
        // Sheets are asked for in whole points, rounded up so that no edge
        // of the page is cut off (a hair over a whole point is noise).
        p.sheetWidth = std::ceil(w - 0.01);
        p.sheetHeight = std::ceil(h - 0.01);
    } else {
        p.sheetWidth = std::min(double{media.width}, 1e6);
        p.sheetHeight = std::min(double{media.height}, 1e6);
        // A landscape page too wide for a portrait sheet (or the reverse)
        // is turned onto it, as other PDF printing tools do.
        turned = (w > h && p.sheetWidth < p.sheetHeight && w > p.sheetWidth) ||
                 (w < h && p.sheetWidth > p.sheetHeight && h > p.sheetHeight);
    }
    const double across = turned ? h : w, up = turned ? w : h;  // the page's extent on the sheet
    if (media.width > 0 && media.height > 0) {
        const double fit = std::min(p.sheetWidth / across, p.sheetHeight / up);
        if ((fit < 1 && media.shrink) || (fit > 1 && media.expand)) scale = fit;
    }
    // A page on a sheet of its own size stays at its corner.
    const bool centred = media.center && !ownSheet;
    const double marginX = centred ? (p.sheetWidth - across * scale) / 2 : 0;
    const double marginY = centred ? (p.sheetHeight - up * scale) / 2 : 0;
    if (turned) {
        // (x, y) -> (-y, x): the top of the page goes to the sheet's left.
        p.a = 0, p.b = scale, p.c = -scale, p.d = 0;
        p.e = marginX + y1 * scale;
        p.f = marginY - x0 * scale;
    } else {
        p.a = scale, p.d = scale;
        p.e = marginX - x0 * scale;
        p.f = marginY - y0 * scale;
    }
    return p;
}

Box PsDocumentWriter::SheetBoxOf(const Page& page) const {
    // A document of its own is printed as viewers show it: its sheets have
    // the size of the crop box, not of the bleed around it.
    if (frame_.standalone && frame_.media.request) return RotatedBoxFor(page.pageBox, page.rotate, page.viewBox);
    return page.outputBox;
}

PageFrame PsDocumentWriter::MediaFrame(uint32_t pageNumber) const {
    PageFrame pageFrame;
    const Page* page = pageList_ ? pageList_->PageAt(pageNumber) : nullptr;
    if (!frame_.media.request || page == nullptr) return pageFrame;
    const Placement p = PlacementOf(SheetBoxOf(*page));
    pageFrame.clipToView = frame_.standalone;
    const std::string w = std::to_string(std::lround(p.sheetWidth));
    const std::string h = std::to_string(std::lround(p.sheetHeight));
    // A device that cannot give the size prints on what it has.
    pageFrame.feature = "%%PageMedia: " + w + "x" + h + "\n[{\n%%BeginFeature: *PageSize " + w + "x" + h +
                        "\n<</PageSize [" + w + " " + h + "]>> setpagedevice\n%%EndFeature\n} stopped cleartomark\n";
    if (!p.IsIdentity()) {
        std::string& text = pageFrame.setup;
        text += '[';
        for (const double value : {p.a, p.b, p.c, p.d, p.e, p.f}) {
            if (text.back() != '[') text += ' ';
            AppendReal(text, static_cast<float>(value));
        }
        text += "] concat\n";
    }
    return pageFrame;
}

Status PsDocumentWriter::WriteSetupEnd() {
    return WriteOutput(doc_, "VelpraVars/TermAll get exec end end\n%%EndSetup\n");
}

Status PsDocumentWriter::WriteDocumentTrailer() {
    // Without the save (the header's writes failed before it) there is
    // nothing to restore.
    return WriteOutput(doc_, std::string("%%Trailer\n") + (documentSaved_ ? kDocumentRestore : "") + "%%EOF\n");
}

}  // namespace velpra
