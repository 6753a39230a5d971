// XObject factory: the class by the stream's Subtype.
#include "xobjects/XObjectResource.h"

#include "pdf/ObjectResolver.h"
#include "xobjects/FormXObject.h"
#include "xobjects/ImageXObject.h"
#include "xobjects/PostScriptXObject.h"
#include "xobjects/XObjectGuard.h"

namespace velpra {

std::unique_ptr<XObjectResource> CreateXObject(PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    // An XObject that reaches itself while it is built (a mask, alternate or
    // nested form naming it) is not built again.
    XObjectGuard guard(reference);
    if (!guard.Entered()) return nullptr;
    PdfObject stream = ResolveObject(RefKey(reference));
    if (!IsDirect(stream, kStream)) {
        Release(stream);
        return nullptr;
    }
    PdfObject subtype = DictGet(StreamDict(stream), nm::Subtype);
    const NameId name = IsDirect(subtype, kName) ? static_cast<NameId>(PayloadOf(subtype)) : 0;
    if (name == nm::Image) return std::make_unique<ImageXObject>(reference, stream);
    if (name == nm::Form) return std::make_unique<FormXObject>(reference, stream);
    if (name == nm::PS) return std::make_unique<PostScriptXObject>(reference, stream);
    Release(stream);
    return nullptr;
}

}  // namespace velpra
