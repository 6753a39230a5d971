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

// Visibility expressions nest no deeper in real files, nor hold more terms;
// a deeper (or circular) one, or one that names a part again and again,
// says nothing beyond the terms counted.
constexpr uint32_t kMaxExpressionDepth = 32;
// Counted over a whole expression, not per level. Depth alone would not bound the work: an array
// naming the same sub-array twice at each of 32 levels would mean billions of visits.
constexpr uint32_t kMaxExpressionTerms = 4096;
// Memberships by reference whose visibility is kept.
constexpr size_t kMaxDecided = 65536;
// Group dictionaries the usage applications of a configuration read at most.
constexpr uint32_t kMaxUsageGroupReads = 65536;

// Gives 0 for whatever is not a direct name, which IsName takes as no match.
NameId NameOf(PdfObject value) { return IsDirect(value, kName) ? static_cast<NameId>(PayloadOf(value)) : 0; }

}  // namespace

OptionalContent::OptionalContent(Document& doc) : doc_(doc) { ReadConfiguration(); }

// The texts must stand in the order of the Key values that index them. An id of 0 is not
// remembered, so a name that enters the document's table later is still found at the next call.
NameId OptionalContent::Name(Key key) {
    static constexpr std::string_view kTexts[kKeyCount] = {
        "OC",   "OCProperties", "OCGs", "BaseState", "ON",  "OFF",  "Event", "Print",
        "Category", "Usage", "PrintState", "View", "ViewState", "Export", "ExportState", "OCG",
        "OCMD", "VE", "AllOn", "AnyOff", "AllOff", "And", "Or", "Not",
    };
    if (names_[key] == 0) names_[key] = FindName(doc_, kTexts[key]);
    return names_[key];
}

bool OptionalContent::IsName(PdfObject value, Key key) {
    const NameId name = NameOf(value);
    // Without the test for 0, a value that is no name would equal a key whose text the document
    // does not know.
    return name != 0 && name == Name(key);
}

// The value is borrowed from the dictionary and may still be a reference, so callers resolve it
// where they need its content.
PdfObject OptionalContent::Get(PdfObject dictionary, Key key) {
    const NameId name = Name(key);
    return name != 0 ? DictGet(doc_, dictionary, name) : MakeNull();
}

bool OptionalContent::Has(PdfObject dictionary, Key key) {
    const NameId name = Name(key);
    return name != 0 && DictHas(doc_, dictionary, name);
}

OptionalContent::~OptionalContent() = default;

// Fills groups_ in steps where the later one wins: the base state, then ON, then OFF, then the
// usage applications. A group in both lists therefore ends off. Each early return before the
// groups are listed leaves groups_ empty, and IsVisible then shows everything. The holders stay in
// locals because the values read from them are borrowed.
void OptionalContent::ReadConfiguration() {
    if (doc_.rootRef.number == 0) return;
    OwnedObject catalog = ResolveObject(doc_, doc_.rootRef);
    if (!catalog.Is(kDictionary)) return;
    ResolvedObject properties(doc_, Get(catalog.Get(), kOCProperties));
    if (!properties.Is(kDictionary)) return;
    ResolvedObject list(doc_, Get(properties.Get(), kOCGs));
    if (!list.Is(kArray)) return;
    ResolvedObject config(doc_, DictGet(doc_, properties.Get(), nm::D));
    const bool configured = config.Is(kDictionary);
    // BaseState Unchanged means ON for the default configuration.
    const bool base = !configured || !IsName(Get(config.Get(), kBaseState), kOFF);
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count; ++i) {
        const PdfObject group = ArrayAt(doc_, list.Get(), i);
        // Groups are known by their reference, so a dictionary written directly in the list gets
        // no state.
        if (IsReference(group)) groups_[RefKey(group)] = base;
    }
    if (!configured) return;
    SetStates(Get(config.Get(), kON), true);
    SetStates(Get(config.Get(), kOFF), false);
    ResolvedObject applications(doc_, DictGet(doc_, config.Get(), nm::AS));
    if (!applications.Is(kArray)) return;
    const uint32_t applicationCount = ArrayCount(doc_, applications.Get());
    // Every group an application names is read: a file that names the same
    // long list in many applications is read only so far.
    uint32_t groupReads = kMaxUsageGroupReads;
    // The allowance is passed by reference and shared by all applications, not renewed for each.
    for (uint32_t i = 0; i < applicationCount && groupReads > 0; ++i) {
        ApplyUsage(ArrayAt(doc_, applications.Get(), i), groupReads);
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
        // Only groups listed in OCGs have a state to change; others are not added here.
        if (found != groups_.end()) found->second = on;
    }
}

// Lets the usage dictionaries of the named groups override their ON and OFF states, but only for
// an application whose event is Print. Missing or mistyped parts leave the states as they were.
void OptionalContent::ApplyUsage(PdfObject usageApplication, uint32_t& groupReads) {
    ResolvedObject application(doc_, usageApplication);
    if (!application.Is(kDictionary)) return;
    if (!IsName(Get(application.Get(), kEvent), kPrint)) return;
    // The categories whose usage entries decide, each with its state key.
    struct CategoryKey {
        Key category;
        Key state;
    };
    std::vector<CategoryKey> keys;
    auto addCategory = [&](PdfObject value) {
        if (IsName(value, kPrint)) keys.push_back({kPrint, kPrintState});
        if (IsName(value, kView)) keys.push_back({kView, kViewState});
        if (IsName(value, kExport)) keys.push_back({kExport, kExportState});
    };
    ResolvedObject categories(doc_, Get(application.Get(), kCategory));
    if (categories.Is(kArray)) {
        const uint32_t count = ArrayCount(doc_, categories.Get());
        // Each element adds at most one key, so keys holds three at most, which bounds the work
        // per group.
        for (uint32_t i = 0; i < count && keys.size() < 3; ++i) addCategory(ArrayAt(doc_, categories.Get(), i));
    } else {
        // Category may also be a single name instead of an array.
        addCategory(categories.Get());
    }
    if (keys.empty()) return;
    ResolvedObject list(doc_, Get(application.Get(), kOCGs));
    if (!list.Is(kArray)) return;
    const uint32_t count = ArrayCount(doc_, list.Get());
    for (uint32_t i = 0; i < count && groupReads > 0; ++i) {
        const PdfObject reference = ArrayAt(doc_, list.Get(), i);
        if (!IsReference(reference)) continue;
        auto found = groups_.find(RefKey(reference));
        if (found == groups_.end()) continue;
        // Counted before the group is parsed, so one that turns out not to be a dictionary uses up
        // the allowance too.
        --groupReads;
        OwnedObject group = ResolveObject(doc_, RefKey(reference));
        if (!group.Is(kDictionary)) continue;
        ResolvedObject usage(doc_, Get(group.Get(), kUsage));
        if (!usage.Is(kDictionary)) continue;
        // Categories apply in their listed order and the last one with a state wins: for Print
        // then View, a PrintState of ON followed by a ViewState of OFF leaves the group off.
        for (const CategoryKey& key : keys) {
            ResolvedObject entry(doc_, Get(usage.Get(), key.category));
            if (!entry.Is(kDictionary)) continue;
            const PdfObject state = Get(entry.Get(), key.state);
            if (IsName(state, kON)) found->second = true;
            if (IsName(state, kOFF)) found->second = false;
        }
    }
}

// Returns 1 for on, 0 for off and -1 for whatever is not a listed group, direct values included.
// Callers must keep -1 apart from off.
int OptionalContent::GroupState(PdfObject ref) const {
    if (!IsReference(ref)) return -1;
    auto found = groups_.find(RefKey(ref));
    return found == groups_.end() ? -1 : (found->second ? 1 : 0);
}

// Listed groups are answered from groups_ without parsing anything; other values go to Decide.
// Decide and the methods below it do not call back here, so a membership that refers to itself
// cannot recurse through this method.
bool OptionalContent::IsVisible(PdfObject oc) {
    if (groups_.empty()) return true;
    const int state = GroupState(oc);
    if (state >= 0) return state == 1;
    if (IsReference(oc)) {
        // The configuration does not change: a membership is decided once.
        if (auto known = decided_.find(RefKey(oc)); known != decided_.end()) return known->second;
        // Once the map is full, further memberships are still decided, but again at each request.
        if (decided_.size() >= kMaxDecided) return Decide(oc);
        const bool visible = Decide(oc);
        decided_.emplace(RefKey(oc), visible);
        return visible;
    }
    return Decide(oc);
}

// Content stays visible unless a membership hides it: a value that is not a dictionary, or a group
// without a listed state, counts as visible.
bool OptionalContent::Decide(PdfObject oc) {
    ResolvedObject value(doc_, oc);
    if (!value.Is(kDictionary)) return true;
    const PdfObject dict = value.Get();
    const PdfObject type = DictGet(doc_, dict, nm::Type);
    if (IsName(type, kOCG)) return true;  // a group the configuration does not list
    // A dictionary of another type, or of none, still counts as a membership when it has OCGs or
    // VE.
    if (!IsName(type, kOCMD) && !Has(dict, kOCGs) && !Has(dict, kVE)) return true;
    return MembershipVisible(dict);
}

bool OptionalContent::IsDictionaryVisible(PdfObject dictionary) {
    if (groups_.empty() || !IsDirect(dictionary, kDictionary) || !Has(dictionary, kOC)) return true;
    return IsVisible(Get(dictionary, kOC));
}

// The visibility expression goes first. The groups and their policy decide only when there is no
// expression or it yields no state.
bool OptionalContent::MembershipVisible(PdfObject membership) {
    if (Has(membership, kVE)) {
        uint32_t terms = kMaxExpressionTerms;
        const int state = ExpressionState(Get(membership, kVE), 0, terms);
        if (state >= 0) return state == 1;
    }
    const PdfObject groupsValue = Get(membership, kOCGs);
    uint32_t on = 0;
    uint32_t off = 0;
    auto count = [&](PdfObject group) {
        const int state = GroupState(group);
        if (state == 1) ++on;
        if (state == 0) ++off;
    };
    // OCGs may be one group rather than an array. This is tested on the reference itself, since
    // resolving it would give the group's dictionary and lose its identity.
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
    const PdfObject policy = DictGet(doc_, membership, nm::P);
    // With two groups on and one off, AllOn hides, AnyOff shows, AllOff hides and the default
    // shows. Groups without a state count on neither side.
    if (IsName(policy, kAllOn)) return off == 0;
    if (IsName(policy, kAnyOff)) return off > 0;
    if (IsName(policy, kAllOff)) return on == 0;
    return on > 0;  // AnyOn, the default
}

// Returns 1, 0 or -1 as GroupState does, with -1 for a part that says nothing. Terms is shared by
// the whole recursion, so each visit anywhere in the tree uses one up.
int OptionalContent::ExpressionState(PdfObject expression, uint32_t depth, uint32_t& terms) {
    if (terms == 0) return -1;
    --terms;
    const int group = GroupState(expression);
    if (group >= 0) return group;
    // Comes after the group test, so a group at depth 32 still counts while an array there is not
    // opened.
    if (depth >= kMaxExpressionDepth) return -1;
    ResolvedObject value(doc_, expression);
    if (!value.Is(kArray)) return -1;
    const PdfObject array = value.Get();
    const uint32_t n = ArrayCount(doc_, array);
    if (n < 2) return -1;
    const PdfObject op = ArrayAt(doc_, array, 0);
    if (IsName(op, kNot)) {
        const int state = ExpressionState(ArrayAt(doc_, array, 1), depth + 1, terms);
        // Swaps 1 and 0; an unknown operand stays unknown instead of turning into on.
        return state < 0 ? -1 : 1 - state;
    }
    const bool conjunction = IsName(op, kAnd);
    if (!conjunction && !IsName(op, kOr)) return -1;
    uint32_t on = 0;
    uint32_t off = 0;
    // When the terms run out, the result rests on the operands counted so far.
    for (uint32_t i = 1; i < n && terms > 0; ++i) {
        const int state = ExpressionState(ArrayAt(doc_, array, i), depth + 1, terms);
        if (state == 1) ++on;
        if (state == 0) ++off;
    }
    if (on + off == 0) return -1;
    // With one operand on and one off, And gives 0 and Or gives 1. Operands without a state are
    // left out rather than taken as off.
    return conjunction ? (off == 0 ? 1 : 0) : (on > 0 ? 1 : 0);
}

// Built at the first request, which reads the configuration; the document owns the result and
// later calls share its states and decisions.
OptionalContent& OptionalContentOf(Document& doc) {
    if (!doc.optionalContent) doc.optionalContent = std::make_unique<OptionalContent>(doc);
    return *doc.optionalContent;
}

}  // namespace velpra
