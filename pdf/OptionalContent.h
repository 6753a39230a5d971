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
    bool IsOptionalContentTag(NameId tag) const { return tag != 0 && tag == names_.OC; }
    bool HasGroups() const { return !groups_.empty(); }

private:
    struct Names {
        NameId OC = 0, OCProperties = 0, OCGs = 0, BaseState = 0, ON = 0, OFF = 0, Event = 0, Print = 0,
               Category = 0, Usage = 0, PrintState = 0, View = 0, ViewState = 0, Export = 0, ExportState = 0,
               OCG = 0, OCMD = 0, VE = 0, AllOn = 0, AnyOn = 0, AnyOff = 0, AllOff = 0, And = 0, Or = 0,
               Not = 0;
    };
    void ReadConfiguration();
    void SetStates(PdfObject groups, bool on);
    void ApplyUsage(PdfObject usageApplication);
    // The group's state; -1 when ref is no group of the configuration.
    int GroupState(PdfObject ref) const;
    bool MembershipVisible(PdfObject membership);
    // 1 visible, 0 hidden, -1 an expression that says nothing.
    int ExpressionState(PdfObject expression, uint32_t depth);

    Document& doc_;
    Names names_;
    std::unordered_map<ObjectRef, bool, ObjectRefHash> groups_;
};

// The document's optional-content configuration, read at the first use.
OptionalContent& OptionalContentOf(Document& doc);

}  // namespace velpra
