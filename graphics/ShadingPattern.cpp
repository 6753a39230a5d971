// Shading pattern prototypes.
#include "graphics/ShadingPattern.h"

#include <utility>

#include "graphics/ExtGStateResource.h"
#include "graphics/ShadingResource.h"
#include "pdf/Document.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

// Writes a shading pattern as a prototype dictionary that is opened, filled by the shading itself
// and then closed. The constructor registers a shading or graphics state given by reference and
// holds one given directly. OutputPattern does the writing, and when the shading fails it closes
// the open dictionary and defines a prototype that paints nothing. Output wraps it and decides
// whether the fault reaches the caller.
ShadingPattern::ShadingPattern(Document& doc, PdfObject reference, OwnedObject object)
    : PatternResource(doc, reference),
      object_(std::move(object)),
      shadingReference_(MakeNull()),
      extGStateReference_(MakeNull()) {
    ResourceRegistry* registry = doc_.registry;
    PdfObject shading = DictGet(doc_, object_.Get(), nm::Shading);
    if (IsReference(shading)) {
        if (registry != nullptr && registry->Register(ResourceKind::Shading, shading) == 0) {
            shadingReference_ = shading;
        }
    } else if (DictHas(doc_, object_.Get(), nm::Shading)) {
        heldShading_ = CreateShading(doc_, shading);
    }
    PdfObject state = DictGet(doc_, object_.Get(), nm::ExtGState);
    if (DictHas(doc_, object_.Get(), nm::ExtGState)) {
        hasExtGState_ = true;
        if (IsReference(state)) {
            if (registry != nullptr) (void)registry->Register(ResourceKind::ExtGState, state);
            extGStateReference_ = state;
        } else {
            heldExtGState_ = CreateExtGState(doc_, state);
        }
    }
}

// Both are released while object_, which they were made from, still exists.
ShadingPattern::~ShadingPattern() {
    heldShading_.reset();
    heldExtGState_.reset();
}

Status ShadingPattern::WriteEmptyPrototype(bool shadingWritten) {
    // The name and an open dictionary are already on the interpreter's stack. A missing shading
    // needs null as the value of /Shading; then ">>" closes the dictionary, and the two pops
    // remove it and the name.
    std::string text = shadingWritten ? ">> pop pop\n" : "null >> pop pop\n";
    ResourceName(text);
    text +=
        " <</PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /PaintProc {pop}>>"
        " /PatternPrototype defineRes pop\n";
    return WriteOutput(doc_, text);
}

Status ShadingPattern::Output() {
    // Noted beforehand so that only an error raised by this pattern is cleared, never an earlier
    // one.
    const bool errorsBefore = doc_.Errors().code != 0;
    const Status r = OutputPattern();
    // Faults other than those of a shading are passed on even in tolerant mode.
    if (r == 0 || !doc_.tolerant || !ShadingResource::IsShadingFault(r)) return r;
    // Tolerant mode keeps the prototype that paints nothing: only the fills
    // with this pattern are lost, and the fault is the content's problem.
    if (!errorsBefore) doc_.Errors().Clear();
    RecordContentProblem(doc_, r, RefKey(reference_));
    return 0;
}

Status ShadingPattern::OutputPattern() {
    std::string head;
    ResourceName(head);
    head += " <<\n/PatternType 2\n/Shading ";
    // The head has to go out first, because the shading writes itself directly behind /Shading.
    if (int32_t r = WriteOutput(doc_, head); r != 0) return r;
    ShadingResource* shading = heldShading_.get();
    int32_t status = 0;
    ResourceRegistry* registry = doc_.registry;
    if (shading != nullptr) {
        status = shading->Output(kContextPattern);
    } else if (IsReference(shadingReference_) && registry != nullptr) {
        shading = registry->GetShading(shadingReference_);
        if (shading != nullptr) status = registry->DefineShading(shadingReference_, kContextPattern);
    }
    if (shading == nullptr) {
        RecordError(doc_, kErrShading, reference_);
        (void)WriteEmptyPrototype(false);
        return kErrShading;
    }
    // A status of 0 with incomplete output also ends here: the shading left a value, so no null is
    // added, and the pattern counts as written.
    if (status != 0 || !shading->LastOutputComplete()) {
        // A failed shading leaves nothing (or a dictionary shfill cannot
        // use) after /Shading.
        (void)WriteEmptyPrototype(status == 0);
        return status;
    }
    std::string tail;
    // Without a usable Matrix the identity is written.
    if (!AppendMatrixEntry(doc_, tail, DictGet(doc_, object_.Get(), nm::Matrix))) tail += "/Matrix [1 0 0 1 0 0]\n";
    tail += ">> /PatternPrototype defineRes pop\n";
    return WriteOutput(doc_, tail);
}

}  // namespace velpra
