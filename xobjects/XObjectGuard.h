#pragma once
// Bounds the nesting of XObjects while they are built, defined or painted:
// an XObject reached again through its own content (directly or through
// other forms, patterns or appearances), or nesting deeper than the
// document's form depth, is skipped with a recorded error instead of
// recursing without end.
#include "base/ScopedGuards.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class XObjectGuard {
public:
    // Enters reference into the document's set of active XObjects;
    // Entered() is false (and -4081 is recorded with the reference) when it
    // is already active or the set is full.
    XObjectGuard(Document& doc, PdfObject reference);
    XObjectGuard(const XObjectGuard&) = delete;
    XObjectGuard& operator=(const XObjectGuard&) = delete;

    bool Entered() const { return entry_.Entered(); }

private:
    ActiveEntry<ObjectRef> entry_;
};

}  // namespace velpra
