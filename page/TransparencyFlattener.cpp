#include "page/TransparencyFlattener.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/ErrorCode.h"
#include "codec/CodecChannel.h"
#include "codec/FlattenLibrary.h"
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
    const double dpi = std::clamp(doc_.flattenDpi, kMinDpi, kMaxDpi);
    const double budget = doc_.limits.flattenedSampleBytes;
    const double w = area.box[2] - area.box[0], h = area.box[3] - area.box[1];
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
    rendering.box = area.box;
    rendering.samples.resize(size_t{rendering.width} * rendering.height * kComponents);
    const int32_t result = doc_.Flatten()->Entry().Render(
        module_, page.ref.number, page.ref.generation, rendering.box.data(), rendering.width, rendering.height,
        kComponents, rendering.samples.data(), rendering.samples.size());
    if (result != VELPRA_FLATTEN_OK) {
        RecordError(doc_, kErrGeneric, page.ref);
        ++doc_.transparencyApproximated;
        return Rendering{};
    }
    rendering.replacesContent = area.wholePage;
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
    std::vector<uint8_t> compressed;
    const char* filter = nullptr;
    if (Recompress(doc_, rendering.samples.data(), rendering.samples.size(), compressed, &filter) != 0) {
        RecordErrorAtOffset(doc_, kErrEncoding, 0);
        return kErrEncoding;
    }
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
    text += " scale\n/DeviceRGB setcolorspace\n<< /ImageType 1 /Width ";
    AppendInt(text, rendering.width);
    text += " /Height ";
    AppendInt(text, rendering.height);
    text += " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [";
    AppendInt(text, rendering.width);
    text += " 0 0 -";
    AppendInt(text, rendering.height);
    text += " 0 ";
    AppendInt(text, rendering.height);
    text += "]\n/DataSource currentfile /ASCII85Decode filter ";
    text += filter;
    text += " filter >> image\n";
    if (int32_t r = WriteOutput(doc_, text)) return r;
    CodecChannel encoder = MakeCodecChannel(doc_, 0, kAscii85Encoder, MakeNull());
    for (size_t start = 0; start < compressed.size(); start += kWritePiece) {
        const uint32_t n = static_cast<uint32_t>(std::min(kWritePiece, compressed.size() - start));
        if (encoder.Encode(compressed.data() + start, n) != 0) return kErrEncoding;
    }
    if (encoder.FinishEncoding() != 0) return kErrEncoding;
    return WriteOutput(doc_, "\ngrestore\n");
}

}  // namespace velpra
