/*
 * Frees the held blocks through Release, then leaves the owner empty.
 */
#include "pdf/PdfObject.h"

#include "pdf/Document.h"

namespace velpra {

void OwnedObject::Reset() {
    if (doc_ != nullptr) {
        Release(*doc_, value_);
    }
    doc_ = nullptr;
    value_ = PdfObject{};
}

}  // namespace velpra
