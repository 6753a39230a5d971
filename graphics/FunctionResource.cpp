// Function operand text; the function types themselves are not written yet.
#include "graphics/FunctionResource.h"

namespace velpra {

void FunctionResource::FunctionOperand(std::string& out) const {
    ResourceName(out);
    out += procedureForm_ ? " /Function findRes " : " /FunctionDictionary findRes ";
}

std::unique_ptr<FunctionResource> CreateFunction(PdfObject, bool) { return nullptr; }

}  // namespace velpra
