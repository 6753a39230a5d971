#pragma once
// Paints a page's transparency as PostScript can: the area the transparent
// marks cover is rendered by the flattening module, with every mark beneath
// it, and painted as an image over the page's vector content. A page whose
// area covers most of it is painted as that one image instead.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Status.h"
#include "page/TransparencyScan.h"

struct VelpraFlattenDocument;

namespace velpra {

class Document;
class Page;

class TransparencyFlattener {
public:
    explicit TransparencyFlattener(Document& doc);
    TransparencyFlattener(const TransparencyFlattener&) = delete;
    TransparencyFlattener& operator=(const TransparencyFlattener&) = delete;
    ~TransparencyFlattener();

    // The rendering of a page's transparent area, made before its content is
    // written. An empty one paints nothing.
    struct Rendering {
        bool replacesContent = false;  // the image is the whole page
        uint32_t width = 0, height = 0;
        std::array<double, 4> box{};   // where it goes, default user space
        uint32_t components = 3;       // 3 RGB, 4 CMYK
        std::vector<uint8_t> samples;  // rows from the top
        ObjectRef page;                // charged for the embedded bytes
        // The rendering holds the content only up to this point of the
        // stream cutRef: it is painted there (cut true) instead of after it.
        bool cut = false;
        // The rendering holds the annotation appearances too: it is painted
        // after them.
        bool overAppearances = false;
        // Do's of images the rendering holds whole: the vector content
        // leaves them out (stream, offset where the Do ends).
        std::vector<std::pair<ObjectRef, uint32_t>> heldImages;
        ObjectRef cutRef;
        uint32_t cutOffset = 0;
    };

    // Looks for transparency on the page (once per page) and renders its
    // area when the module is there and flattening is on. Counts the page as
    // approximated when its transparency stays opaque; a failure of the
    // module is recorded and leaves the rendering empty.
    Rendering Prepare(const Page& page);
    // Before the page's content: keeps the page's default matrix for an
    // image painted after the content (nothing otherwise).
    Status WriteBefore(const Rendering& rendering);
    // Paints the rendering (nothing when it is empty).
    Status Paint(const Rendering& rendering);

private:
    // Cells over the page that transparent marks touch, as the module
    // marked them for the last page prepared (empty: not known).
    struct Grid {
        std::array<double, 4> region{};  // the page box
        uint32_t cols = 0, rows = 0;
        std::vector<uint8_t> cells;      // rows from the top
    };
    // A rectangle of the rendering's pixels painted as one image.
    struct Piece {
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };

    // The pixels of the rendering to paint: bands that hold the marked cells.
    std::vector<Piece> Pieces(const Rendering& rendering) const;
    // Whether every grid cell that box (default user space) touches is marked.
    bool Marked(const std::array<double, 4>& box) const;
    Status PaintPiece(const Rendering& rendering, const Piece& piece);
    const TransparencyArea& AreaOf(const Page& page);
    bool OpenModuleDocument();
    // The box to render: the extent of the marks the module finds
    // transparent (the scan's area when it cannot tell), clipped to the
    // page, or the page when it covers most of it (whole). none: the module
    // finds no transparent mark on the page.
    // options: the module's VELPRA_FLATTEN_WITH_ bits.
    std::array<double, 4> MarkedBox(const Page& page, const TransparencyArea& area, uint32_t options, bool& none,
                                    bool& whole);

    Document& doc_;
    std::unordered_map<uint32_t, TransparencyArea> areas_;  // by page number
    VelpraFlattenDocument* module_ = nullptr;
    bool moduleFailed_ = false;
    std::unique_ptr<TransparencyScan> scan_;
    Grid grid_;
    bool cmyk_ = false;  // the last page prepared paints in CMYK alone
};

}  // namespace velpra
