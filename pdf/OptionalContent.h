#pragma once
// Which optional content prints: the groups of the catalog's OCProperties in
// the states of its default configuration (BaseState, ON, OFF, then the
// usage of the AS entries for the Print event), and the visibility of groups
// and membership dictionaries (P policies and VE expressions) built on them.
// Content that names no known group prints.
#include <cstdint>
#include <unordered_map>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class OptionalContent {
public:
    // Reads the configuration from doc's catalog.
    explicit OptionalContent(Document& doc);
    OptionalContent(const OptionalContent&) = delete;
    OptionalContent& operator=(const OptionalContent&) = delete;
    virtual ~OptionalContent();

    // Whether content governed by oc prints: oc is a group or a membership
    // dictionary, or a reference to one; anything else prints.
    bool IsVisible(PdfObject oc);
    // Whether what dictionary (an annotation or XObject dictionary) governs
    // by its OC entry prints; true without one.
    bool IsDictionaryVisible(PdfObject dictionary);
    // Whether the tag of a BDC marks optional content (the name OC).
    bool IsOptionalContentTag(NameId tag) { return tag != 0 && tag == Name(kOC); }
    bool HasGroups() const { return !groups_.empty(); }

private:
    enum Key : uint32_t {
        kOC, kOCProperties, kOCGs, kBaseState, kON, kOFF, kEvent, kPrint, kCategory, kUsage, kPrintState,
        kView, kViewState, kExport, kExportState, kOCG, kOCMD, kVE, kAllOn, kAnyOff, kAllOff, kAnd, kOr,
        kNot, kKeyCount
    };
    // The NameId of a key, 0 while the session has met no such name (names
    // are found, never added: a name no value holds matches nothing).
    NameId Name(Key key);
    bool IsName(PdfObject value, Key key);
    PdfObject Get(PdfObject dictionary, Key key);
    bool Has(PdfObject dictionary, Key key);

    void ReadConfiguration();
    void SetStates(PdfObject groups, bool on);
    // groupReads: how many more group dictionaries may be read.
    void ApplyUsage(PdfObject usageApplication, uint32_t& groupReads);
    // The group's state; -1 when ref is no group of the configuration.
    int GroupState(PdfObject ref) const;
    bool MembershipVisible(PdfObject membership);
    // Visibility of what IsVisible does not find among the groups.
    bool Decide(PdfObject oc);
    // 1 visible, 0 hidden, -1 an expression that says nothing; terms: how
    // many more terms may be looked at.
    int ExpressionState(PdfObject expression, uint32_t depth, uint32_t& terms);

    Document& doc_;
    NameId names_[kKeyCount] = {};
    std::unordered_map<ObjectRef, bool, ObjectRefHash> groups_;
    std::unordered_map<ObjectRef, bool, ObjectRefHash> decided_;
};

// The document's optional-content configuration, read at the first use.
OptionalContent& OptionalContentOf(Document& doc);

}  // namespace velpra
