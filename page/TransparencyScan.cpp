/*
 * Finds where a page paints with transparency and the box in default user space that those marks
 * cover. ScanPage first asks the resource tests whether anything the page can reach is
 * transparent, and decodes the content only if so. Interpret then hands each operator to Operator,
 * which follows the graphics state and grows marks_, and after it to Placement, which looks for a
 * point in the stream where an image could go. The resource tests call one another through Cached
 * and share cache_, active_ and tooDeep_, so an answer found for one page serves the next.
 * ScanAnnotations uses the same tests but gives only a yes or no.
 */
#include "page/TransparencyScan.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/ErrorCode.h"
#include "graphics/ExtGStateResource.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/Tokenizer.h"
#include "xobjects/ImageXObject.h"

namespace velpra {

namespace {

// Graphics states saved at one time that the scan follows; deeper saves
// share the innermost one.
constexpr size_t kMaxSavedStates = 1024;
// Numbers an operator takes at most (the rest are let go).
constexpr size_t kMaxNumbers = 64;

// A reference to a name does not match, since nothing is resolved here.
bool IsNamed(PdfObject value, NameId name) {
    return IsDirect(value, kName) && static_cast<NameId>(PayloadOf(value)) == name;
}

}  // namespace

// m, then t.
TransparencyScan::Matrix TransparencyScan::Concat(const Matrix& m, const Matrix& t) {
    // Points are row vectors, so the order matters: with m scaling by 2 and t moving by 10, x = 3
    // goes to 6 and then 16, while the reverse order gives 26.
    return Matrix{m.a * t.a + m.b * t.c,       m.a * t.b + m.b * t.d,       m.c * t.a + m.d * t.c,
                  m.c * t.b + m.d * t.d,       m.e * t.a + m.f * t.c + t.e, m.e * t.b + m.f * t.d + t.f};
}

void TransparencyScan::Extent::Add(double x, double y) {
    // A point that overflowed or came out as NaN is dropped, so it cannot spoil the bounds
    // gathered so far.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    // The first point sets both corners; taking the minimum with the initial values could stretch
    // the box to a place nothing touched.
    if (empty) {
        x0 = x1 = x, y0 = y1 = y;
        empty = false;
        return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
}

// Two opposite corners are enough because x0 <= x1 and y0 <= y1 hold once an extent is not empty.
// An empty one is skipped, as its corners mean nothing.
void TransparencyScan::Extent::Add(const Extent& other) {
    if (!other.empty) {
        Add(other.x0, other.y0);
        Add(other.x1, other.y1);
    }
}

TransparencyScan::TransparencyScan(Document& doc) : doc_(doc), resources_(MakeNull()) {}

bool TransparencyScan::Cached(PdfObject value, bool (TransparencyScan::*test)(PdfObject)) {
    if (!IsReference(value)) {
        // A direct value has no object reference to serve as a key, so it is tested anew each time
        // and only the depth limit bounds its recursion.
        return Deeper(resourceDepth_, test, value);
    }
    const ObjectRef ref = RefKey(value);
    if (auto it = cache_.find(ref); it != cache_.end()) {
        return it->second;
    }
    // Marks ref as being tested until this call returns. Entry is refused for a reference already
    // under test or for too much nesting, and Contains tells the two apart. A refused answer is
    // not put in cache_: for a form that names itself, the outer test is still running and stores
    // the result.
    ActiveEntry<ObjectRef> entry(active_, ref, doc_.limits.formDepth);
    if (!entry.Entered()) {
        // A structure that leads back to itself adds nothing new.
        if (!active_.Contains(ref)) tooDeep_ = true;
        return false;
    }
    // The test gets the reference rather than the resolved object, and resolves it itself.
    const bool result = Deeper(resourceDepth_, test, value);
    cache_[ref] = result;
    return result;
}

// Bounds the recursion at formDepth. False then means "not looked at" rather than "opaque", which
// is why tooDeep_ is set for ScanPage and ScanAnnotations to pass on.
bool TransparencyScan::Deeper(uint32_t& depth, bool (TransparencyScan::*test)(PdfObject), PdfObject value) {
    DepthGuard guard(depth, doc_.limits.formDepth);
    if (!guard.Entered()) {
        tooDeep_ = true;
        return false;
    }
    return (this->*test)(value);
}

bool TransparencyScan::ResourcesNeedTransparency(PdfObject resources) {
    return Cached(resources, &TransparencyScan::ResourcesUncached);
}

bool TransparencyScan::XObjectNeedsTransparency(PdfObject xobject) {
    return Cached(xobject, &TransparencyScan::XObjectUncached);
}

// Stops at the first transparent entry. Values go to the test unresolved, so that references reach
// Cached with their key intact.
bool TransparencyScan::EntriesNeedTransparency(PdfObject resources, NameId kind,
                                               bool (TransparencyScan::*test)(PdfObject)) {
    ResolvedObject table(doc_, DictGet(doc_, resources, kind));
    if (!table.Is(kDictionary)) {
        return false;
    }
    const uint32_t count = DictCount(doc_, table.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const DictEntry entry = DictEntryAt(doc_, table.Get(), i);
        if (entry.key != 0 && (this->*test)(entry.value)) {
            return true;
        }
    }
    return false;
}

// Answers for what the dictionary lists, whether or not the content uses it. Graphics states come
// first because they need no descent into further resources, while the other three kinds can lead
// back here.
bool TransparencyScan::ResourcesUncached(PdfObject value) {
    ResolvedObject resources(doc_, value);
    if (!resources.Is(kDictionary)) {
        return false;
    }
    auto gstate = [](TransparencyScan& self, PdfObject v) { return ExtGStateIsTransparent(self.doc_, v); };
    ResolvedObject states(doc_, DictGet(doc_, resources.Get(), nm::ExtGState));
    if (states.Is(kDictionary)) {
        const uint32_t count = DictCount(doc_, states.Get());
        for (uint32_t i = 0; i < count; ++i) {
            const DictEntry entry = DictEntryAt(doc_, states.Get(), i);
            if (entry.key != 0 && gstate(*this, entry.value)) {
                return true;
            }
        }
    }
    return EntriesNeedTransparency(resources.Get(), nm::XObject, &TransparencyScan::XObjectNeedsTransparency) ||
           EntriesNeedTransparency(resources.Get(), nm::Pattern, &TransparencyScan::PatternNeedsTransparency) ||
           EntriesNeedTransparency(resources.Get(), nm::Font, &TransparencyScan::FontNeedsTransparency);
}

// Only images and forms can answer true. An image is judged by its own masks, a form by its group
// and then by its resources; its content is not read.
bool TransparencyScan::XObjectUncached(PdfObject value) {
    ResolvedObject xobject(doc_, value);
    if (!xobject.Is(kStream)) {
        return false;
    }
    const PdfObject dict = StreamDict(doc_, xobject.Get());
    const PdfObject subtype = DictGet(doc_, dict, nm::Subtype);
    if (IsNamed(subtype, nm::Image)) {
        // A soft mask that is all or nothing is painted exactly.
        const PdfObject mask = DictGet(doc_, dict, LookupOrAddName(doc_, "SMask"));
        if (IsReference(mask) && !ImageXObject::PaintsSoftMaskExactly(doc_, value)) {
            return true;
        }
        // A value above 0 means the image data carries its own soft mask, so no SMask entry is
        // needed for the image to be transparent.
        const PdfObject inData = DictGet(doc_, dict, LookupOrAddName(doc_, "SMaskInData"));
        return IsNumber(inData) && NumberOf(inData) > 0;
    }
    if (!IsNamed(subtype, nm::Form)) {
        return false;
    }
    // Only a knockout group counts by itself. Any other group is transparent only if something in
    // the form's resources is.
    ResolvedObject group(doc_, DictGet(doc_, dict, LookupOrAddName(doc_, "Group")));
    if (group.Is(kDictionary)) {
        const PdfObject knockout = DictGet(doc_, group.Get(), nm::K);
        if (IsDirect(knockout, kBoolean) && PayloadOf(knockout) != 0) {
            return true;
        }
    }
    return ResourcesNeedTransparency(DictGet(doc_, dict, nm::Resources));
}

// A tiling pattern is a stream judged by its resources; a shading pattern is a dictionary judged
// by its own ExtGState. The pattern itself is not cached, so one whose direct Resources lead back
// to it is stopped by the depth limit, not by active_.
bool TransparencyScan::PatternNeedsTransparency(PdfObject value) {
    ResolvedObject pattern(doc_, value);
    if (pattern.Is(kStream)) {
        return ResourcesNeedTransparency(DictGet(doc_, StreamDict(doc_, pattern.Get()), nm::Resources));
    }
    return pattern.Is(kDictionary) && ExtGStateIsTransparent(doc_, DictGet(doc_, pattern.Get(), nm::ExtGState));
}

// Type 3 glyphs are content streams that can use resources of their own; glyphs of other font
// types are plain shapes, so those fonts answer false.
bool TransparencyScan::FontNeedsTransparency(PdfObject value) {
    ResolvedObject font(doc_, value);
    return font.Is(kDictionary) && IsNamed(DictGet(doc_, font.Get(), nm::Subtype), nm::Type3) &&
           ResourcesNeedTransparency(DictGet(doc_, font.Get(), nm::Resources));
}

// N is either one appearance stream or a dictionary of them by state. Every state is tested until
// one is transparent, since the annotation's current state is not consulted. An area already
// marked inAnnotations is left as it is.
void TransparencyScan::ScanAnnotations(PdfObject annots, TransparencyArea& area) {
    ResolvedObject list(doc_, annots);
    if (!list.Is(kArray)) {
        return;
    }
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count && !area.inAnnotations; ++i) {
        ResolvedObject annot(doc_, ArrayAt(doc_, list.Get(), i));
        if (!annot.Is(kDictionary)) continue;
        ResolvedObject ap(doc_, DictGet(doc_, annot.Get(), nm::AP));
        if (!ap.Is(kDictionary)) continue;
        PdfObject normal = DictGet(doc_, ap.Get(), nm::N);
        ResolvedObject states(doc_, normal);
        if (states.Is(kStream)) {
            area.inAnnotations = XObjectNeedsTransparency(normal);
        } else if (states.Is(kDictionary)) {
            const uint32_t n = DictCount(doc_, states.Get());
            for (uint32_t k = 0; k < n && !area.inAnnotations; ++k) {
                const DictEntry entry = DictEntryAt(doc_, states.Get(), k);
                area.inAnnotations = entry.key != 0 && XObjectNeedsTransparency(entry.value);
            }
        }
    }
    // Joined with the value already there, so that what ScanPage reported is kept.
    area.tooDeep = area.tooDeep || tooDeep_;
}

// Joins the page's content streams and, when parts is given, records where each one lies. Streams
// of 5 and 7 bytes give parts at 0 and 6 and 14 bytes in all, as each is followed by a newline.
// Elements that are not streams get no part, and contents that are neither an array nor a
// reference give no bytes.
std::vector<uint8_t> PageContentBytes(Document& doc, PdfObject contents, std::vector<ContentPart>* parts) {
    ResolvedObject value(doc, contents);
    std::vector<ObjectRef> refs;
    if (value.Is(kArray)) {
        const uint32_t count = ArrayCount(doc, value.Get());
        for (uint32_t i = 0; i < count; ++i) {
            PdfObject element = ArrayAt(doc, value.Get(), i);
            if (IsReference(element)) refs.push_back(RefKey(element));
        }
    } else if (IsReference(contents)) {
        refs.push_back(RefKey(contents));
    }
    std::vector<uint8_t> data;
    for (const ObjectRef& ref : refs) {
        OwnedObject stream = ResolveObject(doc, ref);
        if (!stream.Is(kStream)) continue;
        std::vector<uint8_t> part;
        StreamReader reader(doc, ref, stream.Get());
        (void)reader.DecodeStreamAll(part);  // the translator records what fails
        // The limit counts the newline too. Joining stops before the stream that would pass it, so
        // the result is a run of whole streams from the start.
        if (data.size() + part.size() + 1 > doc.limits.decodedStreamBytes) break;
        if (parts != nullptr) parts->push_back(ContentPart{ref, data.size(), part.size()});
        data.insert(data.end(), part.begin(), part.end());
        // White space between streams keeps a token at the end of one from running into the first
        // token of the next.
        data.push_back('\n');
    }
    return data;
}

TransparencyArea TransparencyScan::ScanPage(PdfObject contents, PdfObject resources, const Box& pageBox) {
    TransparencyArea area;
    // resources_ only borrows the dictionary, so held has to live until Interpret is done.
    ResolvedObject held(doc_, resources);
    resources_ = held.Get();
    state_ = State{};
    saved_.clear();
    path_ = Extent{};
    marks_ = Extent{};
    unbounded_ = found_ = false;
    ClearOperands();

    // Nothing to look for when no resource can carry transparency (inline
    // images have no soft masks).
    if (!ResourcesNeedTransparency(resources)) {
        area.tooDeep = tooDeep_;
        return area;
    }
    std::vector<ContentPart> parts;
    const std::vector<uint8_t> data = PageContentBytes(doc_, contents, &parts);
    depth_ = 0;
    inText_ = pendingCut_ = clippedAfterMarks_ = markedNow_ = false;
    cut_ = 0;
    imageDoEnds_.clear();
    Interpret(data);
    ClearOperands();
    resources_ = MakeNull();
    // Where the image may be painted: after the last transparent mark, with
    // no q open and outside text, and no clip set there since the first.
    // Both run in content order: one pass over the parts places every Do.
    size_t at = 0;
    for (const auto& [end, box] : imageDoEnds_) {
        while (at < parts.size() && end > parts[at].start + parts[at].length) ++at;
        if (at == parts.size()) break;
        const ContentPart& part = parts[at];
        // With parts at 0 (5 bytes) and 6 (7 bytes), an end of 9 becomes offset 3 in the second.
        // An end of 6 has passed the first part but lies at the very start of the second, where no
        // Do can have ended, so it is left out.
        if (end > part.start) {
            area.transparentImageDos.push_back({part.ref, static_cast<uint32_t>(end - part.start), box});
        }
    }
    // pendingCut_ still being set means that no usable point followed the last mark. A cut at the
    // very end of the data is not reported, since nothing is painted after it.
    if (found_ && cut_ > 0 && !pendingCut_ && !clippedAfterMarks_ && cut_ < data.size()) {
        for (const ContentPart& part : parts) {
            // Both ends count: the newline after each part makes the next one start one past this
            // end, so a cut belongs to one part only.
            if (cut_ >= part.start && cut_ <= part.start + part.length) {
                area.cutRef = part.ref;
                area.cutOffset = static_cast<uint32_t>(cut_ - part.start);
                area.cutBytes = cut_;
                area.hasCut = true;
                break;
            }
        }
    }

    area.found = found_;
    area.tooDeep = tooDeep_;
    if (!found_) {
        return area;
    }
    // The box may name its corners in any order, so they are sorted before the area is taken.
    const double px0 = std::min(pageBox[0], pageBox[2]), px1 = std::max(pageBox[0], pageBox[2]);
    const double py0 = std::min(pageBox[1], pageBox[3]), py1 = std::max(pageBox[1], pageBox[3]);
    const double pageArea = (px1 - px0) * (py1 - py0);
    area.box = {px0, py0, px1, py1};
    // Without a known extent the whole page is the only box sure to hold the marks.
    if (unbounded_ || marks_.empty || pageArea <= 0) {
        area.wholePage = true;
        return area;
    }
    // Half a point beyond the marks covers their anti-aliased edges.
    const double x0 = std::max(px0, marks_.x0 - 0.5), x1 = std::min(px1, marks_.x1 + 0.5);
    const double y0 = std::max(py0, marks_.y0 - 0.5), y1 = std::min(py1, marks_.y1 + 0.5);
    if (x1 <= x0 || y1 <= y0) {
        area.found = false;  // everything transparent lies outside the page
        return area;
    }
    area.box = {x0, y0, x1, y1};
    // Compared after clipping, so a mark that runs far off the page counts only for what shows on
    // it.
    area.wholePage = (x1 - x0) * (y1 - y0) > kWholePageShare * pageArea;
    if (area.wholePage) area.box = {px0, py0, px1, py1};
    return area;
}

void TransparencyScan::ClearOperands() {
    numbers_.clear();
    lastName_ = 0;
}

// Operands gather in numbers_ and lastName_ until a keyword uses them, and are cleared after it
// whether or not it is an operator known here.
void TransparencyScan::Interpret(const std::vector<uint8_t>& bytes) {
    const uint8_t* data = bytes.data();
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    uint32_t position = 0;
    while (position < length) {
        PdfObject token;
        uint32_t consumed = 0;
        const uint32_t flags = Scan(doc_, data + position, length - position, &token, &consumed);
        // Moves on by at least one byte and never past the end, so a token reported with no length
        // cannot hold the loop in place.
        position += std::max<uint32_t>(1, std::min(consumed, length - position));
        if ((flags & kScanEnd) != 0) break;
        if ((flags & kScanError) != 0 || (flags & kScanToken) == 0) continue;
        if (IsDirect(token, kKeyword)) {
            const int32_t code = PayloadOf(token);
            // Operator may move position past inline image data. Placement runs after it, and so
            // sees the new offset and the markedNow_ it may have set.
            Operator(code, data, length, &position);
            ClearOperands();
            Placement(code, position);
        } else if (IsNumber(token)) {
            if (numbers_.size() < kMaxNumbers) numbers_.push_back(NumberOf(token));
        } else if (IsDirect(token, kName)) {
            lastName_ = static_cast<NameId>(PayloadOf(token));
        } else {
            Release(doc_, token);
        }
    }
}

// Depth and text state are updated before the cut is tried, so the closing operator itself can
// yield the point. In "q /X Do Q" with a transparent X, Do sets pendingCut_ at depth 1, and Q
// brings the depth to 0 and puts cut_ just after itself. A later mark starts this again, so the
// last one decides.
void TransparencyScan::Placement(int32_t code, uint32_t position) {
    if (code == OperatorCode("q")) ++depth_;
    if (code == OperatorCode("Q") && depth_ > 0) --depth_;
    if (code == OperatorCode("BT")) inText_ = true;
    if (code == OperatorCode("ET")) inText_ = false;
    // A clip set inside q ends with its Q, before a cut can be taken, so only one at depth 0 would
    // still clip an image painted there.
    if ((code == OperatorCode("W") || code == OperatorCode("W*")) && depth_ == 0 && found_) {
        clippedAfterMarks_ = true;
    }
    if (markedNow_) {
        pendingCut_ = true;
        markedNow_ = false;
    }
    if (pendingCut_ && depth_ == 0 && !inText_) {
        cut_ = position;
        pendingCut_ = false;
    }
}

PdfObject TransparencyScan::Named(NameId kind, NameId name) {
    if (name == 0 || !IsDirect(resources_, kDictionary)) {
        return MakeNull();
    }
    const PdfObject tableValue = DictGet(doc_, resources_, kind);
    if (IsDirect(tableValue, kDictionary)) {
        // Direct values live as long as the page's resources.
        return DictGet(doc_, tableValue, name);
    }
    // This table is held only until the function returns, so a direct value inside it must not be
    // handed out. Only a reference is, and the caller resolves that itself.
    ResolvedObject table(doc_, tableValue);
    const PdfObject entry = table.Is(kDictionary) ? DictGet(doc_, table.Get(), name) : MakeNull();
    return IsReference(entry) ? entry : MakeNull();
}

// Points are transformed as they are added, so a later cm does not move them. Curves add their
// control points too: a Bézier curve stays within their hull, so the box can be too large but not
// too small.
void TransparencyScan::AddPoint(double x, double y) {
    const Matrix& m = state_.ctm;
    path_.Add(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
}

// All four corners are needed once the matrix turns the box. Turned by 45 degrees, the unit
// square's corners (0,0) and (1,1) land on x = 0 both, while the other two reach x = -0.71 and
// 0.71.
TransparencyScan::Extent TransparencyScan::BoxExtent(const Matrix& m, double x0, double y0, double x1, double y1) {
    Extent e;
    for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        e.Add(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
    }
    return e;
}

void TransparencyScan::AddBox(const Matrix& m, double x0, double y0, double x1, double y1) {
    marks_.Add(BoxExtent(m, x0, y0, x1, y1));
    // Set even if no corner was finite. marks_ may then be empty, which ScanPage answers with the
    // whole page.
    found_ = markedNow_ = true;
}

void TransparencyScan::AddUnitSquare(const Matrix& m) { AddBox(m, 0, 0, 1, 1); }

void TransparencyScan::AddPath(bool stroke, bool fill) {
    // A pattern matters only to the operation that uses it: a transparent fill pattern does not
    // make a plain stroke transparent.
    const bool transparent = state_.alpha || (stroke && state_.strokePattern) || (fill && state_.fillPattern);
    if (transparent && !path_.empty) {
        Extent e = path_;
        if (stroke) {
            const Matrix& m = state_.ctm;
            const double scale = std::sqrt(std::max(std::fabs(m.a * m.d - m.b * m.c), 1e-12));
            // Uses the full line width on each side, not half, which leaves room for caps and
            // joins. A width of 4 under a scale of 2 widens the box by 8, though the line reaches
            // only 4 from its path. Widths below 1 count as 1, so hairlines get a margin too.
            const double half = std::max(state_.lineWidth, 1.0) * scale;
            e.x0 -= half, e.y0 -= half, e.x1 += half, e.y1 += half;
        }
        marks_.Add(e);
        found_ = markedNow_ = true;
    }
    // A painting operator ends the path even when it was opaque; otherwise its points would be
    // added to the next path.
    path_ = Extent{};
}

// Returns true only for a transparent image, whose Do the caller then records. A transparent form
// is added to the marks but returns false. Its content is not interpreted, so its BBox stands for
// all it may paint.
bool TransparencyScan::PaintXObject(NameId name) {
    const PdfObject reference = Named(nm::XObject, name);
    ResolvedObject xobject(doc_, reference);
    if (!xobject.Is(kStream)) {
        return false;
    }
    const PdfObject dict = StreamDict(doc_, xobject.Get());
    const bool transparent = state_.alpha || XObjectNeedsTransparency(reference);
    if (!transparent) {
        return false;
    }
    if (IsNamed(DictGet(doc_, dict, nm::Subtype), nm::Image)) {
        AddUnitSquare(state_.ctm);
        return true;
    }
    ResolvedObject bbox(doc_, DictGet(doc_, dict, nm::BBox));
    if (!bbox.Is(kArray) || ArrayCount(doc_, bbox.Get()) != 4) {
        // A form without a usable BBox could paint anywhere, so the extent is given up.
        unbounded_ = found_ = markedNow_ = true;
        return false;
    }
    double b[4];
    for (uint32_t i = 0; i < 4; ++i) b[i] = NumberOf(ArrayAt(doc_, bbox.Get(), i));
    Matrix m;
    ResolvedObject matrix(doc_, DictGet(doc_, dict, nm::Matrix));
    if (matrix.Is(kArray) && ArrayCount(doc_, matrix.Get()) == 6) {
        double v[6];
        for (uint32_t i = 0; i < 6; ++i) v[i] = NumberOf(ArrayAt(doc_, matrix.Get(), i));
        m = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    // The form's Matrix applies first, taking the box into the space of the page content, and the
    // current matrix then takes it to default user space.
    AddBox(Concat(m, state_.ctm), b[0], b[1], b[2], b[3]);
    return false;
}

void TransparencyScan::Operator(int32_t code, const uint8_t* data, uint32_t length, uint32_t* position) {
    const size_t n = numbers_.size();
    // Reads the k-th of the last count operands, so surplus numbers in front are ignored: with "9
    // 1 0 0 1 5 7 cm", num(0, 6) is the 1 after the 9. n must be at least count, or the index
    // wraps around.
    auto num = [&](size_t k, size_t count) { return numbers_[n - count + k]; };
    switch (code) {
        case OperatorCode("q"):
            if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
            break;
        case OperatorCode("Q"):
            if (!saved_.empty()) {
                state_ = saved_.back();
                saved_.pop_back();
            }
            break;
        case OperatorCode("cm"):
            if (n >= 6) {
                state_.ctm = Concat(Matrix{num(0, 6), num(1, 6), num(2, 6), num(3, 6), num(4, 6), num(5, 6)},
                                    state_.ctm);
            }
            break;
        case OperatorCode("w"):
            if (n >= 1) state_.lineWidth = std::fabs(num(0, 1));
            break;
        case OperatorCode("gs"): {
            const PdfObject gstate = Named(nm::ExtGState, lastName_);
            if (ExtGStateIsTransparent(doc_, gstate)) {
                // Part of the saved state, so a Q takes it back along with the matrix and the
                // patterns.
                state_.alpha = true;
            } else {
                // A state that sets any transparency entry back to its
                // opaque value ends the transparency in force.
                ResolvedObject dict(doc_, gstate);
                if (dict.Is(kDictionary)) {
                    for (std::string_view key : {"CA", "ca", "SMask", "BM"}) {
                        if (DictHas(doc_, dict.Get(), LookupOrAddName(doc_, key))) state_.alpha = false;
                    }
                }
            }
            break;
        }
        case OperatorCode("m"):
        case OperatorCode("l"):
            if (n >= 2) AddPoint(num(0, 2), num(1, 2));
            break;
        case OperatorCode("c"):
            if (n >= 6) {
                for (size_t k = 0; k < 6; k += 2) AddPoint(num(k, 6), num(k + 1, 6));
            }
            break;
        case OperatorCode("v"):
        case OperatorCode("y"):
            if (n >= 4) {
                AddPoint(num(0, 4), num(1, 4));
                AddPoint(num(2, 4), num(3, 4));
            }
            break;
        case OperatorCode("re"):
            if (n >= 4) {
                // Width and height may be negative, since Extent sorts the corners: "10 10 -4 5
                // re" spans x from 6 to 10.
                const double x = num(0, 4), y = num(1, 4), w = num(2, 4), h = num(3, 4);
                AddPoint(x, y);
                AddPoint(x + w, y + h);
                AddPoint(x + w, y);
                AddPoint(x, y + h);
            }
            break;
        case OperatorCode("S"):
        case OperatorCode("s"):
            AddPath(true, false);
            break;
        case OperatorCode("f"):
        case OperatorCode("F"):
        case OperatorCode("f*"):
            AddPath(false, true);
            break;
        case OperatorCode("B"):
        case OperatorCode("B*"):
        case OperatorCode("b"):
        case OperatorCode("b*"):
            AddPath(true, true);
            break;
        case OperatorCode("n"):
            path_ = Extent{};
            break;
        case OperatorCode("sh"):
            // A shading fills the current clip, which the scan does not follow, so its extent is
            // unknown.
            if (state_.alpha) unbounded_ = found_ = markedNow_ = true;
            break;
        case OperatorCode("Tj"):
        case OperatorCode("TJ"):
        case OperatorCode("'"):
        case OperatorCode("\""):
            // Text is not measured, so transparent text makes the extent unknown. Both patterns
            // are checked because the text rendering mode, which decides between fill and stroke,
            // is not followed.
            if (state_.alpha || state_.type3 || state_.fillPattern || state_.strokePattern) {
                unbounded_ = found_ = markedNow_ = true;
            }
            break;
        case OperatorCode("Tf"):
            state_.type3 = FontNeedsTransparency(Named(nm::Font, lastName_));
            break;
        case OperatorCode("scn"):
        case OperatorCode("SCN"): {
            // A pattern is chosen by name. When scn or SCN has only numbers, lastName_ is 0 and
            // the flag is cleared, as a plain colour replaces the pattern.
            const bool transparent =
                lastName_ != 0 && PatternNeedsTransparency(Named(nm::Pattern, lastName_));
            (code == OperatorCode("scn") ? state_.fillPattern : state_.strokePattern) = transparent;
            break;
        }
        case OperatorCode("sc"):
        case OperatorCode("g"):
        case OperatorCode("rg"):
        case OperatorCode("k"):
            state_.fillPattern = false;
            break;
        case OperatorCode("SC"):
        case OperatorCode("G"):
        case OperatorCode("RG"):
        case OperatorCode("K"):
            state_.strokePattern = false;
            break;
        case OperatorCode("Do"):
            if (PaintXObject(lastName_)) {
                const Extent image = BoxExtent(state_.ctm, 0, 0, 1, 1);
                // position is already just past the Do, which is the offset ScanPage later turns
                // into one within a single stream.
                imageDoEnds_.push_back({*position, {image.x0, image.y0, image.x1, image.y1}});
            }
            break;
        case OperatorCode("ID"): {
            // The samples run to the first "EI" between white space.
            uint32_t p = *position + 1;
            // Skipping the samples keeps their bytes from being read as operators. The white space
            // tests on both sides pass over an "EI" inside other bytes; if none fits, position
            // becomes length and the scan ends.
            while (p + 2 <= length &&
                   !(data[p] == 'E' && data[p + 1] == 'I' && IsScanWhiteSpace(data[p - 1]) &&
                     (p + 2 == length || IsScanWhiteSpace(data[p + 2])))) {
                ++p;
            }
            *position = std::min(length, p + 2);
            // The image is counted here because the EI is skipped with the samples and never
            // reaches this switch.
            if (state_.alpha) AddUnitSquare(state_.ctm);
            break;
        }
        default:
            break;
    }
}

}  // namespace velpra
