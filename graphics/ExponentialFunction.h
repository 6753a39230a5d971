#pragma once
// FunctionType 2: C0 + x^N (C1 - C0).
#include "graphics/FunctionResource.h"

namespace velpra {

class ExponentialFunction : public FunctionResource {
public:
    ExponentialFunction(Document& doc, PdfObject naming, PdfObject object, bool procedureForm)
        : FunctionResource(doc, naming, object, 2, procedureForm) {}
    int32_t Output(const std::string& prefix) override;
};

}  // namespace velpra
