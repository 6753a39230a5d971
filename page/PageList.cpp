#include "page/PageList.h"

#include <algorithm>

#include "api/ErrorInfo.h"
#include "page/AnnotationPainter.h"
#include "page/ContentTranslator.h"
#include "pdf/ObjectResolver.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Bounds on the walk: nesting of Pages nodes, and nodes visited in all (a
// tree whose Kids share subtrees could otherwise demand exponential work).
constexpr size_t kMaxTreeDepth = 256;
constexpr uint32_t kMaxNodeVisits = 1u << 20;

enum Attribute { kMediaBox, kCropBox, kBleedBox, kRotate, kResources, kAttributeCount };
constexpr NameId kAttributeNames[kAttributeCount] = {nm::MediaBox, nm::CropBox, nm::BleedBox,
                                                     nm::Rotate, nm::Resources};

float NumberValue(PdfObject element) {
    if (IsDirect(element, kInteger)) {
        return static_cast<float>(PayloadOf(element));
    }
    return RealOf(element);
}

Box ReadBox(PdfObject box) {
    Box result{};
    if (IsDirect(box, kArray) && ArrayCount(box) == 4) {
        for (uint32_t i = 0; i < 4; ++i) {
            PdfObject element = ArrayAt(box, i);
            // Elements that are no numbers have no meaning here; read as 0.
            result[i] = (IsDirect(element, kInteger) || IsDirect(element, kReal)) ? NumberValue(element) : 0.0f;
        }
    }
    return result;
}

int32_t RotateValue(PdfObject value) {
    return IsDirect(value, kInteger) ? PayloadOf(value) : 0;
}

// Owned copy of the Resources a page's scope is built from, or null: its own
// non-empty dictionary, else the inherited value when its own is absent or
// empty; an own value of another type gives no resources at all.
PdfObject EffectiveResourcesOf(PdfObject dict, const InheritedValue& inherited) {
    if (DictHas(dict, nm::Resources)) {
        ResolvedObject own(DictGet(dict, nm::Resources));
        if (!own.Is(kDictionary)) {
            return MakeNull();
        }
        if (DictCount(own.Get()) > 0) {
            bool anyEntry = false;
            for (uint32_t i = 0; i < DictCount(own.Get()); ++i) {
                anyEntry |= DictEntryAt(own.Get(), i).key != 0;
            }
            if (anyEntry) {
                return own.TakeOwned();
            }
        }
    }
    if (inherited.present) {
        ResolvedObject value(inherited.value);
        return value.TakeOwned();
    }
    return MakeNull();
}

}  // namespace

struct PageList::Node {
    ObjectRef ref;
    InheritedValue attributes[kAttributeCount];
    uint32_t* visits = nullptr;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
        for (InheritedValue& a : attributes) {
            if (a.present) Release(a.value);
        }
    }
};

Page::Page() = default;

Page::~Page() {
    annotations.reset();
    translator.reset();
    scope.reset();
    Release(mediaBox);
    Release(cropBox);
    Release(bleedBox);
    Release(dict);
}

int32_t ReduceRotation(int32_t degrees) { return degrees % 360; }

Box OutputBoxFor(const Box& b, int32_t rotation) {
    if (rotation % 180 == 0) {
        return b;
    }
    return Box{b[0], b[1], b[0] + (b[3] - b[1]), b[1] + (b[2] - b[0])};
}

PageList::PageList(ResourceRegistry* registry) : registry_(registry) {}

PageList::~PageList() { Clear(); }

void PageList::Clear() {
    currentPage_ = nullptr;
    if (registry_ != nullptr) registry_->SetCurrentPageScope(nullptr);
    pages_.clear();
    documentBox_ = Box{};
}

int32_t PageList::BuildPageList(ObjectRef root) {
    root_ = root;
    uint32_t visits = 0;
    Node node;
    node.ref = root;
    node.visits = &visits;
    std::vector<ObjectRef> path;
    VisitNode(node, path);
    return 0;
}

void PageList::VisitNode(const Node& node, std::vector<ObjectRef>& path) {
    if (++*node.visits > kMaxNodeVisits) {
        return;
    }
    // A Kids entry that leads back to a node on the current path, or a tree
    // deeper than any real document, is refused.
    if (path.size() >= kMaxTreeDepth || std::find(path.begin(), path.end(), node.ref) != path.end()) {
        RecordError(kErrInvalidType, node.ref);
        return;
    }
    PdfObject dict = ResolveObject(node.ref);
    if (!IsDirect(dict, kDictionary)) {
        Release(dict);
        return;
    }
    PdfObject type = DictGet(dict, nm::Type);
    NameId typeName = IsDirect(type, kName) ? static_cast<NameId>(PayloadOf(type)) : 0;
    if (typeName == nm::Pages) {
        path.push_back(node.ref);
        VisitPagesNode(node, dict, path);
        path.pop_back();
        Release(dict);
    } else if (typeName == nm::Page) {
        AddPage(node, node.ref, dict);  // the page takes the dictionary
    } else {
        RecordError(kErrInvalidType, node.ref);
        Release(dict);
    }
}

void PageList::VisitPagesNode(const Node& node, PdfObject dict, std::vector<ObjectRef>& path) {
    ResolvedObject kids(DictGet(dict, nm::Kids));
    if (!kids.Is(kArray)) {
        RecordError(kErrInvalidType, MakeNull());
        return;
    }
    uint32_t count = ArrayCount(kids.Get());
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject kid = ArrayAt(kids.Get(), i);
        if (!IsReference(kid)) {
            continue;
        }
        Node child;
        child.ref = RefKey(kid);
        child.visits = node.visits;
        for (int a = 0; a < kAttributeCount; ++a) {
            if (DictHas(dict, kAttributeNames[a])) {
                PdfObject value = DictGet(dict, kAttributeNames[a]);
                child.attributes[a].present = true;
                child.attributes[a].value =
                    a == kRotate ? MakeInteger(RotateValue(value)) : DeepCopy(value);
            } else if (node.attributes[a].present) {
                child.attributes[a].present = true;
                child.attributes[a].value = DeepCopy(node.attributes[a].value);
            }
        }
        VisitNode(child, path);
        if (*node.visits > kMaxNodeVisits) {
            return;
        }
    }
}

void PageList::AddPage(const Node& node, ObjectRef ref, PdfObject dict) {
    auto page = std::make_unique<Page>();
    page->ref = ref;
    page->dict = dict;
    page->number = static_cast<uint32_t>(pages_.size() + 1);

    auto take = [&](Attribute a, PdfObject& slot, bool* own, bool* inherited) {
        if (DictHas(dict, kAttributeNames[a])) {
            slot = DeepCopy(DictGet(dict, kAttributeNames[a]));
            if (own) *own = true;
        } else if (node.attributes[a].present) {
            slot = DeepCopy(node.attributes[a].value);
            *inherited = true;
        }
    };
    take(kMediaBox, page->mediaBox, nullptr, &page->mediaBoxInherited);
    take(kCropBox, page->cropBox, &page->cropBoxOwn, &page->cropBoxInherited);
    take(kBleedBox, page->bleedBox, &page->bleedBoxOwn, &page->bleedBoxInherited);

    PdfObject chosen = page->mediaBox;
    if (page->bleedBoxOwn || page->bleedBoxInherited) {
        chosen = page->bleedBox;
    } else if (page->cropBoxOwn || page->cropBoxInherited) {
        chosen = page->cropBox;
    }
    page->pageBox = ReadBox(chosen);

    if (DictHas(dict, nm::Rotate)) {
        page->rotate = RotateValue(DictGet(dict, nm::Rotate));
    } else if (node.attributes[kRotate].present) {
        page->rotate = RotateValue(node.attributes[kRotate].value);
        page->rotateInherited = true;
    }
    page->rotate = ReduceRotation(page->rotate);
    page->outputBox = OutputBoxFor(page->pageBox, page->rotate);

    // The page being built is the current one while its resources register.
    SetCurrentNumber(page->number);
    PdfObject resources = EffectiveResourcesOf(dict, node.attributes[kResources]);
    if (!IsDirect(resources, kNull)) {
        page->scope = std::make_unique<ResourceScope>(resources);
    }
    Release(resources);
    if (DictHas(dict, nm::Contents)) {
        page->translator = std::make_unique<ContentTranslator>(page->scope.get(), ObjectRef{},
                                                               DictGet(dict, nm::Contents), kContextPage);
    }
    (void)registry_;

    if (pages_.empty()) {
        documentBox_ = page->outputBox;
    } else {
        documentBox_[0] = std::min(documentBox_[0], page->outputBox[0]);
        documentBox_[1] = std::min(documentBox_[1], page->outputBox[1]);
        documentBox_[2] = std::max(documentBox_[2], page->outputBox[2]);
        documentBox_[3] = std::max(documentBox_[3], page->outputBox[3]);
    }
    pages_.push_back(std::move(page));
}

const Page* PageList::PageAt(uint32_t n) const {
    if (n == 0 || n > pages_.size()) {
        return nullptr;
    }
    return pages_[n - 1].get();
}

void PageList::SetCurrentNumber(uint32_t n) {
    currentNumber_ = n;
    if (registry_ != nullptr) registry_->SetCurrentPageNumber(n);
}

ResourceScope* PageList::GetCurrentPageScope() const {
    return currentPage_ ? currentPage_->scope.get() : nullptr;
}

}  // namespace velpra
