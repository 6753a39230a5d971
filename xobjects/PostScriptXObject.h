#pragma once
// PostScript XObjects: the decoded stream is copied into the page where it
// is painted, unless it is an encrypted fragment ("currentfile eexec").
#include <cstdint>

#include "pdf/PdfObject.h"
#include "xobjects/XObjectResource.h"

namespace velpra {

class PostScriptXObject : public XObjectResource {
public:
    // stream: the resolved stream, owned.
    PostScriptXObject(Document& doc, PdfObject reference, PdfObject stream)
        : XObjectResource(doc, reference), stream_(stream) {}
    ~PostScriptXObject() override;

    int32_t Define() override { return 0; }
    int32_t Paint(uint32_t contentContext, bool mask) override;

private:
    PdfObject stream_;
};

}  // namespace velpra
