// XObject factory: the class by the stream's Subtype.
#include "xobjects/XObjectResource.h"

#include <utility>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/OptionalContent.h"
#include "xobjects/FormXObject.h"
#include "xobjects/ImageXObject.h"
#include "xobjects/PostScriptXObject.h"
#include "xobjects/XObjectGuard.h"

namespace velpra {

std::unique_ptr<XObjectResource> CreateXObject(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    // An XObject that reaches itself while it is built (a mask, alternate or
    // nested form naming it) is not built again.
    XObjectGuard guard(doc, reference);
    if (!guard.Entered()) return nullptr;
    OwnedObject stream = ResolveObject(doc, RefKey(reference));
    if (!stream.Is(kStream)) {
        return nullptr;
    }
    PdfObject subtype = DictGet(doc, StreamDict(doc, stream.Get()), nm::Subtype);
    const NameId name = IsDirect(subtype, kName) ? static_cast<NameId>(PayloadOf(subtype)) : 0;
    const bool hidden = !OptionalContentOf(doc).IsDictionaryVisible(StreamDict(doc, stream.Get()));
    std::unique_ptr<XObjectResource> object;
    if (name == nm::Image) object = std::make_unique<ImageXObject>(doc, reference, std::move(stream));
    if (name == nm::Form) object = std::make_unique<FormXObject>(doc, reference, std::move(stream));
    if (name == nm::PS) object = std::make_unique<PostScriptXObject>(doc, reference, std::move(stream));
    if (object) object->SetHidden(hidden);
    return object;
}

}  // namespace velpra
