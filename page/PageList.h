#pragma once
// Every page of the document in page-tree order, built once at file open,
// with its page box, rotation and inherited resources.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "base/Status.h"
#include "page/PageLabels.h"
#include "pdf/PdfObject.h"

namespace velpra {

class ResourceScope;
class ContentTranslator;
class AnnotationPainter;
class Document;
class OutputMeter;
class ResourceRegistry;
class TransparencyFlattener;

using Box = std::array<float, 4>;  // llx, lly, urx, ury

struct InheritedValue {
    bool present = false;
    OwnedObject value;  // a copy
    ObjectRef source;   // the Pages node whose own entry it is
};

class Page {
public:
    Page() = default;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    virtual ~Page();

    ObjectRef ref;
    Box outputBox{};
    Box pageBox{};
    // What a viewer shows: the crop box (the media box without one) within
    // the media box, in the page's own coordinates; the page box when they
    // do not overlap.
    Box viewBox{};
    uint32_t number = 0;
    int32_t rotate = 0;
    // The Pages node whose Resources the page inherits; none when it has
    // its own or none at all.
    ObjectRef resourcesSource;
    bool inheritsResources = false;
    std::unique_ptr<AnnotationPainter> annotations;
    // Made only while the page is written (a long document would otherwise
    // hold every page's copies and scope): the page dictionary, the
    // effective Resources (a copy, null when none), their scope and the
    // content's translator, which read the dictionaries and go first.
    OwnedObject dict;
    OwnedObject resources;
    std::unique_ptr<ResourceScope> scope;
    std::unique_ptr<ContentTranslator> translator;
};

// How a page's set-up is framed in a document that stands alone; the
// default is the frame of a host's job (the page number as label and
// ordinal, no page device request).
struct PageFrame {
    uint32_t ordinal = 0;  // the page's place in the file, 1-based; 0 for the page number
    bool label = false;    // the %%Page: label from the document's page labels
    // PostScript of the page's set-up: before the page's save (a media
    // request) and after its state is initialised (the placement on the
    // sheet); empty for none.
    std::string feature;
    std::string setup;
    // The page is clipped to its view box rather than its page box (a sheet
    // of the view box's size, or one it is fitted to, shows no bleed).
    bool clipToView = false;
};

class PageList {
public:
    // registry: the document's resources, told the current page number and
    // scope as pages are built and written.
    PageList(Document& doc, ResourceRegistry& registry);
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;
    virtual ~PageList();

    // Walks the tree from root. Always 0; errors are recorded and the walk
    // goes on with the next sibling.
    Status BuildPageList(ObjectRef root);
    uint32_t GetPageCount() const { return static_cast<uint32_t>(pages_.size()); }
    Box GetDocumentBox() const { return documentBox_; }
    // Writes page n (1-based); outside 1..count writes nothing and returns 0.
    // A page that fails after its save is closed without being shown,
    // unless meter (the document's, when it has one) saw the host refuse.
    Status OutputPage(uint32_t n, OutputMeter* meter = nullptr, const PageFrame& frame = {});
    // Reads the document's page labels, which %%Page: comments then show
    // when their frame asks for them.
    void ReadLabels();
    const PageLabels& Labels() const { return labels_; }
    const Page* PageAt(uint32_t n) const;
    Page* CurrentPage() const { return currentPage_; }
    void SetCurrentNumber(uint32_t n);
    uint32_t CurrentNumber() const { return currentNumber_; }
    void Clear();

private:
    struct Node;
    void VisitNode(const Node& node, std::vector<ObjectRef>& path);
    void VisitPagesNode(const Node& node, PdfObject dict, std::vector<ObjectRef>& path);
    void AddPage(const Node& node, ObjectRef ref, OwnedObject dict);
    // The page's effective Resources (a copy) from its dictionary and what
    // it inherits; null when none.
    OwnedObject ResourcesOf(const Page& page, PdfObject dict);
    // Makes and releases what a page holds only while it is written.
    void LoadPage(Page& page);
    void UnloadPage(Page& page);
    // Drops the page's dictionary and content objects from the object
    // cache: read when the page is written, they would otherwise hold the
    // cache's budget for every page of a long document.
    void ForgetPageObjects(const Page& page);

    Document& doc_;
    ResourceRegistry& registry_;
    ObjectRef root_;
    std::vector<std::unique_ptr<Page>> pages_;
    Box documentBox_{};
    PageLabels labels_;
    Page* currentPage_ = nullptr;
    uint32_t currentNumber_ = 0;
    std::unique_ptr<TransparencyFlattener> flattener_;  // made when a page is first written
};

// The reduced rotation: the remainder of division by 360, sign of the dividend.
int32_t ReduceRotation(int32_t degrees);
// The page box after rotation: width and height exchanged for quarter turns.
Box OutputBoxFor(const Box& pageBox, int32_t reducedRotation);
// box (in the page's coordinates) where the page's rotation puts it: the
// turn that takes pageBox onto OutputBoxFor(pageBox, reducedRotation).
Box RotatedBoxFor(const Box& pageBox, int32_t reducedRotation, const Box& box);

}  // namespace velpra
