#include "xobjects/FormXObject.h"

#include <string>

#include "api/PsDocumentWriter.h"
#include "page/ContentTranslator.h"
#include "page/PageList.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceScope.h"
#include "xobjects/OpiComments.h"
#include "xobjects/XObjectGuard.h"

namespace velpra {
namespace {

bool HasEntries(PdfObject dict) {
    for (uint32_t i = 0; i < DictCount(dict); ++i) {
        if (DictEntryAt(dict, i).key != 0) return true;
    }
    return false;
}

ResourceScope* PageScope() {
    PageList* pages = CurrentPageList();
    return pages != nullptr ? pages->GetCurrentPageScope() : nullptr;
}

// The first count elements of an array as numbers (0 where missing).
template <size_t N>
void ReadNumbers(PdfObject value, std::array<float, N>& out) {
    ResolvedObject array(value);
    if (!array.Is(kArray)) return;
    for (size_t i = 0; i < N; ++i) out[i] = NumberOf(ArrayAt(array.Get(), static_cast<uint32_t>(i)));
}

// The array's first count elements, integers as "%d " and others as reals.
void AppendArrayElements(std::string& out, PdfObject value, uint32_t count) {
    ResolvedObject array(value);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = array.Is(kArray) ? ArrayAt(array.Get(), i) : MakeNull();
        if (IsDirect(element, kInteger)) {
            AppendInt(out, PayloadOf(element));
        } else {
            AppendReal(out, NumberOf(element));
        }
        out += ' ';
    }
}

}  // namespace

FormXObject::FormXObject(PdfObject reference, PdfObject stream)
    : XObjectResource(reference), stream_(stream) {
    PdfObject dict = StreamDict(stream_);
    ResolvedObject resources(DictGet(dict, nm::Resources));
    if (resources.Is(kDictionary)) {
        hasResources_ = true;
        if (HasEntries(resources.Get())) {
            ownScope_ = std::make_unique<ResourceScope>(resources.Get());
            scope_ = ownScope_.get();
        }
    }
    translator_ = std::make_unique<ContentTranslator>(scope_, RefKey(reference_), stream_, kContextForm);
    translatorScope_ = scope_;
    if (DictHas(dict, nm::OPI)) opi_ = CreateOpi(DictGet(dict, nm::OPI));
    large_ = scope_ != nullptr && scope_->HasLargeXObject();
    // A paint procedure is one PostScript array: content that would make it
    // longer than an interpreter accepts is painted in line instead.
    if (StreamDataLength(stream_) > kMaxPredefinedContentBytes) large_ = true;
    ReadNumbers(DictGet(dict, nm::Matrix), matrix_);
    ReadNumbers(DictGet(dict, nm::BBox), bbox_);
}

FormXObject::~FormXObject() {
    translator_.reset();
    ownScope_.reset();
    Release(stream_);
}

ContentTranslator* FormXObject::TranslatorForUse() {
    if (!hasResources_) {
        // No Resources of its own: the names resolve in the page's resources.
        scope_ = PageScope();
        if (translatorScope_ != scope_) {
            translator_ = std::make_unique<ContentTranslator>(scope_, RefKey(reference_), stream_, kContextForm);
            translatorScope_ = scope_;
        }
    }
    return translator_.get();
}

int32_t FormXObject::Define() {
    XObjectGuard guard(reference_);
    if (!guard.Entered()) return 0;
    if (!hasResources_) scope_ = PageScope();
    if (large_) {
        return hasResources_ && scope_ != nullptr ? scope_->DefineResources() : 0;
    }
    return WriteDefinition();
}

int32_t FormXObject::WriteDefinition() {
    if (hasResources_ && scope_ != nullptr) {
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    }
    PdfObject dict = StreamDict(stream_);
    std::string text;
    ResourceName(text);
    text += " <<\n/FormType ";
    PdfObject formType = DictGet(dict, nm::FormType);
    AppendInt(text, IsDirect(formType, kInteger) ? PayloadOf(formType) : 1);
    text += "\n/BBox [";
    AppendArrayElements(text, DictGet(dict, nm::BBox), 4);
    text += "]\n";
    if (DictHas(dict, nm::Matrix)) {
        text += "/Matrix [";
        AppendArrayElements(text, DictGet(dict, nm::Matrix), 6);
        text += "]\n";
    } else {
        text += "/Matrix [1 0 0 1 0 0]\n";
    }
    text += "/PaintProc {pop save {\n";
    if (int32_t r = WriteOutput(text); r != 0) return r;
    ContentTranslator* translator = TranslatorForUse();
    int32_t result = 0;
    if (scope_ != nullptr) result = scope_->InstantiatePatterns();
    if (result == 0 && opi_) {
        result = opi_->WriteBegin();
        if (result == 0) result = opi_->WriteComments();
    }
    if (result == 0) result = translator->Translate();
    if (opi_) {
        const int32_t end = opi_->WriteEnd();
        if (result == 0) result = end;
    }
    if (result != 0) return result;
    return WriteOutput("} exec restore} bind >> /Form defineRes pop\n");
}

int32_t FormXObject::Paint(uint32_t, bool) {
    XObjectGuard guard(reference_);
    if (!guard.Entered()) return 0;
    if (!hasResources_) scope_ = PageScope();
    if (!large_) {
        std::string text;
        ResourceName(text);
        text += " /Form findRes EF\n";
        return WriteOutput(text);
    }
    return PaintInLine();
}

int32_t FormXObject::PaintInLine() {
    // q and Q, not gsave and grestore alone, so that the colours and other
    // PDF state the content sets end with it.
    std::string text = "q\n";
    for (float v : matrix_) {
        AppendReal(text, v);
        text += ' ';
    }
    text += "cm\n";
    const float box[4] = {bbox_[0], bbox_[1], bbox_[2] - bbox_[0], bbox_[3] - bbox_[1]};
    for (float v : box) {
        AppendReal(text, v);
        text += ' ';
    }
    text += "rectclip\n";
    if (int32_t r = WriteOutput(text); r != 0) return r;
    // The form's own patterns, in the form's coordinate system.
    if (hasResources_ && scope_ != nullptr) {
        if (int32_t r = scope_->InstantiatePatterns(); r != 0) return r;
    }
    if (int32_t r = TranslatorForUse()->Translate(); r != 0) return r;
    return WriteOutput("Q\n");
}

int32_t FormXObject::RunContent() {
    XObjectGuard guard(reference_);
    if (!guard.Entered()) return 0;
    return TranslatorForUse()->Translate();
}

int32_t FormXObject::DefineFormResources() {
    if (hasResources_ && ownScope_) return ownScope_->DefineResources();
    if (!hasResources_) scope_ = PageScope();
    return 0;
}

void FormXObject::GetMatrix(float matrix[6]) const {
    for (size_t i = 0; i < 6; ++i) matrix[i] = matrix_[i];
}

void FormXObject::GetBBox(float bbox[4]) const {
    for (size_t i = 0; i < 4; ++i) bbox[i] = bbox_[i];
}

}  // namespace velpra
