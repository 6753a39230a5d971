#pragma once
// Every resource of the file reached by reference: the registry creates the
// resource objects through their kinds' factories, counts the pages that use
// each, decides which are written once for the document, remembers what has
// been written and answers operand texts and paint requests by reference.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ScopedGuards.h"
#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/Resource.h"
#include "resources/ResourceKinds.h"

namespace velpra {

class CMapResource;
class ContentRunner;
class Document;
class ResourceScope;
class ColorSpaceResource;
class ExtGStateResource;
class FontResource;
class FunctionResource;
class HalftoneResource;
class PatternResource;
class ShadingResource;
class XObjectResource;

class ResourceRegistry {
public:
    // Makes the object of one kind for a reference, or for a value given
    // directly (MakeDirect); null when it cannot be made. The object must be
    // of the kind's class (FontResource for Font, ColorSpaceResource for
    // ColorSpace, ...).
    using Factory = std::function<std::unique_ptr<Resource>(PdfObject reference, bool form)>;
    // Makes the object for a value given directly that the registry keeps
    // under key (a reference no object of the file has) like one reached by
    // reference; value is borrowed for the call.
    using DirectFactory = std::function<std::unique_ptr<Resource>(PdfObject key, PdfObject value)>;

    // doc: the file whose resources the registry holds.
    explicit ResourceRegistry(Document& doc);
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;
    virtual ~ResourceRegistry();

    // Creates the record of reference (or counts one more page using it).
    // form: the function form flag (procedure form) for Function.
    Status Register(ResourceKind kind, PdfObject reference, bool form = false);
    // While false, registering what is registered already counts no use: a
    // page's scope made again when the page is written.
    void SetCountingUses(bool counting) { countingUses_ = counting; }
    // Registers a value given directly (a font dictionary inside a Resources
    // dictionary) under a key of its own: equal values share one key, and
    // the key stands for the resource wherever a reference would. Null
    // (recorded) when the object cannot be made.
    PdfObject RegisterDirect(ResourceKind kind, PdfObject value);
    void MarkDocumentLevel(ResourceKind kind, PdfObject reference);
    bool IsDocumentLevel(ResourceKind kind, PdfObject reference) const;
    bool IsDefined(ResourceKind kind, PdfObject reference) const;
    bool IsRegistered(ResourceKind kind, PdfObject reference) const;
    // Sets the defined flag of any kind's record (for writers that write a
    // CMap or encoding themselves); no effect for an unregistered reference.
    void MarkDefined(ResourceKind kind, PdfObject reference);
    // The defined flag of any kind's record.
    bool IsMarkedDefined(ResourceKind kind, PdfObject reference) const;
    // Pages that use the resource so far (0 when unregistered).
    uint32_t UseCount(ResourceKind kind, PdfObject reference) const;

    Status DefineFont(PdfObject reference);
    Status DefineColorSpace(PdfObject reference);
    Status DefineExtGState(PdfObject reference);
    Status DefineXObject(PdfObject reference);
    Status DefinePattern(PdfObject reference);
    Status DefineShading(PdfObject reference, uint32_t contentContext);
    Status DefineFunction(PdfObject reference);
    Status DefineHalftone(PdfObject reference);

    // Operand texts appended to out; nothing for an unregistered reference.
    void ColorSpaceOperand(PdfObject reference, std::string& out, ColorSpaceFamily* family,
                           uint32_t* components) const;
    void FontOperandName(PdfObject reference, std::string& out) const;
    void ExtGStateOperand(PdfObject reference, std::string& out) const;
    void PatternOperand(PdfObject reference, std::string& out, bool* coloured) const;
    void FunctionOperand(PdfObject reference, std::string& out) const;
    void HalftoneOperand(PdfObject reference, std::string& out) const;

    // -4075 (recorded with reference) when the registry holds no object.
    Status PaintXObject(PdfObject reference, uint32_t contentContext, bool mask);
    Status PaintShading(PdfObject reference, uint32_t contentContext);
    Status InstantiatePattern(PdfObject reference);

    // The object of kind for a value given directly (without a reference),
    // made by the kind's factory and owned by the caller; null when it cannot
    // be made. ColorSpace, ExtGState, Shading and Function are given
    // directly; a Function is made in dictionary form (the factory's form
    // flag false), as tint transforms use it.
    std::unique_ptr<Resource> MakeDirect(ResourceKind kind, PdfObject value);
    // An object made by MakeDirect is written, named and painted through
    // its own Resource interface.

    // The object of any kind (of that kind's class), or null.
    Resource* Get(ResourceKind kind, PdfObject reference) const { return ObjectOf(kind, reference); }
    // The object of a reference as its kind's class (the caller knows the
    // class; nullptr when unregistered).
    template <typename T = ColorSpaceResource>
    T* GetColorSpace(PdfObject reference) const { return As<T>(ResourceKind::ColorSpace, reference); }
    template <typename T = CMapResource>
    T* GetCMap(PdfObject reference) const { return As<T>(ResourceKind::CMap, reference); }
    template <typename T = ExtGStateResource>
    T* GetExtGState(PdfObject reference) const { return As<T>(ResourceKind::ExtGState, reference); }
    template <typename T = FontResource>
    T* GetFont(PdfObject reference) const { return As<T>(ResourceKind::Font, reference); }
    template <typename T = FunctionResource>
    T* GetFunction(PdfObject reference) const { return As<T>(ResourceKind::Function, reference); }
    template <typename T = PatternResource>
    T* GetPattern(PdfObject reference) const { return As<T>(ResourceKind::Pattern, reference); }
    template <typename T = ShadingResource>
    T* GetShading(PdfObject reference) const { return As<T>(ResourceKind::Shading, reference); }
    template <typename T = XObjectResource>
    T* GetXObject(PdfObject reference) const { return As<T>(ResourceKind::XObject, reference); }
    bool IsLarge(PdfObject reference) const;

    // The document set-up: every document-level resource not yet written.
    Status DefineDocumentResources();
    // Before the page's own resources are written: XObjects, patterns and
    // page-level fonts are written again.
    void ResetPageDefinitions();
    // At the start of a page's set-up: every page-level resource (colour
    // spaces, halftones and CMaps too) counts as not written in this page.
    void BeginPageDefinitions();
    // Changes at every page's set-up: what a resource defined for the page
    // being written holds while the serial stays the same.
    uint32_t PageDefinitionSerial() const { return pageDefinitionSerial_; }
    // Destroys every resource object.
    void ReleaseAll();

    // The page being built or written: registrations count for its number,
    // and its scope is where content met inside resources finds the page's
    // resources. Kept up to date by the page list.
    void SetCurrentPageNumber(uint32_t number) { currentPageNumber_ = number; }
    void SetCurrentPageScope(ResourceScope* scope) { currentPageScope_ = scope; }
    uint32_t CurrentPageNumber() const { return currentPageNumber_; }
    ResourceScope* CurrentPageScope() const { return currentPageScope_; }

    // Runs the content of forms, tiling patterns and Type 3 glyphs (not
    // owned; set by the layer that translates content).
    void SetContentRunner(ContentRunner* runner) { contentRunner_ = runner; }
    ContentRunner* Contents() const { return contentRunner_; }

    // A serial for naming resources given directly, unique in this file.
    uint32_t NextInlineSerial() { return ++inlineSerial_; }

    // The factory that makes the objects of kind (none: registrations of
    // kind fail).
    void SetFactory(ResourceKind kind, Factory factory);
    void SetDirectFactory(ResourceKind kind, DirectFactory factory);

    Document& Doc() const { return doc_; }

private:
    struct Record {
        ResourceKind kind = ResourceKind::Font;
        PdfObject reference;
        std::unique_ptr<Resource> object;
        bool documentLevel = false;
        uint32_t useCount = 0;
        bool defined = false;
        uint32_t firstPage = 0;
        // What registering this object registered (a form's or a pattern's
        // resources): a use of it from another page is a use of those too.
        std::vector<Record*> nested;
    };
    static constexpr size_t kKindCount = 10;
    static size_t IndexOf(ResourceKind kind);

    const Factory& FactoryOf(ResourceKind kind) const;
    Record* Find(ResourceKind kind, PdfObject reference);
    const Record* Find(ResourceKind kind, PdfObject reference) const;
    Resource* ObjectOf(ResourceKind kind, PdfObject reference) const;
    void AppendOperandOf(ResourceKind kind, PdfObject reference, std::string& out) const;
    template <typename T>
    T* As(ResourceKind kind, PdfObject reference) const {
        return static_cast<T*>(ObjectOf(kind, reference));
    }
    Record* AddRecord(ResourceKind kind, PdfObject reference, std::unique_ptr<Resource> object,
                      std::vector<Record*> nested, uint32_t page);
    Status RunDefinition(Record& record, uint32_t contentContext);
    // Counts one more use of a registered object by page, and of what it
    // holds, depth levels down.
    void CountUse(Record& record, uint32_t page, uint32_t depth);
    void SetDefined(Record& record);
    // Clears the defined flag of the records written since the last reset
    // that clear(record) selects; the others stay on the list.
    template <typename Clear>
    void ClearDefinitions(Clear clear);

    Document& doc_;
    // Per kind: the records in order of registration (definitions of the
    // document level are written in that order) and an index by reference.
    std::array<std::vector<std::unique_ptr<Record>>, kKindCount> lists_;
    std::array<std::unordered_map<ObjectRef, Record*, ObjectRefHash>, kKindCount> index_;
    // Records whose defined flag is set, so that a new page resets those
    // alone rather than every record of the file.
    std::vector<Record*> definedRecords_;
    std::array<Factory, kKindCount> factories_;
    std::array<DirectFactory, kKindCount> directFactories_;
    // The keys of values given directly, by kind and content.
    std::unordered_map<uint64_t, PdfObject> directKeys_;
    uint32_t directSerial_ = 0;  // the last key's generation
    ActiveSet<uint64_t> makingDirect_;
    uint32_t currentPageNumber_ = 0;
    ResourceScope* currentPageScope_ = nullptr;
    ContentRunner* contentRunner_ = nullptr;
    uint32_t inlineSerial_ = 0;
    uint32_t pageDefinitionSerial_ = 0;
    bool holdingDefinition_ = false;  // a definition's text is being held
    bool countingUses_ = true;
    // Objects being made now: building one may register the resources it
    // refers to, nested at most doc.limits.resourceNesting deep.
    ActiveSet<std::pair<ResourceKind, ObjectRef>> creating_;
    // For each object being made, the records its making registered.
    std::vector<std::vector<Record*>> gathering_;
    // Uses reached through other objects count until the document set-up is
    // written; a promotion after it would leave the resource unwritten.
    bool documentResourcesWritten_ = false;
};

}  // namespace velpra
