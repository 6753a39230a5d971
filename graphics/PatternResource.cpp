// Pattern instantiation and operand text shared by every pattern kind, and
// the factory choosing the kind.
#include "graphics/PatternResource.h"

#include <utility>

#include "graphics/ShadingPattern.h"
#include "graphics/TilingPattern.h"
#include "pdf/Document.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"

namespace velpra {

// Takes a pattern from prototype to usable operand. A derived class's Output defines the
// prototype, InstantiatePattern looks it up and calls makePat, and PatternOperand fetches the made
// pattern by the same name, so the steps must run in that order. The name is written twice because
// findRes consumes one and makePat needs the other. CreatePattern picks the derived class.
Status PatternResource::InstantiatePattern() {
    std::string text;
    ResourceName(text);
    text += ' ';
    ResourceName(text);
    text += " /PatternPrototype findRes makePat\n";
    return WriteOutput(doc_, text);
}

void PatternResource::PatternOperand(std::string& out) const {
    ResourceName(out);
    out += " /MadePattern findRes ";
}

Status PatternResource::WriteDefinition(uint32_t) { return Output(); }

void PatternResource::AppendOperandText(std::string& out, OperandInfo* info) const {
    PatternOperand(out);
    // The caller may pass null when it does not need to know whether colour operands are expected.
    if (info != nullptr) info->coloured = IsColoured();
}

Status PatternResource::InstantiateResource() { return InstantiatePattern(); }

namespace {

// In tolerant mode, a pattern of no known type: a cell that paints nothing,
// so that the page and its other paintings go on.
class EmptyPattern : public PatternResource {
public:
    using PatternResource::PatternResource;
    // Defines an ordinary prototype under the pattern's name, so instantiation and operand text
    // work unchanged.
    Status Output() override {
        std::string text;
        ResourceName(text);
        text += " << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                "/PaintProc {pop} >> /PatternPrototype defineRes pop\n";
        return WriteOutput(doc_, text);
    }
    bool IsColoured() const override { return true; }
};

}  // namespace

std::unique_ptr<PatternResource> CreatePattern(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    OwnedObject object = ResolveObject(doc, RefKey(reference));
    PdfObject dictionary = object.Is(kStream) ? StreamDict(doc, object.Get()) : object.Get();
    PdfObject type = IsDirect(dictionary, kDictionary) ? DictGet(doc, dictionary, nm::PatternType) : MakeNull();
    const int32_t patternType = IsDirect(type, kInteger) ? PayloadOf(type) : 0;
    // Form and type must agree: a tiling pattern is a stream with its cell, a shading pattern a
    // plain dictionary. Any other pairing counts as unknown.
    if (object.Is(kStream) && patternType == 1) {
        return std::make_unique<TilingPattern>(doc, reference, std::move(object));
    }
    if (object.Is(kDictionary) && patternType == 2) {
        return std::make_unique<ShadingPattern>(doc, reference, std::move(object));
    }
    if (doc.tolerant) {
        // The problem is recorded against the pattern; outside tolerant mode the caller gets null
        // instead.
        RecordContentProblem(doc, kErrPattern, RefKey(reference));
        return std::make_unique<EmptyPattern>(doc, reference);
    }
    return nullptr;
}

}  // namespace velpra
