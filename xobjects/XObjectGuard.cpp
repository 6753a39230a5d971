/*
 * Enters an XObject reference among the document's active ones and records an error when entry
 * fails.
 */
#include "xobjects/XObjectGuard.h"

#include "pdf/Document.h"

namespace velpra {

XObjectGuard::XObjectGuard(Document& doc, PdfObject reference)
    : entry_(doc.recursion.xobjects, RefKey(reference), doc.limits.formDepth) {
    if (!entry_.Entered()) RecordError(doc, kErrXObject, reference);
}

}  // namespace velpra
