/*
 * Declares the function type that writes itself from its dictionary's entries; the base class
 * handles naming and definition and calls Output in between.
 */
#pragma once
// FunctionType 2: C0 + x^N (C1 - C0).
#include <utility>

#include "base/Status.h"
#include "graphics/FunctionResource.h"

namespace velpra {

class ExponentialFunction : public FunctionResource {
public:
    ExponentialFunction(Document& doc, PdfObject naming, OwnedObject object, bool procedureForm)
        : FunctionResource(doc, naming, std::move(object), 2, procedureForm) {}
    Status Output(const std::string& prefix) override;
};

}  // namespace velpra
