#include "page/PageList.h"

#include <algorithm>
#include <utility>

#include "base/ErrorInfo.h"
#include "page/AnnotationPainter.h"
#include "page/ContentTranslator.h"
#include "pdf/CrossReferenceRepair.h"
#include "page/TransparencyFlattener.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Pages read between two releases of the file's resident view.
constexpr size_t kPagesPerResidentRelease = 64;

enum Attribute { kMediaBox, kCropBox, kBleedBox, kRotate, kResources, kAttributeCount };
constexpr NameId kAttributeNames[kAttributeCount] = {nm::MediaBox, nm::CropBox, nm::BleedBox,
                                                     nm::Rotate, nm::Resources};

float NumberValue(PdfObject element) {
    if (IsDirect(element, kInteger)) {
        return static_cast<float>(PayloadOf(element));
    }
    return RealOf(element);
}

// A box given as four numbers, directly or by reference (writers put both
// the array and its numbers in objects of their own); anything else, or a box
// without area, is none.
bool ReadBox(Document& doc, PdfObject value, Box* result) {
    ResolvedObject box(doc, value);
    if (!box.Is(kArray) || ArrayCount(doc, box.Get()) != 4) return false;
    Box read{};
    for (uint32_t i = 0; i < 4; ++i) {
        ResolvedObject element(doc, ArrayAt(doc, box.Get(), i));
        // Elements that are no numbers have no meaning here; read as 0.
        read[i] = (element.Is(kInteger) || element.Is(kReal)) ? NumberValue(element.Get()) : 0.0f;
    }
    if (!(read[0] != read[2] && read[1] != read[3])) return false;
    *result = read;
    return true;
}

int32_t RotateValue(Document& doc, PdfObject value) {
    ResolvedObject rotate(doc, value);
    return rotate.Is(kInteger) ? PayloadOf(rotate.Get()) : 0;
}

// A copy of the Resources a page's scope is built from, or null: its own
// non-empty dictionary, else the inherited value when its own is absent or
// empty; an own value of another type gives no resources at all.
OwnedObject EffectiveResourcesOf(Document& doc, PdfObject dict, const InheritedValue& inherited) {
    if (DictHas(doc, dict, nm::Resources)) {
        ResolvedObject own(doc, DictGet(doc, dict, nm::Resources));
        if (!own.Is(kDictionary)) {
            return {};
        }
        if (DictCount(doc, own.Get()) > 0) {
            bool anyEntry = false;
            for (uint32_t i = 0; i < DictCount(doc, own.Get()); ++i) {
                anyEntry |= DictEntryAt(doc, own.Get(), i).key != 0;
            }
            if (anyEntry) {
                return own.TakeOwned();
            }
        }
    }
    if (inherited.present) {
        ResolvedObject value(doc, inherited.value.Get());
        return value.TakeOwned();
    }
    return {};
}

}  // namespace

struct PageList::Node {
    ObjectRef ref;
    InheritedValue attributes[kAttributeCount];
    uint32_t* visits = nullptr;
};

Page::~Page() {
    annotations.reset();
    translator.reset();
    scope.reset();
}

int32_t ReduceRotation(int32_t degrees) { return degrees % 360; }

Box OutputBoxFor(const Box& b, int32_t rotation) {
    if (rotation % 180 == 0) {
        return b;
    }
    return Box{b[0], b[1], b[0] + (b[3] - b[1]), b[1] + (b[2] - b[0])};
}

Box RotatedBoxFor(const Box& b, int32_t rotation, const Box& box) {
    // The same turns as the page's set-up writes, corner by corner.
    auto turn = [&](double x, double y) -> std::pair<double, double> {
        switch (rotation) {
            case 90: case -270: return {y + b[0] - b[1], -x + b[2] + b[1]};
            case 180: case -180: return {-x + b[0] + b[2], -y + b[1] + b[3]};
            case 270: case -90: return {-y + b[3] + b[0], x + b[1] - b[0]};
            default: return {x, y};
        }
    };
    const auto [x0, y0] = turn(box[0], box[1]);
    const auto [x1, y1] = turn(box[2], box[3]);
    return Box{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
               static_cast<float>(std::max(x0, x1)), static_cast<float>(std::max(y0, y1))};
}

PageList::PageList(Document& doc, ResourceRegistry& registry) : doc_(doc), registry_(registry) {}

PageList::~PageList() { Clear(); }

void PageList::Clear() {
    currentPage_ = nullptr;
    registry_.SetCurrentPageScope(nullptr);
    flattener_.reset();
    pages_.clear();
    documentBox_ = Box{};
}

Status PageList::BuildPageList(ObjectRef root) {
    root_ = root;
    uint32_t visits = 0;
    Node node;
    node.ref = root;
    node.visits = &visits;
    std::vector<ObjectRef> path;
    VisitNode(node, path);
    // A tree that yields no page while the file holds page objects: the
    // table is rebuilt from a scan of the file (at most once) and the tree
    // walked again from the catalog's Pages.
    if (pages_.empty() && RepairMissingPages(doc_)) {
        Clear();
        root_ = doc_.pagesRef;
        visits = 0;
        node.ref = root_;
        path.clear();
        VisitNode(node, path);
    }
    return 0;
}

void PageList::VisitNode(const Node& node, std::vector<ObjectRef>& path) {
    // Bounds on the walk: nodes visited in all (a tree whose Kids share
    // subtrees could otherwise demand exponential work) and nesting of Pages
    // nodes.
    if (++*node.visits > doc_.limits.pageTreeVisits) {
        return;
    }
    // A Kids entry that leads back to a node on the current path, or a tree
    // deeper than any real document, is refused.
    if (path.size() >= doc_.limits.pageTreeDepth || std::find(path.begin(), path.end(), node.ref) != path.end()) {
        RecordError(doc_, kErrInvalidType, node.ref);
        return;
    }
    OwnedObject dict = ResolveObject(doc_, node.ref);
    if (!dict.Is(kDictionary)) {
        return;
    }
    PdfObject type = DictGet(doc_, dict.Get(), nm::Type);
    NameId typeName = IsDirect(type, kName) ? static_cast<NameId>(PayloadOf(type)) : 0;
    if (typeName == nm::Pages) {
        path.push_back(node.ref);
        VisitPagesNode(node, dict.Get(), path);
        path.pop_back();
    } else if (typeName == nm::Page) {
        AddPage(node, node.ref, std::move(dict));
    } else {
        RecordError(doc_, kErrInvalidType, node.ref);
    }
}

void PageList::VisitPagesNode(const Node& node, PdfObject dict, std::vector<ObjectRef>& path) {
    ResolvedObject kids(doc_, DictGet(doc_, dict, nm::Kids));
    if (!kids.Is(kArray)) {
        RecordError(doc_, kErrInvalidType, MakeNull());
        return;
    }
    uint32_t count = ArrayCount(doc_, kids.Get());
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject kid = ArrayAt(doc_, kids.Get(), i);
        if (!IsReference(kid)) {
            continue;
        }
        Node child;
        child.ref = RefKey(kid);
        child.visits = node.visits;
        for (int a = 0; a < kAttributeCount; ++a) {
            if (DictHas(doc_, dict, kAttributeNames[a])) {
                PdfObject value = DictGet(doc_, dict, kAttributeNames[a]);
                child.attributes[a].present = true;
                child.attributes[a].value = a == kRotate ? OwnedObject(doc_, MakeInteger(RotateValue(doc_, value)))
                                                         : DeepCopy(doc_, value);
                child.attributes[a].source = node.ref;
            } else if (node.attributes[a].present) {
                child.attributes[a].present = true;
                child.attributes[a].value = DeepCopy(doc_, node.attributes[a].value.Get());
                child.attributes[a].source = node.attributes[a].source;
            }
        }
        VisitNode(child, path);
        if (*node.visits > doc_.limits.pageTreeVisits) {
            return;
        }
    }
}

void PageList::AddPage(const Node& node, ObjectRef ref, OwnedObject dictionary) {
    auto page = std::make_unique<Page>();
    page->ref = ref;
    const PdfObject dict = dictionary.Get();
    page->number = static_cast<uint32_t>(pages_.size() + 1);

    // The boxes are read here and kept as numbers; the dictionaries they
    // come from are not kept.
    auto take = [&](Attribute a, PdfObject* slot) {
        if (DictHas(doc_, dict, kAttributeNames[a])) {
            *slot = DictGet(doc_, dict, kAttributeNames[a]);
            return true;
        }
        if (node.attributes[a].present) {
            *slot = node.attributes[a].value.Get();
            return true;
        }
        return false;
    };
    PdfObject mediaBox = MakeNull(), cropBox = MakeNull(), bleedBox = MakeNull();
    take(kMediaBox, &mediaBox);
    const bool hasCrop = take(kCropBox, &cropBox);
    const bool hasBleed = take(kBleedBox, &bleedBox);

    // The first of the boxes that is there and has an area; a page whose
    // boxes are all damaged prints on a letter sheet, as readers show it.
    if (!(hasBleed && ReadBox(doc_, bleedBox, &page->pageBox)) &&
        !(hasCrop && ReadBox(doc_, cropBox, &page->pageBox)) && !ReadBox(doc_, mediaBox, &page->pageBox)) {
        page->pageBox = Box{0, 0, 612, 792};
    }
    page->viewBox = page->pageBox;
    {
        Box media = page->pageBox;
        ReadBox(doc_, mediaBox, &media);
        Box crop = media;
        if (hasCrop) ReadBox(doc_, cropBox, &crop);
        const Box view{std::max(std::min(crop[0], crop[2]), std::min(media[0], media[2])),
                       std::max(std::min(crop[1], crop[3]), std::min(media[1], media[3])),
                       std::min(std::max(crop[0], crop[2]), std::max(media[0], media[2])),
                       std::min(std::max(crop[1], crop[3]), std::max(media[1], media[3]))};
        if (view[2] - view[0] >= 1 && view[3] - view[1] >= 1) page->viewBox = view;
    }

    if (DictHas(doc_, dict, nm::Rotate)) {
        page->rotate = RotateValue(doc_, DictGet(doc_, dict, nm::Rotate));
    } else if (node.attributes[kRotate].present) {
        page->rotate = RotateValue(doc_, node.attributes[kRotate].value.Get());
    }
    page->rotate = ReduceRotation(page->rotate);
    page->outputBox = OutputBoxFor(page->pageBox, page->rotate);

    // The page being built is the current one while its resources register:
    // the registry counts the pages that use each resource now, so that the
    // document set-up knows them. The scope is made again when the page is
    // written.
    SetCurrentNumber(page->number);
    page->inheritsResources = node.attributes[kResources].present;
    page->resourcesSource = node.attributes[kResources].source;
    if (OwnedObject resources = EffectiveResourcesOf(doc_, dict, node.attributes[kResources]);
        !resources.Is(kNull)) {
        ResourceScope registering(doc_, resources.Get());
    }
    if (DictHas(doc_, dict, nm::Annots)) {
        page->annotations = std::make_unique<AnnotationPainter>(doc_, DictGet(doc_, dict, nm::Annots));
    }

    if (pages_.empty()) {
        documentBox_ = page->outputBox;
    } else {
        documentBox_[0] = std::min(documentBox_[0], page->outputBox[0]);
        documentBox_[1] = std::min(documentBox_[1], page->outputBox[1]);
        documentBox_[2] = std::max(documentBox_[2], page->outputBox[2]);
        documentBox_[3] = std::max(documentBox_[3], page->outputBox[3]);
    }
    doc_.objectCache.Forget(ref);
    pages_.push_back(std::move(page));
    // Reading the page tree touches the whole file of a long document.
    if (pages_.size() % kPagesPerResidentRelease == 0) doc_.mapping.ReleaseResident();
}

OwnedObject PageList::ResourcesOf(const Page& page, PdfObject dict) {
    InheritedValue inherited;
    if (page.inheritsResources) {
        ResolvedObject source(doc_, MakeReference(page.resourcesSource.number, page.resourcesSource.generation));
        if (source.Is(kDictionary) && DictHas(doc_, source.Get(), nm::Resources)) {
            inherited.present = true;
            inherited.value = DeepCopy(doc_, DictGet(doc_, source.Get(), nm::Resources));
        }
    }
    return EffectiveResourcesOf(doc_, dict, inherited);
}

void PageList::LoadPage(Page& page) {
    UnloadPage(page);
    page.dict = ResolveObject(doc_, page.ref);
    const PdfObject dict = page.dict.Get();
    if (!page.dict.Is(kDictionary)) return;
    if (OwnedObject resources = ResourcesOf(page, dict); !resources.Is(kNull)) {
        // Registered when the page list was built: making the scope again
        // counts no further use.
        registry_.SetCountingUses(false);
        page.scope = std::make_unique<ResourceScope>(doc_, resources.Get());
        registry_.SetCountingUses(true);
        page.resources = std::move(resources);
    }
    if (DictHas(doc_, dict, nm::Contents)) {
        page.translator = std::make_unique<ContentTranslator>(doc_, page.scope.get(), ObjectRef{},
                                                              DictGet(doc_, dict, nm::Contents), kContextPage);
    }
}

void PageList::ForgetPageObjects(const Page& page) {
    ObjectCache& cache = doc_.objectCache;
    cache.Forget(page.ref);
    if (!page.dict.Is(kDictionary)) return;
    const PdfObject contents = DictGet(doc_, page.dict.Get(), nm::Contents);
    {
        ResolvedObject value(doc_, contents);
        if (value.Is(kArray)) {
            const uint32_t count = ArrayCount(doc_, value.Get());
            for (uint32_t i = 0; i < count; ++i) {
                const PdfObject element = ArrayAt(doc_, value.Get(), i);
                if (IsReference(element)) cache.Forget(RefKey(element));
            }
        }
    }
    if (IsReference(contents)) cache.Forget(RefKey(contents));
}

void PageList::UnloadPage(Page& page) {
    if (registry_.CurrentPageScope() == page.scope.get()) registry_.SetCurrentPageScope(nullptr);
    if (page.dict.Is(kDictionary)) ForgetPageObjects(page);
    page.translator.reset();
    page.scope.reset();
    page.resources = OwnedObject();
    page.dict = OwnedObject();
}

void PageList::ReadLabels() {
    ResolvedObject catalog(doc_, MakeReference(doc_.rootRef.number, doc_.rootRef.generation));
    labels_.Read(doc_, catalog.Get());
}

const Page* PageList::PageAt(uint32_t n) const {
    if (n == 0 || n > pages_.size()) {
        return nullptr;
    }
    return pages_[n - 1].get();
}

void PageList::SetCurrentNumber(uint32_t n) {
    currentNumber_ = n;
    registry_.SetCurrentPageNumber(n);
}

}  // namespace velpra
