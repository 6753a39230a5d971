#include "page/TransparencyFlattener.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/ErrorCode.h"
#include "codec/CodecChannel.h"
#include "codec/FlattenLibrary.h"
#include "page/FlattenedImage.h"
#include "page/PageList.h"
#include "pdf/Document.h"
#include "pdf/FilterParameters.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

constexpr uint32_t kComponents = 3;
// Resolutions outside this range are taken as its nearest end.
constexpr uint32_t kMinDpi = 9;
constexpr uint32_t kMaxDpi = 2400;

// Encoded samples are written in pieces of this many bytes.
constexpr size_t kWritePiece = 1u << 20;

// Points beyond the transparent marks' extent rendered with them.
constexpr double kEdge = 0.5;

}  // namespace

TransparencyFlattener::TransparencyFlattener(Document& doc)
    : doc_(doc), scan_(std::make_unique<TransparencyScan>(doc)) {}

TransparencyFlattener::~TransparencyFlattener() {
    if (module_ != nullptr && doc_.Flatten() != nullptr) {
        doc_.Flatten()->Entry().Close(module_);
    }
}

const TransparencyArea& TransparencyFlattener::AreaOf(const Page& page) {
    if (auto it = areas_.find(page.number); it != areas_.end()) {
        return it->second;
    }
    TransparencyArea area;
    if (DictHas(doc_, page.dict.Get(), nm::Contents)) {
        area = scan_->ScanPage(DictGet(doc_, page.dict.Get(), nm::Contents), page.resources.Get(), page.pageBox);
    }
    scan_->ScanAnnotations(DictGet(doc_, page.dict.Get(), nm::Annots), area);
    if (area.tooDeep) {
        // What lies deeper is painted as it is.
        RecordError(doc_, kErrXObject, page.ref);
    }
    return areas_.emplace(page.number, area).first->second;
}

bool TransparencyFlattener::OpenModuleDocument() {
    if (module_ != nullptr) return true;
    if (moduleFailed_) return false;
    const FlattenLibrary* library = doc_.Flatten();
    int32_t result = 0;
    const size_t passwordLength = doc_.passwordCount;
    module_ = library->Entry().Open(doc_.view, doc_.fileSize, doc_.password.empty() ? nullptr : doc_.password.data(),
                                    passwordLength, &result);
    if (module_ == nullptr) {
        moduleFailed_ = true;
        RecordErrorAtOffset(doc_, kErrGeneric, 0);
    }
    return module_ != nullptr;
}

std::array<double, 4> TransparencyFlattener::MarkedBox(const Page& page, const TransparencyArea& area, bool& none,
                                                       bool& whole) {
    none = false;
    const Box& pb = page.pageBox;
    const double px0 = std::min(pb[0], pb[2]), px1 = std::max(pb[0], pb[2]);
    const double py0 = std::min(pb[1], pb[3]), py1 = std::max(pb[1], pb[3]);
    std::array<double, 4> box = area.box;
    whole = area.wholePage;
    const VelpraFlattenBoundFn bound = doc_.Flatten()->Entry().Bound;
    std::array<double, 4> found{};
    if (bound == nullptr ||
        bound(module_, page.ref.number, page.ref.generation, found.data()) != VELPRA_FLATTEN_OK) {
        return box;
    }
    if (found[0] == 0 && found[1] == 0 && found[2] == 0 && found[3] == 0) {
        none = true;  // nothing is painted with transparency after all
        return box;
    }
    // A little beyond the marks covers their anti-aliased edges.
    const double x0 = std::max(px0, found[0] - kEdge), x1 = std::min(px1, found[2] + kEdge);
    const double y0 = std::max(py0, found[1] - kEdge), y1 = std::min(py1, found[3] + kEdge);
    if (!(x1 > x0 && y1 > y0)) {
        none = true;  // everything transparent lies outside the page
        return box;
    }
    const double pageArea = (px1 - px0) * (py1 - py0);
    whole = (x1 - x0) * (y1 - y0) > TransparencyScan::kWholePageShare * pageArea;
    return whole ? std::array<double, 4>{px0, py0, px1, py1} : std::array<double, 4>{x0, y0, x1, y1};
}

TransparencyFlattener::Rendering TransparencyFlattener::Prepare(const Page& page) {
    Rendering rendering;
    const TransparencyArea& area = AreaOf(page);
    if (!area.found && !area.inAnnotations) {
        return rendering;
    }
    const bool can = doc_.flatten && doc_.Flatten() != nullptr && doc_.view != nullptr;
    if (!area.found || !can || !OpenModuleDocument()) {
        ++doc_.transparencyApproximated;
        return rendering;
    }
    if (area.inAnnotations) {
        ++doc_.transparencyApproximated;  // appearances are painted as they are
    }
    bool none = false, whole = false;
    const std::array<double, 4> box = MarkedBox(page, area, none, whole);
    if (none) {
        return rendering;
    }
    const double dpi = std::clamp(doc_.flattenDpi, kMinDpi, kMaxDpi);
    const double budget = doc_.limits.flattenedSampleBytes;
    const double w = box[2] - box[0], h = box[3] - box[1];
    double scale = dpi / 72.0;
    double pixels = std::ceil(w * scale) * std::ceil(h * scale);
    if (pixels * kComponents > budget) {
        scale *= std::sqrt(budget / (pixels * kComponents)) * 0.999;
        ++doc_.flattenedCoarser;
    }
    const double widthPixels = std::max(1.0, std::ceil(w * scale));
    const double heightPixels = std::max(1.0, std::ceil(h * scale));
    if (!(widthPixels * heightPixels * kComponents <= budget)) {
        ++doc_.transparencyApproximated;
        return rendering;
    }
    rendering.width = static_cast<uint32_t>(widthPixels);
    rendering.height = static_cast<uint32_t>(heightPixels);
    // The pixels cover the box exactly, a fraction of a pixel off the
    // resolution asked for, so the image registers with the vector marks.
    rendering.box = box;
    rendering.page = page.ref;
    rendering.samples.resize(size_t{rendering.width} * rendering.height * kComponents);
    const int32_t result = doc_.Flatten()->Entry().Render(
        module_, page.ref.number, page.ref.generation, rendering.box.data(), rendering.width, rendering.height,
        kComponents, rendering.samples.data(), rendering.samples.size());
    if (result != VELPRA_FLATTEN_OK) {
        RecordError(doc_, kErrGeneric, page.ref);
        ++doc_.transparencyApproximated;
        return Rendering{};
    }
    rendering.replacesContent = whole;
    return rendering;
}

Status TransparencyFlattener::WriteBefore(const Rendering& rendering) {
    if (rendering.samples.empty() || rendering.replacesContent) {
        return 0;
    }
    return WriteOutput(doc_, "userdict /VelpraFlattenMatrix matrix currentmatrix put\n");
}

Status TransparencyFlattener::Paint(const Rendering& rendering) {
    if (rendering.samples.empty()) {
        return 0;
    }
    const FlattenedImage image = FlattenedImage::FromRgb(rendering.samples, rendering.width, rendering.height);
    std::vector<uint8_t> compressed;
    if (EncodeToMemory(doc_, kFlateEncoder, image.rows.data(), image.rows.size(), compressed) != 0) {
        RecordErrorAtOffset(doc_, kErrEncoding, 0);
        return kErrEncoding;
    }
    if (int32_t r = ChargeEmbeddedBytes(doc_, compressed.size(), rendering.page)) return r;
    std::string text = "gsave\n";
    if (!rendering.replacesContent) {
        text += "userdict /VelpraFlattenMatrix get setmatrix\n";
    }
    AppendReal(text, static_cast<float>(rendering.box[0]));
    text += ' ';
    AppendReal(text, static_cast<float>(rendering.box[1]));
    text += " translate ";
    AppendReal(text, static_cast<float>(rendering.box[2] - rendering.box[0]));
    text += ' ';
    AppendReal(text, static_cast<float>(rendering.box[3] - rendering.box[1]));
    text += " scale\n" + image.colorSpace + " setcolorspace\n";
    // The samples are binary bytes of an exact count: whatever the image
    // leaves unread is skipped with the counted file, never run.
    text += "currentfile ";
    AppendInt(text, static_cast<int64_t>(compressed.size()));
    text += " () /SubFileDecode filter dup " + image.DecodeParms(rendering.width) + "/FlateDecode filter\n";
    text += "<< /ImageType 1 /Width ";
    AppendInt(text, rendering.width);
    text += " /Height ";
    AppendInt(text, rendering.height);
    text += " /BitsPerComponent ";
    AppendInt(text, image.bitsPerComponent);
    text += " /Decode " + image.DecodeArray() + " /ImageMatrix [";
    AppendInt(text, rendering.width);
    text += " 0 0 -";
    AppendInt(text, rendering.height);
    text += " 0 ";
    AppendInt(text, rendering.height);
    text += "] >> dup /DataSource 3 index put\n";
    AppendBeginData(text, "{image pop flushfile} exec\n", compressed.size());
    if (int32_t r = WriteOutput(doc_, text)) return r;
    for (size_t start = 0; start < compressed.size(); start += kWritePiece) {
        const uint32_t n = static_cast<uint32_t>(std::min(kWritePiece, compressed.size() - start));
        if (int32_t r = WriteOutput(doc_, compressed.data() + start, n)) return r;
    }
    return WriteOutput(doc_, "\n%%EndData\ngrestore\n");
}

}  // namespace velpra
