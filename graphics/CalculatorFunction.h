#pragma once
// FunctionType 4: a PostScript calculator program, always written as a
// procedure.
#include <cstdint>
#include <span>
#include <utility>

#include "base/Status.h"
#include "graphics/FunctionResource.h"

namespace velpra {

class CalculatorFunction : public FunctionResource {
public:
    CalculatorFunction(Document& doc, PdfObject naming, OwnedObject object, bool procedureForm)
        : FunctionResource(doc, naming, std::move(object), 4, procedureForm) {}
    Status Output(const std::string& prefix) override;
};

// True when program is one brace-enclosed procedure made only of numbers,
// braces, comments and the operators of the PDF calculator language, so that
// copying it into the output cannot run anything else.
bool IsCalculatorProgram(std::span<const uint8_t> program);

}  // namespace velpra
