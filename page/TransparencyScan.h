#pragma once
// Finds the parts of a page that PostScript cannot paint as they are: marks
// under constant alpha, soft masks or blend modes, soft-masked images and
// knockout groups, looked for in the page's own content and in the forms,
// patterns and Type 3 glyphs it paints. A transparency group that sets none
// of these changes nothing and is not counted.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ScopedGuards.h"
#include "page/PageList.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

struct TransparencyArea {
    // Some mark of the page needs transparency.
    bool found = false;
    // Its extent is not known (text, shadings) or covers most of the page.
    bool wholePage = false;
    // An annotation appearance needs transparency (painted as it is).
    bool inAnnotations = false;
    // The structure is nested beyond the bounds: what lies deeper is not
    // looked at (and recorded).
    bool tooDeep = false;
    // The union of the transparent marks' extents clipped to the page box,
    // in default user space: llx, lly, urx, ury.
    std::array<double, 4> box{};
    // Where the content may be cut after its last transparent mark: at
    // cutOffset of the decoded stream cutRef, the first cutBytes of the
    // page's content bytes (PageContentBytes). Not when no such point is
    // known (hasCut false).
    bool hasCut = false;
    // The Do operators of the page's content that paint images needing
    // transparency: each stream and the offset where its Do ends. The
    // module finds such an image transparent over its whole extent, so a
    // flattened image painted after them holds all they paint.
    struct ImageDo {
        ObjectRef ref;
        uint32_t offset = 0;
        std::array<double, 4> box{};  // the image's extent, default user space
    };
    std::vector<ImageDo> transparentImageDos;
    ObjectRef cutRef;
    uint32_t cutOffset = 0;
    size_t cutBytes = 0;
};

// One stream of a page's content within its content bytes.
struct ContentPart {
    ObjectRef ref;
    size_t start = 0, length = 0;
};
// The decoded streams of a page's Contents, each followed by a line feed, as
// far as the decoding budget allows; parts (when not null) receives where
// each stream lies.
std::vector<uint8_t> PageContentBytes(Document& doc, PdfObject contents, std::vector<ContentPart>* parts);

class TransparencyScan {
public:
    explicit TransparencyScan(Document& doc);
    TransparencyScan(const TransparencyScan&) = delete;
    TransparencyScan& operator=(const TransparencyScan&) = delete;

    // Where the page's content paints with transparency. contents: the
    // page's Contents value; resources: its Resources dictionary (or null).
    TransparencyArea ScanPage(PdfObject contents, PdfObject resources, const Box& pageBox);
    // Marks inAnnotations when an appearance of annots needs transparency.
    void ScanAnnotations(PdfObject annots, TransparencyArea& area);

    // Whether content drawn with the resources can need transparency.
    bool ResourcesNeedTransparency(PdfObject resources);
    // Whether an XObject (a reference or stream) needs transparency by
    // itself: an image with a soft mask, a form with a knockout group or
    // with such resources.
    bool XObjectNeedsTransparency(PdfObject xobject);

    // A page area above this share of the page box is flattened whole.
    static constexpr double kWholePageShare = 0.7;

private:
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
    struct State {
        Matrix ctm;
        bool alpha = false;          // the ExtGState in force needs transparency
        bool fillPattern = false;    // the fill colour is a transparent pattern
        bool strokePattern = false;  // the same for strokes
        bool type3 = false;          // the font is a Type 3 font with transparency
        double lineWidth = 1;
    };
    static Matrix Concat(const Matrix& m, const Matrix& t);
    struct Extent {
        bool empty = true;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        void Add(double x, double y);
        void Add(const Extent& other);
    };
    // The extent of the box (x0, y0)-(x1, y1) under m.
    static Extent BoxExtent(const Matrix& m, double x0, double y0, double x1, double y1);

    bool Cached(PdfObject value, bool (TransparencyScan::*test)(PdfObject));
    bool ResourcesUncached(PdfObject resources);
    bool XObjectUncached(PdfObject xobject);
    bool PatternNeedsTransparency(PdfObject pattern);
    bool FontNeedsTransparency(PdfObject font);
    bool EntriesNeedTransparency(PdfObject resources, NameId kind, bool (TransparencyScan::*test)(PdfObject));
    bool Deeper(uint32_t& depth, bool (TransparencyScan::*test)(PdfObject), PdfObject value);

    // The content loop of ScanPage over the decoded bytes of the page.
    void Interpret(const std::vector<uint8_t>& data);
    void Operator(int32_t code, const uint8_t* data, uint32_t length, uint32_t* position);
    // Follows q, text objects and clips to find where the content may be cut
    // after the operator code, which ended at position.
    void Placement(int32_t code, uint32_t position);
    // Whether it painted an image that needs transparency.
    bool PaintXObject(NameId name);
    void AddPath(bool stroke, bool fill);
    void AddUnitSquare(const Matrix& m);
    void AddBox(const Matrix& m, double x0, double y0, double x1, double y1);
    void AddPoint(double x, double y);
    PdfObject Named(NameId kind, NameId name);
    void ClearOperands();

    Document& doc_;
    uint32_t resourceDepth_ = 0;
    std::unordered_map<ObjectRef, bool, ObjectRefHash> cache_;
    ActiveSet<ObjectRef> active_;
    bool tooDeep_ = false;

    // ScanPage's state.
    PdfObject resources_;
    State state_;
    std::vector<State> saved_;
    Extent path_;
    Extent marks_;
    bool unbounded_ = false;
    bool found_ = false;
    bool markedNow_ = false;  // the operator being interpreted made a transparent mark
    uint32_t depth_ = 0;      // q's open
    bool inText_ = false;
    bool pendingCut_ = false;  // a transparent mark awaits a place to cut after it
    bool clippedAfterMarks_ = false;
    size_t cut_ = 0;
    // Where image Do's needing transparency end in the page's content bytes,
    // and the images' extents.
    std::vector<std::pair<size_t, std::array<double, 4>>> imageDoEnds_;
    std::vector<double> numbers_;
    NameId lastName_ = 0;
};

}  // namespace velpra
