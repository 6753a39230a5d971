#pragma once
// PostScript XObjects: the decoded stream is copied into the page where it
// is painted, unless it is an encrypted fragment ("currentfile eexec").
#include <cstdint>
#include <utility>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "xobjects/XObjectResource.h"

namespace velpra {

class PostScriptXObject : public XObjectResource {
public:
    // stream: the resolved stream.
    PostScriptXObject(Document& doc, PdfObject reference, OwnedObject stream)
        : XObjectResource(doc, reference), stream_(std::move(stream)) {}

    Status Define() override { return 0; }
    Status Paint(uint32_t contentContext, bool mask) override;

private:
    OwnedObject stream_;
};

}  // namespace velpra
