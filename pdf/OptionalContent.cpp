// Optional content: the print states of the default configuration and the
// visibility of groups and membership dictionaries.
#include "pdf/OptionalContent.h"

#include <memory>
#include <string_view>
#include <vector>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"

namespace velpra {

namespace {

// Visibility expressions nest no deeper in real files; a deeper (or
// circular) one says nothing.
constexpr uint32_t kMaxExpressionDepth = 32;

NameId NameOf(PdfObject value) { return IsDirect(value, kName) ? static_cast<NameId>(PayloadOf(value)) : 0; }

}  // namespace

OptionalContent::OptionalContent(Document& doc) : doc_(doc) {
    auto name = [&](std::string_view text) { return LookupOrAddName(doc_, text); };
    names_.OC = name("OC");
    names_.OCProperties = name("OCProperties");
    names_.OCGs = name("OCGs");
    names_.BaseState = name("BaseState");
    names_.ON = name("ON");
    names_.OFF = name("OFF");
    names_.Event = name("Event");
    names_.Print = name("Print");
    names_.Category = name("Category");
    names_.Usage = name("Usage");
    names_.PrintState = name("PrintState");
    names_.View = name("View");
    names_.ViewState = name("ViewState");
    names_.Export = name("Export");
    names_.ExportState = name("ExportState");
    names_.OCG = name("OCG");
    names_.OCMD = name("OCMD");
    names_.VE = name("VE");
    names_.AllOn = name("AllOn");
    names_.AnyOn = name("AnyOn");
    names_.AnyOff = name("AnyOff");
    names_.AllOff = name("AllOff");
    names_.And = name("And");
    names_.Or = name("Or");
    names_.Not = name("Not");
    ReadConfiguration();
}

OptionalContent::~OptionalContent() = default;

void OptionalContent::ReadConfiguration() {
    if (doc_.rootRef.number == 0 || names_.OCProperties == 0) return;
    OwnedObject catalog = ResolveObject(doc_, doc_.rootRef);
    if (!catalog.Is(kDictionary)) return;
    ResolvedObject properties(doc_, DictGet(doc_, catalog.Get(), names_.OCProperties));
    if (!properties.Is(kDictionary)) return;
    ResolvedObject list(doc_, DictGet(doc_, properties.Get(), names_.OCGs));
    if (!list.Is(kArray)) return;
    ResolvedObject config(doc_, DictGet(doc_, properties.Get(), nm::D));
    const bool configured = config.Is(kDictionary);
    // BaseState Unchanged means ON for the default configuration.
    const bool base = !configured || NameOf(DictGet(doc_, config.Get(), names_.BaseState)) != names_.OFF;
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const PdfObject group = ArrayAt(doc_, list.Get(), i);
        if (IsReference(group)) groups_[RefKey(group)] = base;
    }
    if (!configured) return;
    SetStates(DictGet(doc_, config.Get(), names_.ON), true);
    SetStates(DictGet(doc_, config.Get(), names_.OFF), false);
    ResolvedObject applications(doc_, DictGet(doc_, config.Get(), nm::AS));
    if (!applications.Is(kArray)) return;
    const uint32_t applicationCount = ArrayCount(doc_, applications.Get());
    for (uint32_t i = 0; i < applicationCount; ++i) {
        ApplyUsage(ArrayAt(doc_, applications.Get(), i));
    }
}

void OptionalContent::SetStates(PdfObject groups, bool on) {
    ResolvedObject list(doc_, groups);
    if (!list.Is(kArray)) return;
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const PdfObject group = ArrayAt(doc_, list.Get(), i);
        if (!IsReference(group)) continue;
        auto found = groups_.find(RefKey(group));
        if (found != groups_.end()) found->second = on;
    }
}

void OptionalContent::ApplyUsage(PdfObject usageApplication) {
    ResolvedObject application(doc_, usageApplication);
    if (!application.Is(kDictionary)) return;
    if (NameOf(DictGet(doc_, application.Get(), names_.Event)) != names_.Print) return;
    // The categories whose usage entries decide, each with its state key.
    struct CategoryKey {
        NameId category;
        NameId state;
    };
    std::vector<CategoryKey> keys;
    auto addCategory = [&](PdfObject value) {
        const NameId category = NameOf(value);
        if (category == names_.Print) keys.push_back({category, names_.PrintState});
        if (category == names_.View) keys.push_back({category, names_.ViewState});
        if (category == names_.Export) keys.push_back({category, names_.ExportState});
    };
    ResolvedObject categories(doc_, DictGet(doc_, application.Get(), names_.Category));
    if (categories.Is(kArray)) {
        const uint32_t count = ArrayCount(doc_, categories.Get());
        for (uint32_t i = 0; i < count && keys.size() < 3; ++i) addCategory(ArrayAt(doc_, categories.Get(), i));
    } else {
        addCategory(categories.Get());
    }
    if (keys.empty()) return;
    ResolvedObject list(doc_, DictGet(doc_, application.Get(), names_.OCGs));
    if (!list.Is(kArray)) return;
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const PdfObject reference = ArrayAt(doc_, list.Get(), i);
        if (!IsReference(reference)) continue;
        auto found = groups_.find(RefKey(reference));
        if (found == groups_.end()) continue;
        OwnedObject group = ResolveObject(doc_, RefKey(reference));
        if (!group.Is(kDictionary)) continue;
        ResolvedObject usage(doc_, DictGet(doc_, group.Get(), names_.Usage));
        if (!usage.Is(kDictionary)) continue;
        for (const CategoryKey& key : keys) {
            ResolvedObject entry(doc_, DictGet(doc_, usage.Get(), key.category));
            if (!entry.Is(kDictionary)) continue;
            const NameId state = NameOf(DictGet(doc_, entry.Get(), key.state));
            if (state == names_.ON) found->second = true;
            if (state == names_.OFF) found->second = false;
        }
    }
}

int OptionalContent::GroupState(PdfObject ref) const {
    if (!IsReference(ref)) return -1;
    auto found = groups_.find(RefKey(ref));
    return found == groups_.end() ? -1 : (found->second ? 1 : 0);
}

bool OptionalContent::IsVisible(PdfObject oc) {
    if (groups_.empty()) return true;
    const int state = GroupState(oc);
    if (state >= 0) return state == 1;
    ResolvedObject value(doc_, oc);
    if (!value.Is(kDictionary)) return true;
    const PdfObject dict = value.Get();
    const NameId type = NameOf(DictGet(doc_, dict, nm::Type));
    if (type == names_.OCG) return true;  // a group the configuration does not list
    if (type != names_.OCMD && !DictHas(doc_, dict, names_.OCGs) && !DictHas(doc_, dict, names_.VE)) {
        return true;
    }
    return MembershipVisible(dict);
}

bool OptionalContent::IsDictionaryVisible(PdfObject dictionary) {
    if (groups_.empty() || !IsDirect(dictionary, kDictionary) || !DictHas(doc_, dictionary, names_.OC)) {
        return true;
    }
    return IsVisible(DictGet(doc_, dictionary, names_.OC));
}

bool OptionalContent::MembershipVisible(PdfObject membership) {
    if (DictHas(doc_, membership, names_.VE)) {
        const int state = ExpressionState(DictGet(doc_, membership, names_.VE), 0);
        if (state >= 0) return state == 1;
    }
    const PdfObject groupsValue = DictGet(doc_, membership, names_.OCGs);
    uint32_t on = 0;
    uint32_t off = 0;
    auto count = [&](PdfObject group) {
        const int state = GroupState(group);
        if (state == 1) ++on;
        if (state == 0) ++off;
    };
    if (GroupState(groupsValue) >= 0) {
        count(groupsValue);
    } else {
        ResolvedObject list(doc_, groupsValue);
        if (list.Is(kArray)) {
            const uint32_t n = ArrayCount(doc_, list.Get());
            for (uint32_t i = 0; i < n; ++i) count(ArrayAt(doc_, list.Get(), i));
        }
    }
    if (on + off == 0) return true;  // no group that says anything
    const NameId policy = NameOf(DictGet(doc_, membership, nm::P));
    if (policy == names_.AllOn) return off == 0;
    if (policy == names_.AnyOff) return off > 0;
    if (policy == names_.AllOff) return on == 0;
    return on > 0;  // AnyOn, the default
}

int OptionalContent::ExpressionState(PdfObject expression, uint32_t depth) {
    const int group = GroupState(expression);
    if (group >= 0) return group;
    if (depth >= kMaxExpressionDepth) return -1;
    ResolvedObject value(doc_, expression);
    if (!value.Is(kArray)) return -1;
    const PdfObject array = value.Get();
    const uint32_t n = ArrayCount(doc_, array);
    if (n < 2) return -1;
    const NameId op = NameOf(ArrayAt(doc_, array, 0));
    if (op == names_.Not) {
        const int state = ExpressionState(ArrayAt(doc_, array, 1), depth + 1);
        return state < 0 ? -1 : 1 - state;
    }
    if (op != names_.And && op != names_.Or) return -1;
    uint32_t on = 0;
    uint32_t off = 0;
    for (uint32_t i = 1; i < n; ++i) {
        const int state = ExpressionState(ArrayAt(doc_, array, i), depth + 1);
        if (state == 1) ++on;
        if (state == 0) ++off;
    }
    if (on + off == 0) return -1;
    return op == names_.And ? (off == 0 ? 1 : 0) : (on > 0 ? 1 : 0);
}

OptionalContent& OptionalContentOf(Document& doc) {
    if (!doc.optionalContent) doc.optionalContent = std::make_unique<OptionalContent>(doc);
    return *doc.optionalContent;
}

}  // namespace velpra
