// Resource scopes: the names of one content's Resources dictionary, in
// 17-bucket tables walked bucket by bucket so that definitions come out in a
// fixed order.
#include "resources/ResourceScope.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/ErrorInfo.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "resources/Resource.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

constexpr size_t kBucketCount = 17;

// A map from NameId to Value: a new key goes to the head of its bucket's
// chain, an existing key has its value replaced. The chains are linked
// through one array of entries, so that a table costs little until it holds
// something: every page holds a scope with a table per category, most of
// them empty.
template <typename Value>
class NameTable17 {
public:
    static size_t BucketOf(NameId name) { return (name >> 4) % kBucketCount; }

    NameTable17() { heads_.fill(kEnd); }

    void Set(NameId name, Value value) {
        const size_t bucket = BucketOf(name);
        for (uint32_t i = heads_[bucket]; i != kEnd; i = entries_[i].next) {
            if (entries_[i].name == name) {
                entries_[i].value = std::move(value);
                return;
            }
        }
        entries_.push_back(Entry{name, heads_[bucket], std::move(value)});
        heads_[bucket] = static_cast<uint32_t>(entries_.size() - 1);
    }
    const Value* Get(NameId name) const {
        for (uint32_t i = heads_[BucketOf(name)]; i != kEnd; i = entries_[i].next) {
            if (entries_[i].name == name) return &entries_[i].value;
        }
        return nullptr;
    }
    // Visits buckets 0 to 16, each chain from its head; stops at the first
    // non-zero result.
    template <typename F>
    Status Walk(F&& visit) const {
        for (uint32_t head : heads_) {
            for (uint32_t i = head; i != kEnd; i = entries_[i].next) {
                if (int32_t r = visit(entries_[i].name, entries_[i].value)) return r;
            }
        }
        return 0;
    }

private:
    static constexpr uint32_t kEnd = UINT32_MAX;
    struct Entry {
        NameId name;
        uint32_t next;  // the entry after it in its chain; kEnd ends it
        Value value;
    };
    std::array<uint32_t, kBucketCount> heads_;
    std::vector<Entry> entries_;
};

struct Category {
    NameId key;
    ResourceKind kind;
};
constexpr Category kCategories[] = {
    {nm::Font, ResourceKind::Font},       {nm::ColorSpace, ResourceKind::ColorSpace},
    {nm::ExtGState, ResourceKind::ExtGState}, {nm::XObject, ResourceKind::XObject},
    {nm::Pattern, ResourceKind::Pattern}, {nm::Shading, ResourceKind::Shading},
};

}  // namespace

struct ResourceScope::Tables {
    NameTable17<PdfObject> fonts, colorSpaces, extGStates, xObjects, patterns, shadings;
    // Resources given directly, made by the registry's factories.
    NameTable17<std::unique_ptr<Resource>> inlineColorSpaces, inlineExtGStates, inlineShadings;
    // Marked-content properties: references as they stand, other values
    // copied (kept in propertyCopies).
    NameTable17<PdfObject> properties;
    std::vector<OwnedObject> propertyCopies;

    NameTable17<PdfObject>* ForKind(ResourceKind kind) {
        switch (kind) {
            case ResourceKind::Font: return &fonts;
            case ResourceKind::ColorSpace: return &colorSpaces;
            case ResourceKind::ExtGState: return &extGStates;
            case ResourceKind::XObject: return &xObjects;
            case ResourceKind::Pattern: return &patterns;
            case ResourceKind::Shading: return &shadings;
            default: return nullptr;
        }
    }
    NameTable17<std::unique_ptr<Resource>>* InlineForKind(ResourceKind kind) {
        switch (kind) {
            case ResourceKind::ColorSpace: return &inlineColorSpaces;
            case ResourceKind::ExtGState: return &inlineExtGStates;
            case ResourceKind::Shading: return &inlineShadings;
            default: return nullptr;
        }
    }
};

ResourceScope::ResourceScope(Document& doc, PdfObject resources)
    : doc_(doc), tables_(std::make_unique<Tables>()) {
    if (!IsDirect(resources, kDictionary)) {
        return;
    }
    ReadProperties(resources);
    ResourceRegistry* registry = doc_.registry;
    for (const Category& category : kCategories) {
        if (!DictHas(doc_, resources, category.key)) continue;
        ResolvedObject sub(doc_, DictGet(doc_, resources, category.key));
        if (!sub.Is(kDictionary)) continue;
        PdfObject dict = sub.Get();
        uint32_t count = DictCount(doc_, dict);
        NameTable17<std::unique_ptr<Resource>>* inlineTable = tables_->InlineForKind(category.kind);
        for (uint32_t i = 0; i < count; ++i) {
            DictEntry entry = DictEntryAt(doc_, dict, i);
            if (entry.key == 0) continue;
            if (inlineTable != nullptr && !IsReference(entry.value)) {
                // A colour space or ExtGState given directly that cannot be
                // made is left out; such a shading counts as unregistered.
                std::unique_ptr<Resource> object =
                    registry != nullptr ? registry->MakeDirect(category.kind, entry.value) : nullptr;
                if (object) {
                    inlineTable->Set(entry.key, std::move(object));
                    continue;
                }
                if (category.kind != ResourceKind::Shading) continue;
            }
            if (category.kind == ResourceKind::Font && IsDirect(entry.value, kDictionary)) {
                // A font given directly is kept under a key of its own and
                // then named and defined like one given by reference.
                tables_->fonts.Set(entry.key, registry != nullptr ? registry->RegisterDirect(category.kind, entry.value)
                                                                  : MakeNull());
                continue;
            }
            // The value is kept as it stands: a reference is a plain value,
            // owned by nobody, and anything else fails to register.
            PdfObject value = IsReference(entry.value) ? entry.value : MakeNull();
            if (NameTable17<PdfObject>* table = tables_->ForKind(category.kind)) table->Set(entry.key, value);
            if (registry != nullptr) {
                (void)registry->Register(category.kind, value, false);
            }
        }
    }
}

ResourceScope::~ResourceScope() = default;

void ResourceScope::ReadProperties(PdfObject resources) {
    if (!DictHas(doc_, resources, nm::Properties)) return;
    ResolvedObject sub(doc_, DictGet(doc_, resources, nm::Properties));
    if (!sub.Is(kDictionary)) return;
    const uint32_t count = DictCount(doc_, sub.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const DictEntry entry = DictEntryAt(doc_, sub.Get(), i);
        if (entry.key == 0) continue;
        if (IsReference(entry.value)) {
            tables_->properties.Set(entry.key, entry.value);
        } else if (IsDirect(entry.value, kDictionary)) {
            tables_->propertyCopies.push_back(DeepCopy(doc_, entry.value));
            tables_->properties.Set(entry.key, tables_->propertyCopies.back().Get());
        }
    }
}

PdfObject ResourceScope::Property(NameId name) const {
    const PdfObject* value = tables_->properties.Get(name);
    return value ? *value : MakeNull();
}

PdfObject ResourceScope::ReferenceOf(ResourceKind kind, NameId name) const {
    NameTable17<PdfObject>* table = tables_->ForKind(kind);
    const PdfObject* ref = table ? table->Get(name) : nullptr;
    return ref ? *ref : MakeNull();
}

bool ResourceScope::FindColorSpace(NameId name, std::string& text, ColorSpaceFamily* family,
                                   uint32_t* components) const {
    ResourceRegistry* registry = doc_.registry;
    if (const PdfObject* ref = tables_->colorSpaces.Get(name)) {
        if (registry != nullptr) registry->ColorSpaceOperand(*ref, text, family, components);
        return true;
    }
    if (const auto* space = tables_->inlineColorSpaces.Get(name)) {
        OperandInfo info;
        if (registry != nullptr) (*space)->AppendOperandText(text, &info);
        if (family) *family = info.family;
        if (components) *components = info.components;
        return true;
    }
    return false;
}

bool ResourceScope::FindFont(NameId name, std::string& text) const {
    const PdfObject* ref = tables_->fonts.Get(name);
    if (ref == nullptr) return false;
    if (ResourceRegistry* registry = doc_.registry) registry->FontOperandName(*ref, text);
    return true;
}

bool ResourceScope::FindExtGState(NameId name, std::string& text) const {
    ResourceRegistry* registry = doc_.registry;
    if (const PdfObject* ref = tables_->extGStates.Get(name)) {
        if (registry != nullptr) registry->ExtGStateOperand(*ref, text);
        return true;
    }
    if (const auto* state = tables_->inlineExtGStates.Get(name)) {
        if (registry != nullptr) (*state)->AppendOperandText(text, nullptr);
        return true;
    }
    return false;
}

Resource* ResourceScope::ExtGStateObject(NameId name) const {
    if (const PdfObject* ref = tables_->extGStates.Get(name)) {
        ResourceRegistry* registry = doc_.registry;
        return registry ? registry->Get(ResourceKind::ExtGState, *ref) : nullptr;
    }
    const auto* state = tables_->inlineExtGStates.Get(name);
    return state ? state->get() : nullptr;
}

bool ResourceScope::HasPattern(NameId name) const { return tables_->patterns.Get(name) != nullptr; }

bool ResourceScope::HasPatterns() const {
    return tables_->patterns.Walk([](NameId, PdfObject) { return 1; }) != 0;
}

bool ResourceScope::FindPattern(NameId name, std::string& text, bool* coloured) const {
    const PdfObject* ref = tables_->patterns.Get(name);
    if (ref == nullptr) return false;
    if (ResourceRegistry* registry = doc_.registry) registry->PatternOperand(*ref, text, coloured);
    return true;
}

Status ResourceScope::PaintNamedXObject(NameId name, uint32_t contentContext) const {
    const PdfObject* ref = tables_->xObjects.Get(name);
    PdfObject reference = ref ? *ref : MakeNull();
    if (ResourceRegistry* registry = doc_.registry) {
        return registry->PaintXObject(reference, contentContext, false);
    }
    RecordError(doc_, kErrUnregistered, reference);
    return kErrUnregistered;
}

Status ResourceScope::PaintNamedShading(NameId name, uint32_t contentContext) const {
    ResourceRegistry* registry = doc_.registry;
    const PdfObject* ref = tables_->shadings.Get(name);
    if (ref == nullptr && registry != nullptr) {
        if (const auto* shading = tables_->inlineShadings.Get(name)) {
            return (*shading)->PaintResource(contentContext, false);
        }
    }
    PdfObject reference = ref ? *ref : MakeNull();
    if (registry != nullptr) {
        return registry->PaintShading(reference, contentContext);
    }
    RecordError(doc_, kErrUnregistered, reference);
    return kErrUnregistered;
}

Status ResourceScope::DefineResources() {
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) {
        return 0;
    }
    // The page's own set-up starts a fresh save level: nothing page-level
    // written for an earlier page (or an earlier writing of this page) is in
    // effect any more. The scopes of forms, patterns and glyphs met while
    // it runs write into that same level, so what one of them defined holds
    // for all the others: clearing again there would write a form shared
    // under several parents once per parent, growing with every level.
    const bool pageScope = registry->CurrentPageScope() == this;
    if (pageScope) {
        registry->BeginPageDefinitions();
    }
    if (int32_t r = tables_->inlineColorSpaces.Walk([](NameId, const std::unique_ptr<Resource>& space) {
            return space->WriteDefinition(0);
        })) {
        return r;
    }
    if (int32_t r = tables_->inlineExtGStates.Walk([](NameId, const std::unique_ptr<Resource>& state) {
            return state->WriteDefinition(0);
        })) {
        return r;
    }
    auto pageLevel = [registry](ResourceKind kind, PdfObject ref) {
        return !registry->IsDocumentLevel(kind, ref) && !registry->IsDefined(kind, ref);
    };
    if (int32_t r = tables_->colorSpaces.Walk([&](NameId, PdfObject ref) {
            return pageLevel(ResourceKind::ColorSpace, ref) ? registry->DefineColorSpace(ref) : Status(0);
        })) {
        return r;
    }
    if (int32_t r = tables_->extGStates.Walk([&](NameId, PdfObject ref) {
            return pageLevel(ResourceKind::ExtGState, ref) ? registry->DefineExtGState(ref) : Status(0);
        })) {
        return r;
    }
    if (pageScope) {
        registry->ResetPageDefinitions();
    }
    if (int32_t r = tables_->xObjects.Walk([&](NameId, PdfObject ref) {
            return registry->IsDefined(ResourceKind::XObject, ref) ? Status(0) : registry->DefineXObject(ref);
        })) {
        return r;
    }
    if (int32_t r = tables_->fonts.Walk([&](NameId, PdfObject ref) {
            return pageLevel(ResourceKind::Font, ref) ? registry->DefineFont(ref) : Status(0);
        })) {
        return r;
    }
    if (int32_t r = tables_->shadings.Walk([&](NameId, PdfObject ref) {
            Resource* shading = registry->Get(ResourceKind::Shading, ref);
            return shading != nullptr ? shading->DefineForPage() : Status(0);
        })) {
        return r;
    }
    return tables_->patterns.Walk([&](NameId, PdfObject ref) {
        return registry->IsDefined(ResourceKind::Pattern, ref) ? Status(0) : registry->DefinePattern(ref);
    });
}

Status ResourceScope::InstantiatePatterns() {
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) return 0;
    return tables_->patterns.Walk([registry](NameId, PdfObject ref) { return registry->InstantiatePattern(ref); });
}

bool ResourceScope::HasLargeXObject() const {
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) return false;
    return tables_->xObjects.Walk([registry](NameId, PdfObject ref) { return registry->IsLarge(ref) ? 1 : 0; }) != 0;
}

}  // namespace velpra
