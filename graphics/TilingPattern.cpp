// Tiling pattern prototypes.
#include "graphics/TilingPattern.h"

#include <utility>

#include "graphics/ShadingResource.h"
#include "pdf/Document.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ContentRunner.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Writes a tiling pattern as a PostScript pattern prototype, with the cell's content translated
// into its PaintProc. The constructor reads the resources and paint type; Output keeps the pattern
// from re-entering itself and leaves the work to WritePrototype. There the order matters:
// resources are defined first, then the dictionary is opened, the cell is written straight into
// the open procedure, and the closing text defines the prototype.
void AppendNumber(std::string& out, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(out, PayloadOf(value));
    } else {
        AppendReal(out, NumberOf(value));
    }
}

}  // namespace

// scope_ exists only when Resources is a dictionary, in step with hasResources_. A PaintType that
// is not a direct integer counts as 1.
TilingPattern::TilingPattern(Document& doc, PdfObject reference, OwnedObject stream)
    : PatternResource(doc, reference), stream_(std::move(stream)) {
    PdfObject dict = StreamDict(doc_, stream_.Get());
    ResolvedObject resources(doc_, DictGet(doc_, dict, nm::Resources));
    if (resources.Is(kDictionary)) {
        hasResources_ = true;
        scope_ = std::make_unique<ResourceScope>(doc_, resources.Get());
    }
    PdfObject paintType = DictGet(doc_, dict, nm::PaintType);
    paintType_ = IsDirect(paintType, kInteger) ? PayloadOf(paintType) : 1;
}

TilingPattern::~TilingPattern() = default;

Status TilingPattern::Output() {
    // A cell reaching its own pattern again (through its resources) while
    // the definition is being written: the outer writing completes it.
    if (writing_) return 0;
    // Set and cleared around the single call, so each early return in WritePrototype still clears
    // it.
    writing_ = true;
    const int32_t result = WritePrototype();
    writing_ = false;
    return result;
}

Status TilingPattern::WritePrototype() {
    // writing_ stops only a pattern that reaches itself; this guard limits how deep different
    // patterns may nest.
    DepthGuard guard(doc_.recursion.patternDepth, doc_.limits.patternDepth);
    ContentRunner* runner = doc_.registry != nullptr ? doc_.registry->Contents() : nullptr;
    if (!guard.Entered() || runner == nullptr) {
        RecordError(doc_, kErrPattern, reference_);
        return kErrPattern;
    }
    // These definitions are output of their own and cannot stand inside the dictionary opened
    // below.
    if (hasResources_) {
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    }
    PdfObject dict = StreamDict(doc_, stream_.Get());
    std::string text;
    ResourceName(text);
    text += " <<\n/PatternType 1\n/PaintType ";
    AppendInt(text, paintType_);
    text += "\n/TilingType ";
    PdfObject tilingType = DictGet(doc_, dict, nm::TilingType);
    AppendInt(text, IsDirect(tilingType, kInteger) ? PayloadOf(tilingType) : 1);
    text += "\n/BBox [";
    ResolvedObject bbox(doc_, DictGet(doc_, dict, nm::BBox));
    for (uint32_t i = 0; i < 4; ++i) {
        AppendNumber(text, bbox.Is(kArray) ? ArrayAt(doc_, bbox.Get(), i) : MakeNull());
        text += ' ';
    }
    text += "]\n/XStep ";
    AppendNumber(text, DictGet(doc_, dict, nm::XStep));
    text += "\n/YStep ";
    AppendNumber(text, DictGet(doc_, dict, nm::YStep));
    text += '\n';
    // A failed append adds nothing, so exactly one Matrix is written, the identity by default.
    if (!AppendMatrixEntry(doc_, text, DictGet(doc_, dict, nm::Matrix))) text += "/Matrix [1 0 0 1 0 0]\n";
    text += "/PaintProc {begin 10 dict begin save /gs {gsDI} def\n";
    if (paintType_ == 2) text += "/sfc {} store /ssc {} store\n";
    // Sent now because the cell writes its own output, which must land inside PaintProc.
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    Status result = scope_ ? Status(scope_->InstantiatePatterns()) : Status(0);
    if (result == 0) {
        std::unique_ptr<ContentProgram> cell =
            runner->Make(scope_.get(), RefKey(reference_), stream_.Get(), kContextPattern);
        result = cell ? Status(cell->Translate()) : Status(kErrPattern);
    }
    if (result != 0) return result;
    // Undoes the opening in reverse: restore takes the save, then one end closes the 10-entry
    // dictionary and the other the pattern dictionary.
    return WriteOutput(doc_, "restore end end} bind >> /PatternPrototype defineRes pop\n");
}

}  // namespace velpra
