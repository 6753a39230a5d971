// Resource naming.
#include "resources/Resource.h"

#include "api/FileJob.h"
#include "api/Session.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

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
    out += "/NI";
    AppendInt(out, serial);
}

// transitional: until every caller passes its document
uint32_t NextInlineResourceSerial() {
    FileJob* file = CurrentFile();
    ResourceRegistry* registry = file != nullptr ? file->registry : nullptr;
    // Without a registry no PostScript is being written, so no name is used.
    return registry != nullptr ? registry->NextInlineSerial() : 0;
}

}  // namespace velpra
