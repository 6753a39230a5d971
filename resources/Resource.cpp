// Resource naming.
#include "resources/Resource.h"

#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

// Object 12 gives "/N12" in generation 0 and "/N12-3" in generation 3.
void AppendResourceName(std::string& out, PdfObject naming) {
    ObjectRef ref = IsReference(naming) ? RefKey(naming) : ObjectRef{};
    out += "/N";
    AppendInt(out, ref.number);
    if (ref.generation != 0) {
        out += '-';
        AppendInt(out, ref.generation);
    }
}

void AppendInlineResourceName(std::string& out, uint32_t serial) {
    // The extra letter keeps serial 5, "/NI5", apart from object 5, "/N5".
    out += "/NI";
    AppendInt(out, serial);
}

}  // namespace velpra
