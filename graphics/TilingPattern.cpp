// Tiling pattern prototypes.
#include "graphics/TilingPattern.h"

#include "api/ErrorInfo.h"
#include "graphics/ShadingResource.h"
#include "page/ContentTranslator.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

uint32_t gDefinitionDepth = 0;

class DepthGuard {
public:
    DepthGuard() { ++gDefinitionDepth; }
    ~DepthGuard() { --gDefinitionDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

void AppendNumber(std::string& out, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(out, PayloadOf(value));
    } else {
        AppendReal(out, NumberOf(value));
    }
}

}  // namespace

TilingPattern::TilingPattern(PdfObject reference, PdfObject stream) : PatternResource(reference), stream_(stream) {
    PdfObject dict = StreamDict(stream_);
    ResolvedObject resources(DictGet(dict, nm::Resources));
    if (resources.Is(kDictionary)) {
        hasResources_ = true;
        scope_ = std::make_unique<ResourceScope>(resources.Get());
    }
    PdfObject paintType = DictGet(dict, nm::PaintType);
    paintType_ = IsDirect(paintType, kInteger) ? PayloadOf(paintType) : 1;
}

TilingPattern::~TilingPattern() {
    scope_.reset();
    Release(stream_);
}

int32_t TilingPattern::Output() {
    // A cell reaching its own pattern again (through its resources) while
    // the definition is being written: the outer writing completes it.
    if (writing_) return 0;
    writing_ = true;
    const int32_t result = WriteDefinition();
    writing_ = false;
    return result;
}

int32_t TilingPattern::WriteDefinition() {
    DepthGuard guard;
    if (gDefinitionDepth > kMaxNesting) {
        RecordError(kErrPattern, reference_);
        return kErrPattern;
    }
    if (hasResources_) {
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    }
    PdfObject dict = StreamDict(stream_);
    std::string text;
    ResourceName(text);
    text += " <<\n/PatternType 1\n/PaintType ";
    AppendInt(text, paintType_);
    text += "\n/TilingType ";
    PdfObject tilingType = DictGet(dict, nm::TilingType);
    AppendInt(text, IsDirect(tilingType, kInteger) ? PayloadOf(tilingType) : 1);
    text += "\n/BBox [";
    ResolvedObject bbox(DictGet(dict, nm::BBox));
    for (uint32_t i = 0; i < 4; ++i) {
        AppendNumber(text, bbox.Is(kArray) ? ArrayAt(bbox.Get(), i) : MakeNull());
        text += ' ';
    }
    text += "]\n/XStep ";
    AppendNumber(text, DictGet(dict, nm::XStep));
    text += "\n/YStep ";
    AppendNumber(text, DictGet(dict, nm::YStep));
    text += '\n';
    if (!AppendMatrixEntry(text, DictGet(dict, nm::Matrix))) text += "/Matrix [1 0 0 1 0 0]\n";
    text += "/PaintProc {begin 10 dict begin save /gs {gsDI} def\n";
    if (paintType_ == 2) text += "/sfc {} store /ssc {} store\n";
    if (int32_t r = WriteOutput(text); r != 0) return r;
    int32_t result = scope_ ? scope_->InstantiatePatterns() : 0;
    if (result == 0) {
        ContentTranslator translator(scope_.get(), RefKey(reference_), stream_, kContextPattern);
        result = translator.Translate();
    }
    if (result != 0) return result;
    return WriteOutput("restore end end} bind >> /PatternPrototype defineRes pop\n");
}

}  // namespace velpra
