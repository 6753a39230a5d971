// Pattern instantiation and operand text shared by every pattern kind, and
// the factory choosing the kind.
#include "graphics/PatternResource.h"

#include "graphics/ShadingPattern.h"
#include "graphics/TilingPattern.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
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

std::unique_ptr<PatternResource> CreatePattern(PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    PdfObject object = ResolveObject(RefKey(reference));
    PdfObject dictionary = IsDirect(object, kStream) ? StreamDict(object) : object;
    PdfObject type = IsDirect(dictionary, kDictionary) ? DictGet(dictionary, nm::PatternType) : MakeNull();
    const int32_t patternType = IsDirect(type, kInteger) ? PayloadOf(type) : 0;
    if (IsDirect(object, kStream) && patternType == 1) return std::make_unique<TilingPattern>(reference, object);
    if (IsDirect(object, kDictionary) && patternType == 2) {
        return std::make_unique<ShadingPattern>(reference, object);
    }
    Release(object);
    return nullptr;
}

}  // namespace velpra
