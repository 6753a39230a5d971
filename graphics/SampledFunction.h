#pragma once
// FunctionType 0: a table of samples, written as a function dictionary with
// its samples as an in-memory data source.
#include <utility>

#include "base/Status.h"
#include "graphics/FunctionResource.h"

namespace velpra {

class SampledFunction : public FunctionResource {
public:
    SampledFunction(Document& doc, PdfObject naming, OwnedObject object, bool procedureForm)
        : FunctionResource(doc, naming, std::move(object), 0, procedureForm) {}
    Status Output(const std::string& prefix) override;

    // Bytes the sample table of the dictionary needs, 0 when Size,
    // BitsPerSample or Range cannot describe a table.
    static uint64_t TableBytes(const Document& doc, PdfObject dictionary);
};

}  // namespace velpra
