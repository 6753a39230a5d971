#pragma once
// Indirect objects of the open file, parsed once and then copied from the
// document's object cache.
#include <utility>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// The object ref designates, owned by the caller (a copy of what the cache
// keeps: the caller may change it freely). A reference to an undefined
// object, or a chain of references that does not end, is the null object.
OwnedObject ResolveObject(Document& doc, ObjectRef ref);

// A value that is either borrowed from its container (a direct value) or
// owned (resolved from a reference) and released with the holder.
class ResolvedObject {
public:
    ResolvedObject() = default;
    // Resolves value when it is a reference, else borrows it.
    ResolvedObject(Document& doc, PdfObject value);
    ResolvedObject(ResolvedObject&& other) noexcept = default;
    ResolvedObject& operator=(ResolvedObject&& other) noexcept = default;

    PdfObject Get() const { return object_; }
    uint16_t Type() const { return TypeOf(object_); }
    bool Is(uint16_t type) const { return IsDirect(object_, type); }
    // Hands the value to the caller: the resolved value itself, or a copy of
    // a borrowed one. The holder keeps null.
    OwnedObject TakeOwned();

private:
    Document* doc_ = nullptr;
    PdfObject object_;
    OwnedObject owned_;
    bool resolved_ = false;
};

}  // namespace velpra
