#pragma once
// Indirect objects of the open file, parsed afresh at every request.
#include <utility>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// The object ref designates, owned by the caller (Release it). A reference
// to an undefined object, or a chain of references that does not end, is
// the null object.
PdfObject ResolveObject(Document& doc, ObjectRef ref);
// transitional: until every caller passes its document. On the current file.
PdfObject ResolveObject(ObjectRef ref);

// A value that is either borrowed from its container (a direct value) or
// owned (resolved from a reference) and released with the holder.
class ResolvedObject {
public:
    ResolvedObject() = default;
    // Resolves value when it is a reference, else borrows it.
    ResolvedObject(Document& doc, PdfObject value);
    // transitional: until every caller passes its document. On the current file.
    explicit ResolvedObject(PdfObject value);
    ResolvedObject(const ResolvedObject&) = delete;
    ResolvedObject& operator=(const ResolvedObject&) = delete;
    ResolvedObject(ResolvedObject&& other) noexcept
        : doc_(other.doc_), object_(other.object_), owned_(std::exchange(other.owned_, false)) {}
    ResolvedObject& operator=(ResolvedObject&& other) noexcept;
    ~ResolvedObject();

    PdfObject Get() const { return object_; }
    uint16_t Type() const { return TypeOf(object_); }
    bool Is(uint16_t type) const { return IsDirect(object_, type); }
    // Hands the value to the caller; an owned value must then be released by it.
    PdfObject TakeOwned();

private:
    void ReleaseOwned();

    Document* doc_ = nullptr;
    PdfObject object_;
    bool owned_ = false;
};

}  // namespace velpra
