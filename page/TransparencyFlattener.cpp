/*
 * Renders the transparent parts of a page to samples through the document's flatten library and
 * writes them as PostScript images, over the vector content or in its place. Prepare comes first:
 * it scans the page, narrows the area, renders it and decides whether content is replaced, cut or
 * overlaid. WriteBefore must then run before the page's content, because it saves the matrix that
 * Paint returns to. Paint divides the samples into pieces and writes each. The cell grid left by
 * the last Prepare is shared state that Paint reads, so one page must be finished before the next
 * is prepared.
 */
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

// Resolutions outside this range are taken as its nearest end.
constexpr uint32_t kMinDpi = 9;
constexpr uint32_t kMaxDpi = 2400;

// Encoded samples are written in pieces of this many bytes.
constexpr size_t kWritePiece = 1u << 20;

// Points beyond the transparent marks' extent rendered with them: a
// PostScript fill paints every device pixel it touches, on coarse devices
// beyond the image's edge.
constexpr double kEdge = 2;
// The grid of cells the module marks where transparent marks touch: cells of
// this many points, at most this many a side.
constexpr double kCell = 4;
constexpr double kMaxCells = 2048;
// A flattened area is painted in bands of this many points, each as wide as
// the marks it holds.
constexpr double kBand = 16;

}  // namespace

// Only the scanner is made here; the module's document is opened when a page first needs
// rendering.
TransparencyFlattener::TransparencyFlattener(Document& doc)
    : doc_(doc), scan_(std::make_unique<TransparencyScan>(doc)) {}

// The module's handle is closed through the library that opened it. The document is held by
// reference and read here, so it must outlive the flattener.
TransparencyFlattener::~TransparencyFlattener() {
    if (module_ != nullptr && doc_.Flatten() != nullptr) {
        doc_.Flatten()->Entry().Close(module_);
    }
}

// The result is kept by page number, so a page is scanned once and its nesting error recorded
// once. The first call needs the page's dictionary and resources loaded.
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

// A failed open is remembered, so it is tried and recorded only once per flattener. The library
// pointer is used unchecked: Prepare tests it, and the file view, before calling.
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

// Narrows the scan's area to what the module finds painted with transparency. On return none means
// there is nothing to flatten, and whole means the page should become a single image. It also sets
// grid_ and cmyk_ for the steps that follow. Both are reset first, so when the module gives no
// answer the scan's box stands, the grid is empty and three components are used.
std::array<double, 4> TransparencyFlattener::MarkedBox(const Page& page, const TransparencyArea& area,
                                                       uint32_t options, bool& none, bool& whole) {
    none = false;
    const Box& pb = page.pageBox;
    // The corners of a page box may come in either order, so they are sorted before any width or
    // height is taken.
    const double px0 = std::min(pb[0], pb[2]), px1 = std::max(pb[0], pb[2]);
    const double py0 = std::min(pb[1], pb[3]), py1 = std::max(pb[1], pb[3]);
    std::array<double, 4> box = area.box;
    whole = area.wholePage;
    grid_ = Grid{};
    cmyk_ = false;
    const VelpraFlattenBoundFn bound = doc_.Flatten()->Entry().Bound;
    if (bound == nullptr || !(px1 > px0 && py1 > py0)) {
        return box;
    }
    Grid grid;
    grid.region = {px0, py0, px1, py1};
    // Cells grow only when the longer side exceeds 8192 points, which is 2048 cells of 4. A page
    // of 612 by 792 points keeps 4-point cells, in 153 columns and 198 rows.
    const double cell = std::max(kCell, std::max(px1 - px0, py1 - py0) / kMaxCells);
    grid.cols = static_cast<uint32_t>(std::clamp(std::ceil((px1 - px0) / cell), 1.0, kMaxCells));
    grid.rows = static_cast<uint32_t>(std::clamp(std::ceil((py1 - py0) / cell), 1.0, kMaxCells));
    grid.cells.resize(size_t{grid.cols} * grid.rows);
    std::array<double, 4> found{};
    uint32_t hints = 0;
    if (bound(module_, page.ref.number, page.ref.generation, grid.region.data(), grid.cols, grid.rows,
              grid.cells.data(), found.data(), options, &hints) != VELPRA_FLATTEN_OK) {
        return box;
    }
    cmyk_ = (hints & VELPRA_FLATTEN_HINT_CMYK) != 0;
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
    // The page is one image when the marks touch most of it.
    const size_t marked = static_cast<size_t>(std::count(grid.cells.begin(), grid.cells.end(), uint8_t{1}));
    whole = static_cast<double>(marked) > TransparencyScan::kWholePageShare * static_cast<double>(grid.cells.size());
    // The grid is kept only on this path; the earlier returns leave it empty, which Marked and
    // Pieces both test for.
    grid_ = std::move(grid);
    return whole ? std::array<double, 4>{px0, py0, px1, py1} : std::array<double, 4>{x0, y0, x1, y1};
}

// True only when every cell the box touches is marked. With an empty grid the answer is false, so
// no image is held back from the vector content.
bool TransparencyFlattener::Marked(const std::array<double, 4>& box) const {
    if (grid_.cells.empty()) return false;
    const double cellW = (grid_.region[2] - grid_.region[0]) / grid_.cols;
    const double cellH = (grid_.region[3] - grid_.region[1]) / grid_.rows;
    // Cells the box touches; beyond the page nothing is painted.
    const double c0 = std::floor((box[0] - grid_.region[0]) / cellW), c1 = std::floor((box[2] - grid_.region[0]) / cellW);
    // Rows count down from the top of the page. With a top of 792 and 4-point cells, a box from
    // 780 to 790 touches rows 0 to 3.
    const double r0 = std::floor((grid_.region[3] - box[3]) / cellH), r1 = std::floor((grid_.region[3] - box[1]) / cellH);
    // Written as a negated test so that a box with NaN coordinates is refused along with a
    // reversed one.
    if (!(c1 >= c0 && r1 >= r0)) return false;
    const auto x0 = static_cast<uint32_t>(std::clamp(c0, 0.0, grid_.cols - 1.0));
    const auto x1 = static_cast<uint32_t>(std::clamp(c1, 0.0, grid_.cols - 1.0));
    const auto y0 = static_cast<uint32_t>(std::clamp(r0, 0.0, grid_.rows - 1.0));
    const auto y1 = static_cast<uint32_t>(std::clamp(r1, 0.0, grid_.rows - 1.0));
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) {
            if (grid_.cells[size_t{y} * grid_.cols + x] == 0) return false;
        }
    }
    return true;
}

// Divides the rendering into rectangles, in pixels from its top left corner, that leave out bands
// without marks and the unmarked sides of the others. An image that replaces the content, or one
// without a grid, stays in one piece.
std::vector<TransparencyFlattener::Piece> TransparencyFlattener::Pieces(const Rendering& rendering) const {
    const uint32_t width = rendering.width, height = rendering.height;
    const std::array<double, 4>& box = rendering.box;
    if (rendering.replacesContent || grid_.cells.empty()) {
        return {Piece{0, 0, width, height}};
    }
    const double pixelW = (box[2] - box[0]) / width, pixelH = (box[3] - box[1]) / height;
    const double cellW = (grid_.region[2] - grid_.region[0]) / grid_.cols;
    const double cellH = (grid_.region[3] - grid_.region[1]) / grid_.rows;
    // At 300 dots per inch a pixel is 0.24 points high, so a band of 16 points is 67 rows. The
    // minimum of one row keeps the loop advancing.
    const uint32_t band = static_cast<uint32_t>(std::max(1.0, std::round(kBand / pixelH)));
    std::vector<Piece> pieces;
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t bottom = std::min(height, top + band);
        // The cell rows the band's pixel rows lie in, and the marked columns.
        const double yTop = box[3] - top * pixelH, yBottom = box[3] - bottom * pixelH;
        const auto r0 = static_cast<uint32_t>(
            std::clamp(std::floor((grid_.region[3] - yTop) / cellH), 0.0, grid_.rows - 1.0));
        const auto r1 = static_cast<uint32_t>(
            std::clamp(std::floor((grid_.region[3] - yBottom) / cellH), 0.0, grid_.rows - 1.0));
        // The columns start out crossed, so a band without a marked cell still has c0 above c1 and
        // is skipped.
        uint32_t c0 = grid_.cols, c1 = 0;
        for (uint32_t r = r0; r <= r1; ++r) {
            const uint8_t* row = grid_.cells.data() + size_t{r} * grid_.cols;
            for (uint32_t c = 0; c < grid_.cols; ++c) {
                if (row[c] == 0) continue;
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
            }
        }
        if (c0 > c1) continue;
        const double ux0 = grid_.region[0] + c0 * cellW, ux1 = grid_.region[0] + (c1 + 1) * cellW;
        // The left edge rounds down and the right edge up, so a pixel partly inside a marked cell
        // is kept.
        const auto x0 = static_cast<uint32_t>(std::clamp(std::floor((ux0 - box[0]) / pixelW), 0.0, static_cast<double>(width)));
        const auto x1 = static_cast<uint32_t>(std::clamp(std::ceil((ux1 - box[0]) / pixelW), 0.0, static_cast<double>(width)));
        if (x1 <= x0) continue;
        // Pieces overlap by a row, so no seam shows between them.
        const uint32_t rows = std::min(height, bottom + 1) - top;
        // A band with the same columns as the piece just above extends it instead of starting
        // another. With bands of 67 rows, the first piece has 68 rows; the second band starts at
        // 67 and adds 67, giving 135, because the shared row is already counted.
        if (!pieces.empty() && pieces.back().x == x0 && pieces.back().width == x1 - x0 &&
            pieces.back().y + pieces.back().height == top + 1) {
            pieces.back().height += rows - 1;
            continue;
        }
        pieces.push_back(Piece{x0, top, x1 - x0, rows});
    }
    return pieces;
}

// Returns a rendering without samples whenever nothing is to be flattened or flattening fails;
// WriteBefore and Paint then write nothing and the content is painted as vector. Pages that have
// transparency but could not be rendered are counted in transparencyApproximated.
TransparencyFlattener::Rendering TransparencyFlattener::Prepare(const Page& page) {
    Rendering rendering;
    const TransparencyArea& area = AreaOf(page);
    if (!area.found && !area.inAnnotations) {
        return rendering;
    }
    const bool can = doc_.flatten && doc_.Flatten() != nullptr && doc_.view != nullptr;
    if (!can || !OpenModuleDocument()) {
        ++doc_.transparencyApproximated;
        return rendering;
    }
    // Transparent appearances are rendered with the content and painted
    // over the appearances' own (opaque) painting.
    const uint32_t options = area.inAnnotations ? VELPRA_FLATTEN_WITH_ANNOTATIONS : 0;
    bool none = false, whole = false;
    const std::array<double, 4> box = MarkedBox(page, area, options, none, whole);
    if (none) {
        return rendering;
    }
    // CMYK pages keep their inks: rendered in CMYK, black stays black alone.
    const uint32_t components = cmyk_ ? 4 : 3;
    const double dpi = std::clamp(doc_.flattenDpi, kMinDpi, kMaxDpi);
    const double budget = doc_.limits.flattenedSampleBytes;
    const double w = box[2] - box[0], h = box[3] - box[1];
    double scale = dpi / 72.0;
    double pixels = std::ceil(w * scale) * std::ceil(h * scale);
    if (pixels * components > budget) {
        // The pixel count grows with the square of the scale, hence the root: four times the
        // budget halves the scale. The factor 0.999 leaves some room for rounding up to whole
        // pixels.
        scale *= std::sqrt(budget / (pixels * components)) * 0.999;
        ++doc_.flattenedCoarser;
    }
    const double widthPixels = std::max(1.0, std::ceil(w * scale));
    const double heightPixels = std::max(1.0, std::ceil(h * scale));
    // Rounding up, or the one-pixel minimum of a very thin box, can still exceed the budget. The
    // test is made in doubles, before the sizes are narrowed to 32 bits.
    if (!(widthPixels * heightPixels * components <= budget)) {
        ++doc_.transparencyApproximated;
        return rendering;
    }
    rendering.width = static_cast<uint32_t>(widthPixels);
    rendering.height = static_cast<uint32_t>(heightPixels);
    // The pixels cover the box exactly, a fraction of a pixel off the
    // resolution asked for, so the image registers with the vector marks.
    rendering.box = box;
    rendering.page = page.ref;
    rendering.components = components;
    rendering.samples.resize(size_t{rendering.width} * rendering.height * components);
    // With a cut, only the content up to it is rendered: what follows is
    // painted vector over the image.
    std::vector<uint8_t> prefix;
    // A cut is used only when part of the page is flattened and no annotations are rendered with
    // it. Content no longer than the cut has nothing left to paint after it, so it is rendered
    // without a prefix.
    if (area.hasCut && !whole && options == 0 && DictHas(doc_, page.dict.Get(), nm::Contents)) {
        prefix = PageContentBytes(doc_, DictGet(doc_, page.dict.Get(), nm::Contents), nullptr);
        if (prefix.size() > area.cutBytes) {
            prefix.resize(area.cutBytes);
            rendering.cut = true;
            rendering.cutRef = area.cutRef;
            rendering.cutOffset = area.cutOffset;
        }
    }
    const int32_t result = doc_.Flatten()->Entry().Render(
        module_, page.ref.number, page.ref.generation, rendering.box.data(), rendering.width, rendering.height,
        components, rendering.samples.data(), rendering.samples.size(), rendering.cut ? prefix.data() : nullptr,
        rendering.cut ? prefix.size() : 0, options);
    if (result != VELPRA_FLATTEN_OK) {
        RecordError(doc_, kErrGeneric, page.ref);
        ++doc_.transparencyApproximated;
        // A fresh rendering drops the samples and any cut already set, so the caller translates
        // the content without a break.
        return Rendering{};
    }
    rendering.replacesContent = whole;
    rendering.overAppearances = options != 0;
    if (!whole) {
        for (const TransparencyArea::ImageDo& image : area.transparentImageDos) {
            // An image whose whole box lies in marked cells is already in the rendering, so the
            // translator is told to skip it. One only partly covered is still painted as vector.
            if (Marked(image.box)) rendering.heldImages.emplace_back(image.ref, image.offset);
        }
    }
    return rendering;
}

// Content may leave another matrix behind, so the one in force before it is stored for PaintPiece.
// When the image replaces the content no content runs in between, and nothing needs storing.
Status TransparencyFlattener::WriteBefore(const Rendering& rendering) {
    if (rendering.samples.empty() || rendering.replacesContent) {
        return 0;
    }
    return WriteOutput(doc_, "userdict /VelpraFlattenMatrix matrix currentmatrix put\n");
}

// The pieces come from the grid of the latest Prepare, so the rendering must be the one that call
// returned. The first piece that fails ends the painting.
Status TransparencyFlattener::Paint(const Rendering& rendering) {
    if (rendering.samples.empty()) {
        return 0;
    }
    for (const Piece& piece : Pieces(rendering)) {
        if (int32_t r = PaintPiece(rendering, piece)) return r;
    }
    return 0;
}

Status TransparencyFlattener::PaintPiece(const Rendering& rendering, const Piece& piece) {
    const uint32_t components = rendering.components;
    const size_t rowBytes = size_t{piece.width} * components;
    std::vector<uint8_t> samples(rowBytes * piece.height);
    for (uint32_t y = 0; y < piece.height; ++y) {
        // Samples are packed without row padding, top row first, so a piece's row starts at its x
        // within the full rendering's row.
        const uint8_t* from =
            rendering.samples.data() + (size_t{piece.y + y} * rendering.width + piece.x) * components;
        std::copy(from, from + rowBytes, samples.begin() + static_cast<ptrdiff_t>(y * rowBytes));
    }
    // Predictors need Level 3 filters.
    const FlattenedImage image =
        FlattenedImage::FromSamples(samples, piece.width, piece.height, components, doc_.languageLevel >= 3);
    std::vector<uint8_t> compressed;
    const char* filter = nullptr;
    if (Recompress(doc_, image.rows.data(), image.rows.size(), compressed, &filter) != 0) {
        RecordErrorAtOffset(doc_, kErrEncoding, 0);
        return kErrEncoding;
    }
    // Compression and the byte charge both come before the first write, so a failure in either
    // leaves no open gsave in the output.
    if (int32_t r = ChargeEmbeddedBytes(doc_, compressed.size(), rendering.page)) return r;
    const std::array<double, 4>& box = rendering.box;
    const double pixelW = (box[2] - box[0]) / rendering.width, pixelH = (box[3] - box[1]) / rendering.height;
    // Pixel rows run down from the top of the box. With a top of 700 and pixels of 0.24 points, a
    // piece at row 67 with 68 rows spans 683.92 down to 667.6.
    const double x0 = box[0] + piece.x * pixelW, y1 = box[3] - piece.y * pixelH;
    const double y0 = box[3] - (piece.y + piece.height) * pixelH;
    std::string text = "gsave\n";
    if (!rendering.replacesContent) {
        text += "userdict /VelpraFlattenMatrix get setmatrix\n";
    }
    AppendReal(text, static_cast<float>(x0));
    text += ' ';
    AppendReal(text, static_cast<float>(y0));
    text += " translate ";
    AppendReal(text, static_cast<float>(piece.width * pixelW));
    text += ' ';
    AppendReal(text, static_cast<float>(y1 - y0));
    text += " scale\n" + image.colorSpace + " setcolorspace\n";
    // The samples are binary bytes of an exact count: whatever the image
    // leaves unread is skipped with the counted file, never run.
    text += "currentfile ";
    AppendInt(text, static_cast<int64_t>(compressed.size()));
    // The dup keeps the counted file on the stack below the decoding filter, where the final
    // flushfile needs it.
    text += " () /SubFileDecode filter dup " + image.DecodeParms(piece.width) + filter + " filter\n";
    text += "<< /ImageType 1 /Width ";
    AppendInt(text, piece.width);
    text += " /Height ";
    AppendInt(text, piece.height);
    text += " /BitsPerComponent ";
    AppendInt(text, image.bitsPerComponent);
    text += " /Decode " + image.DecodeArray() + " /ImageMatrix [";
    AppendInt(text, piece.width);
    // The negative height turns the image over: the top of the unit square maps to row 0, matching
    // samples stored from the top.
    text += " 0 0 -";
    AppendInt(text, piece.height);
    text += " 0 ";
    AppendInt(text, piece.height);
    // At this point index 3 is the decoding filter, below the two copies of the dictionary and the
    // key. One dictionary stays for image, which consumes it; pop then drops the filter and
    // flushfile empties the counted file.
    text += "] >> dup /DataSource 3 index put\n";
    // The steps are wrapped in a procedure so the interpreter has read all of them before image
    // starts taking bytes from the same file.
    AppendBeginData(text, "{image pop flushfile} exec\n", compressed.size());
    if (int32_t r = WriteOutput(doc_, text)) return r;
    // Two and a half mebibytes of data, for instance, go out as two full pieces and a half one.
    for (size_t start = 0; start < compressed.size(); start += kWritePiece) {
        const uint32_t n = static_cast<uint32_t>(std::min(kWritePiece, compressed.size() - start));
        if (int32_t r = WriteOutput(doc_, compressed.data() + start, n)) return r;
    }
    // The leading newline lies outside the counted bytes and puts the comment at the start of a
    // line, whatever the last data byte was.
    return WriteOutput(doc_, "\n%%EndData\ngrestore\n");
}

}  // namespace velpra
