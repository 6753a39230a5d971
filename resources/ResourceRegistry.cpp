// Registration, promotion to the document level, definitions and lookups by
// reference.
#include "resources/ResourceRegistry.h"

#include "base/ErrorInfo.h"
#include "pdf/ContentHash.h"
#include "pdf/Document.h"
#include "resources/HeldDefinition.h"

namespace velpra {

namespace {

// The position of a kind here is its slot in factories_, directFactories_, index_ and lists_,
// because the enumeration's values, 1 to 1024, are too sparse to index with. A kind missing here
// would share slot 0 with the fonts.
constexpr ResourceKind kKinds[] = {
    ResourceKind::Font,     ResourceKind::ColorSpace, ResourceKind::ExtGState, ResourceKind::XObject,
    ResourceKind::Pattern,  ResourceKind::Shading,    ResourceKind::Function,  ResourceKind::Encoding,
    ResourceKind::CMap,     ResourceKind::Halftone,
};

int32_t ErrorOf(ResourceKind kind) {
    switch (kind) {
        case ResourceKind::Font: return kErrFont;
        case ResourceKind::ColorSpace: return kErrColorSpace;
        case ResourceKind::ExtGState: return kErrExtGState;
        case ResourceKind::XObject: return kErrXObject;
        case ResourceKind::Pattern: return kErrPattern;
        case ResourceKind::Shading: return kErrShading;
        case ResourceKind::Function: return kErrFunction;
        case ResourceKind::Encoding: return kErrEncoding;
        case ResourceKind::CMap: return kErrCMap;
        case ResourceKind::Halftone: return kErrHalftone;
    }
    // Reached only by a value outside the enumeration, as the switch names each kind.
    return kErrGeneric;
}

// Generations a key of a value given directly can take (object 0).
constexpr size_t kMaxDirectKeys = 0xFFFF;

// Kinds whose definitions go with the page's restore unless document-level.
bool IsPageScoped(ResourceKind kind) {
    // Neither ResetPageDefinitions nor BeginPageDefinitions clears the defined flag of these two
    // kinds.
    return kind != ResourceKind::Shading && kind != ResourceKind::Encoding;
}

}  // namespace

ResourceRegistry::ResourceRegistry(Document& doc) : doc_(doc) {}

ResourceRegistry::~ResourceRegistry() { ReleaseAll(); }

size_t ResourceRegistry::IndexOf(ResourceKind kind) {
    for (size_t i = 0; i < kKindCount; ++i) {
        if (kKinds[i] == kind) return i;
    }
    return 0;
}

void ResourceRegistry::SetFactory(ResourceKind kind, Factory factory) {
    factories_[IndexOf(kind)] = std::move(factory);
}

void ResourceRegistry::SetDirectFactory(ResourceKind kind, DirectFactory factory) {
    directFactories_[IndexOf(kind)] = std::move(factory);
}

const ResourceRegistry::Factory& ResourceRegistry::FactoryOf(ResourceKind kind) const {
    return factories_[IndexOf(kind)];
}

ResourceRegistry::Record* ResourceRegistry::Find(ResourceKind kind, PdfObject reference) {
    // Only a reference has a key to look up. Values given directly are found through the key that
    // RegisterDirect made for them, which is itself a reference.
    if (!IsReference(reference)) {
        return nullptr;
    }
    const auto& index = index_[IndexOf(kind)];
    auto found = index.find(RefKey(reference));
    return found == index.end() ? nullptr : found->second;
}

const ResourceRegistry::Record* ResourceRegistry::Find(ResourceKind kind, PdfObject reference) const {
    return const_cast<ResourceRegistry*>(this)->Find(kind, reference);
}

// The record keeps ownership; the pointer is good until ReleaseAll destroys the record.
Resource* ResourceRegistry::ObjectOf(ResourceKind kind, PdfObject reference) const {
    const Record* record = Find(kind, reference);
    return record ? record->object.get() : nullptr;
}

// Makes the object on the first call for a reference and counts a use on later ones. A value that
// is not a reference finds no record and reaches no factory, so it ends in the error below.
Status ResourceRegistry::Register(ResourceKind kind, PdfObject reference, bool form) {
    uint32_t page = CurrentPageNumber();
    Record* record = Find(kind, reference);
    if (record != nullptr) {
        if (countingUses_) CountUse(*record, page, 0);
    } else {
        std::unique_ptr<Resource> object;
        std::vector<Record*> nested;
        if (IsReference(reference)) {
            // Building an object may register the resources it refers to; a
            // file whose resources refer to each other in a circle, or nest
            // without end, must not recurse for ever.
            ActiveEntry<std::pair<ResourceKind, ObjectRef>> building(creating_, {kind, RefKey(reference)},
                                                                     doc_.limits.resourceNesting);
            const Factory& factory = FactoryOf(kind);
            // gathering_ is a stack with one frame for each object being built. The factory may
            // call Register again, and those records land in the top frame, which becomes the
            // nested list of this object. The frame is pushed and popped even when no factory
            // runs, which keeps the stack balanced.
            gathering_.emplace_back();
            if (building.Entered() && factory) object = factory(reference, form);
            nested = std::move(gathering_.back());
            gathering_.pop_back();
        }
        // No record is kept for a failure, so the next Register of the same reference tries the
        // factory again.
        if (!object) {
            RecordError(doc_, ErrorOf(kind), reference);
            return ErrorOf(kind);
        }
        record = AddRecord(kind, reference, std::move(object), std::move(nested), page);
    }
    // A record that was already known is noted as well: a form using a font that an earlier page
    // registered must still list it, or CountUse would not reach the font through the form.
    if (!gathering_.empty()) gathering_.back().push_back(record);
    return 0;
}

// lists_ owns the record, while index_, nested and definedRecords_ hold plain pointers to it. They
// stay valid when a list grows, since only the owning pointer moves and not the record.
ResourceRegistry::Record* ResourceRegistry::AddRecord(ResourceKind kind, PdfObject reference,
                                                      std::unique_ptr<Resource> object, std::vector<Record*> nested,
                                                      uint32_t page) {
    auto fresh = std::make_unique<Record>();
    fresh->kind = kind;
    fresh->reference = reference;
    fresh->object = std::move(object);
    fresh->useCount = 1;
    fresh->firstPage = page;
    // These two kinds are document-level from their first use; others get there through CountUse
    // or MarkDocumentLevel.
    fresh->documentLevel = kind == ResourceKind::ExtGState || kind == ResourceKind::Function;
    fresh->nested = std::move(nested);
    Record* record = fresh.get();
    index_[IndexOf(kind)].emplace(RefKey(reference), record);
    lists_[IndexOf(kind)].push_back(std::move(fresh));
    return record;
}

// Gives a value without a reference a made-up key, so that the rest of the registry can treat it
// like any other resource. Equal values of one kind share one key and one definition. The result
// is null when no object could be made.
PdfObject ResourceRegistry::RegisterDirect(ResourceKind kind, PdfObject value) {
    // The slot keeps kinds apart: a value with hash h is filed under h * kKindCount + 1 as a
    // colour space and under h * kKindCount + 6 as a function.
    const uint64_t content = ContentHash(doc_, value) * kKindCount + IndexOf(kind);
    if (auto known = directKeys_.find(content); known != directKeys_.end()) {
        // Going through Register counts the use and notes the record in the enclosing frame, as
        // for an ordinary reference.
        return Register(kind, known->second) == 0 ? known->second : MakeNull();
    }
    // Keys are object 0 with generations from 1: no reference of the file
    // designates object 0, so the names made from them are the file's own.
    // Making the object may meet values given directly again (a Type 3
    // font's resources): an equal one while it is made is not made again.
    ActiveEntry<uint64_t> making(makingDirect_, content, doc_.limits.resourceNesting);
    const DirectFactory& factory = directFactories_[IndexOf(kind)];
    if (!factory || !making.Entered() || directSerial_ >= kMaxDirectKeys) {
        RecordError(doc_, ErrorOf(kind), MakeNull());
        return MakeNull();
    }
    // The serial is taken before the factory runs, because the object needs its key and the
    // factory may come back here: if the outer value gets generation 1, one met while making it
    // gets 2. A factory that fails leaves its number unused. AppendResourceName turns generation 3
    // into "/N0-3".
    const PdfObject key = MakeReference(0, ++directSerial_);
    gathering_.emplace_back();
    std::unique_ptr<Resource> object = factory(key, value);
    std::vector<Record*> nested = std::move(gathering_.back());
    gathering_.pop_back();
    if (!object) {
        RecordError(doc_, ErrorOf(kind), MakeNull());
        return MakeNull();
    }
    Record* record = AddRecord(kind, key, std::move(object), std::move(nested), CurrentPageNumber());
    if (!gathering_.empty()) gathering_.back().push_back(record);
    // Entered only on success, so a value that failed is tried again under a new key.
    directKeys_.emplace(content, key);
    return key;
}

// Raises the count for a use from a page other than the first and promotes the record to the
// document level where its kind allows. firstPage never moves, so this counts uses and not pages:
// a record first seen on page 2 and registered twice on page 5 ends with a count of 3.
void ResourceRegistry::CountUse(Record& record, uint32_t page, uint32_t depth) {
    if (record.firstPage != page) {
        ++record.useCount;
        // A font needs the consent of its object; the kinds tested at the end need only a second
        // use.
        if (record.kind == ResourceKind::Font && record.object->ShareAcrossPages()) {
            record.documentLevel = true;
        }
        // A form or pattern used on several pages: what it holds is used
        // there too. Once per use from another page, so a form painted many
        // times on its own page costs nothing more.
        if (!documentResourcesWritten_ && depth < doc_.limits.resourceNesting) {
            // Each level adds one to depth, so the descent ends at the nesting limit. A font
            // inside a form from page 1 is promoted this way when page 2 uses the form, even if
            // page 2 never names the font.
            for (Record* inner : record.nested) CountUse(*inner, page, depth + 1);
        }
    }
    // The count starts at 1 and rises only for another page, so a colour space used ten times on
    // its first page stays at page level.
    if ((record.kind == ResourceKind::ColorSpace || record.kind == ResourceKind::Halftone ||
         record.kind == ResourceKind::CMap) &&
        record.useCount > 1) {
        record.documentLevel = true;
    }
}

namespace {
// Kinds whose level can be set and asked from outside, the same five that DefineDocumentResources
// writes. CMap is not among them, although CountUse can promote it; its flag then matters only to
// BeginPageDefinitions.
bool HasLevels(ResourceKind kind) {
    return kind == ResourceKind::Font || kind == ResourceKind::ColorSpace || kind == ResourceKind::ExtGState ||
           kind == ResourceKind::Function || kind == ResourceKind::Halftone;
}
// For the kinds left out (Shading, Encoding and CMap) IsDefined and IsRegistered answer false
// whatever the record says. IsMarkedDefined reads the flag for those too.
bool HasDefinedFlag(ResourceKind kind) {
    return HasLevels(kind) || kind == ResourceKind::XObject || kind == ResourceKind::Pattern;
}
}  // namespace

// Sets the flag and writes nothing. To go out with the document set-up, the mark must come before
// DefineDocumentResources visits the record.
void ResourceRegistry::MarkDocumentLevel(ResourceKind kind, PdfObject reference) {
    if (Record* record = HasLevels(kind) ? Find(kind, reference) : nullptr) {
        record->documentLevel = true;
    }
}

bool ResourceRegistry::IsDocumentLevel(ResourceKind kind, PdfObject reference) const {
    const Record* record = HasLevels(kind) ? Find(kind, reference) : nullptr;
    return record != nullptr && record->documentLevel;
}

bool ResourceRegistry::IsDefined(ResourceKind kind, PdfObject reference) const {
    const Record* record = HasDefinedFlag(kind) ? Find(kind, reference) : nullptr;
    return record != nullptr && record->defined;
}

bool ResourceRegistry::IsRegistered(ResourceKind kind, PdfObject reference) const {
    return HasDefinedFlag(kind) && Find(kind, reference) != nullptr;
}

// Sets the flag without running a definition; the clearing at page changes then applies to it as
// to one that RunDefinition set.
void ResourceRegistry::MarkDefined(ResourceKind kind, PdfObject reference) {
    if (Record* record = Find(kind, reference)) {
        SetDefined(*record);
    }
}

bool ResourceRegistry::IsMarkedDefined(ResourceKind kind, PdfObject reference) const {
    const Record* record = Find(kind, reference);
    return record != nullptr && record->defined;
}

// 0 means not registered; a registered resource has at least 1.
uint32_t ResourceRegistry::UseCount(ResourceKind kind, PdfObject reference) const {
    const Record* record = Find(kind, reference);
    return record ? record->useCount : 0;
}

// Writes one definition, held back until complete. It does not test whether the record is already
// defined: DefineDocumentResources does so first, while DefineFont and its siblings write again at
// each call. The flag also stays set after a failure, until a page change clears it for kinds that
// are cleared.
Status ResourceRegistry::RunDefinition(Record& record, uint32_t contentContext) {
    // Set before running so that a definition reaching itself again (a
    // cycle in a broken file) is not written twice.
    SetDefined(record);
    // An inner definition writes into the hold of the outer one. A hold of its own would gain
    // nothing, as its text would still wait for the outer to finish.
    if (holdingDefinition_) {
        return record.object->WriteDefinition(contentContext);
    }
    // The outermost definition holds its text (and that of the definitions
    // it runs) until it is complete.
    struct HoldingFlag {
        bool& flag;
        explicit HoldingFlag(bool& f) : flag(f) { flag = true; }
        // Clears the flag on each way out, so the next outermost definition gets a hold again.
        // held is declared later and so is destroyed first: the document has its own output back
        // before the flag falls.
        ~HoldingFlag() { flag = false; }
    } holding(holdingDefinition_);
    HeldDefinition held(doc_);
    const Status result = record.object->WriteDefinition(contentContext);
    // On failure Release is not called, and the destructor of held drops the text, except what had
    // already gone out beyond kHeldBytes.
    return result != 0 ? result : held.Release();
}

// The test keeps a record from being listed twice: definedRecords_ holds exactly the records whose
// flag is set, which lets ClearDefinitions skip all others.
void ResourceRegistry::SetDefined(Record& record) {
    if (!record.defined) {
        record.defined = true;
        definedRecords_.push_back(&record);
    }
}

// Clears the flag of each defined record for which clear returns true and closes the gaps in the
// list. Of A, B and C with B cleared, A and C remain and kept is 2. Writing in place works because
// kept never passes the record being read.
template <typename Clear>
void ResourceRegistry::ClearDefinitions(Clear clear) {
    size_t kept = 0;
    for (Record* record : definedRecords_) {
        if (record->defined && clear(*record)) record->defined = false;
        if (record->defined) definedRecords_[kept++] = record;
    }
    definedRecords_.resize(kept);
}

// An unregistered reference gives 0 and writes nothing, unlike the paint calls, which report it.
// The context is 0 because only DefineShading passes a real one on.
#define VELPRA_DEFINE_BY_KIND(Method, Kind)                                        \
    Status ResourceRegistry::Method(PdfObject reference) {                         \
        Record* record = Find(ResourceKind::Kind, reference);                      \
        return record ? RunDefinition(*record, 0) : Status(0); \
    }
VELPRA_DEFINE_BY_KIND(DefineFont, Font)
VELPRA_DEFINE_BY_KIND(DefineColorSpace, ColorSpace)
VELPRA_DEFINE_BY_KIND(DefineExtGState, ExtGState)
VELPRA_DEFINE_BY_KIND(DefineXObject, XObject)
VELPRA_DEFINE_BY_KIND(DefinePattern, Pattern)
VELPRA_DEFINE_BY_KIND(DefineFunction, Function)
VELPRA_DEFINE_BY_KIND(DefineHalftone, Halftone)
#undef VELPRA_DEFINE_BY_KIND

Status ResourceRegistry::DefineShading(PdfObject reference, uint32_t contentContext) {
    Record* record = Find(ResourceKind::Shading, reference);
    return record ? RunDefinition(*record, contentContext) : Status(0);
}

// For an unregistered reference out, family and components stay untouched, so the caller must set
// them beforehand. A registered object that fills in nothing gives DeviceGray and 0 components.
// Both pointers may be null.
void ResourceRegistry::ColorSpaceOperand(PdfObject reference, std::string& out, ColorSpaceFamily* family,
                                         uint32_t* components) const {
    if (const Resource* space = ObjectOf(ResourceKind::ColorSpace, reference)) {
        OperandInfo info;
        space->AppendOperandText(out, &info);
        if (family) *family = info.family;
        if (components) *components = info.components;
    }
}

// Passes no info, for kinds whose callers need just the text; an unregistered reference appends
// nothing.
void ResourceRegistry::AppendOperandOf(ResourceKind kind, PdfObject reference, std::string& out) const {
    if (const Resource* object = ObjectOf(kind, reference)) object->AppendOperandText(out, nullptr);
}

void ResourceRegistry::FontOperandName(PdfObject reference, std::string& out) const {
    AppendOperandOf(ResourceKind::Font, reference, out);
}

void ResourceRegistry::ExtGStateOperand(PdfObject reference, std::string& out) const {
    AppendOperandOf(ResourceKind::ExtGState, reference, out);
}

// coloured may be null, and it keeps the caller's value when the pattern is not registered.
void ResourceRegistry::PatternOperand(PdfObject reference, std::string& out, bool* coloured) const {
    if (const Resource* pattern = ObjectOf(ResourceKind::Pattern, reference)) {
        OperandInfo info;
        pattern->AppendOperandText(out, &info);
        if (coloured) *coloured = info.coloured;
    }
}

void ResourceRegistry::FunctionOperand(PdfObject reference, std::string& out) const {
    AppendOperandOf(ResourceKind::Function, reference, out);
}

void ResourceRegistry::HalftoneOperand(PdfObject reference, std::string& out) const {
    AppendOperandOf(ResourceKind::Halftone, reference, out);
}

// Painting does not register or define anything on the way: Register must have succeeded for the
// reference first, or the call records an error and paints nothing.
Status ResourceRegistry::PaintXObject(PdfObject reference, uint32_t contentContext, bool mask) {
    Resource* xobject = ObjectOf(ResourceKind::XObject, reference);
    if (xobject == nullptr) {
        RecordError(doc_, kErrUnregistered, reference);
        return kErrUnregistered;
    }
    return xobject->PaintResource(contentContext, mask);
}

Status ResourceRegistry::PaintShading(PdfObject reference, uint32_t contentContext) {
    Resource* shading = ObjectOf(ResourceKind::Shading, reference);
    if (shading == nullptr) {
        RecordError(doc_, kErrUnregistered, reference);
        return kErrUnregistered;
    }
    return shading->PaintResource(contentContext, false);
}

Status ResourceRegistry::InstantiatePattern(PdfObject reference) {
    Resource* pattern = ObjectOf(ResourceKind::Pattern, reference);
    if (pattern == nullptr) {
        RecordError(doc_, kErrUnregistered, reference);
        return kErrUnregistered;
    }
    return pattern->InstantiateResource();
}

// Makes an object outside the registry: it gets no key, record or use count, and the caller owns
// it. It uses the ordinary factory, not the one of RegisterDirect. Resources that the factory
// registers still go to the frame being gathered, if there is one.
std::unique_ptr<Resource> ResourceRegistry::MakeDirect(ResourceKind kind, PdfObject value) {
    const Factory& factory = FactoryOf(kind);
    // A Function given directly is a tint transform's: dictionary form.
    return factory ? factory(value, false) : nullptr;
}

bool ResourceRegistry::IsLarge(PdfObject reference) const {
    const Resource* xobject = ObjectOf(ResourceKind::XObject, reference);
    return xobject != nullptr && xobject->IsLargeResource();
}

Status ResourceRegistry::DefineDocumentResources() {
    // Set before the loop, so that uses counted while definitions run no longer descend into
    // nested records.
    documentResourcesWritten_ = true;
    // The other kinds are not written here, whatever their flags.
    for (ResourceKind kind : {ResourceKind::Font, ResourceKind::ColorSpace, ResourceKind::ExtGState,
                              ResourceKind::Function, ResourceKind::Halftone}) {
        auto& list = lists_[IndexOf(kind)];
        // By index: a definition may register further resources.
        for (size_t i = 0; i < list.size(); ++i) {
            // The reference outlives growth of the list, because the record itself does not move.
            Record& record = *list[i];
            if (record.documentLevel && !record.defined) {
                // The first failure ends the pass. That record already counts as defined, so
                // another call would go on with the ones after it.
                if (int32_t r = RunDefinition(record, 0)) return r;
            }
        }
    }
    return 0;
}

// The narrower of the two resets: colour spaces, halftones and CMaps stay defined here, while
// BeginPageDefinitions clears them unless they are document-level. XObjects and patterns lose
// their flag in both, as nothing raises them to the document level.
void ResourceRegistry::ResetPageDefinitions() {
    ClearDefinitions([](const Record& record) {
        const ResourceKind kind = record.kind;
        return kind == ResourceKind::XObject || kind == ResourceKind::Pattern ||
               (kind == ResourceKind::Font && !record.documentLevel);
    });
}

void ResourceRegistry::BeginPageDefinitions() {
    // Advances on each call, even when there is no flag to clear.
    ++pageDefinitionSerial_;
    ClearDefinitions([](const Record& record) {
        return IsPageScoped(record.kind) && !record.documentLevel;
    });
}

void ResourceRegistry::ReleaseAll() {
    // Objects may refer to others by reference only, so the order of
    // destruction does not matter; records go with their objects.
    definedRecords_.clear();
    gathering_.clear();
    // directSerial_ is not reset, so keys made after a release do not repeat earlier ones. The
    // factories stay in place too.
    directKeys_.clear();
    for (auto& index : index_) {
        index.clear();
    }
    // The owning lists go last, after the containers with plain pointers to their records are
    // empty. A second call finds nothing to do, so the destructor may follow an explicit release.
    for (auto& list : lists_) {
        list.clear();
    }
}

}  // namespace velpra
