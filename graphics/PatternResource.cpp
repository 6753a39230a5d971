// Pattern instantiation and operand text shared by every pattern kind; the
// pattern kinds themselves are not written yet.
#include "graphics/PatternResource.h"

#include "ps/OutputSink.h"

namespace velpra {

int32_t PatternResource::InstantiatePattern() {
    std::string text;
    ResourceName(text);
    text += ' ';
    ResourceName(text);
    text += " /PatternPrototype findRes makePat\n";
    return WriteOutput(text);
}

void PatternResource::PatternOperand(std::string& out) const {
    ResourceName(out);
    out += " /MadePattern findRes ";
}

std::unique_ptr<PatternResource> CreatePattern(PdfObject) { return nullptr; }

}  // namespace velpra
