#include "xobjects/FormXObject.h"

#include <string>
#include <utility>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ContentRunner.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"
#include "xobjects/OpiComments.h"
#include "xobjects/XObjectGuard.h"

namespace velpra {
namespace {

bool HasEntries(const Document& doc, PdfObject dict) {
    for (uint32_t i = 0; i < DictCount(doc, dict); ++i) {
        if (DictEntryAt(doc, dict, i).key != 0) return true;
    }
    return false;
}

ResourceScope* PageScope(const Document& doc) {
    return doc.registry != nullptr ? doc.registry->CurrentPageScope() : nullptr;
}

// The first count elements of an array as numbers (0 where missing).
template <size_t N>
void ReadNumbers(Document& doc, PdfObject value, std::array<float, N>& out) {
    ResolvedObject array(doc, value);
    if (!array.Is(kArray)) return;
    for (size_t i = 0; i < N; ++i) out[i] = NumberOf(ArrayAt(doc, array.Get(), static_cast<uint32_t>(i)));
}

// The array's first count elements, integers as "%d " and others as reals.
void AppendArrayElements(Document& doc, std::string& out, PdfObject value, uint32_t count) {
    ResolvedObject array(doc, value);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = array.Is(kArray) ? ArrayAt(doc, array.Get(), i) : MakeNull();
        if (IsDirect(element, kInteger)) {
            AppendInt(out, PayloadOf(element));
        } else {
            AppendReal(out, NumberOf(element));
        }
        out += ' ';
    }
}

}  // namespace

FormXObject::FormXObject(Document& doc, PdfObject reference, OwnedObject stream)
    : XObjectResource(doc, reference), stream_(std::move(stream)) {
    PdfObject dict = StreamDict(doc_, stream_.Get());
    ResolvedObject resources(doc_, DictGet(doc_, dict, nm::Resources));
    if (resources.Is(kDictionary)) {
        hasResources_ = true;
        if (HasEntries(doc_, resources.Get())) {
            ownScope_ = std::make_unique<ResourceScope>(doc_, resources.Get());
            scope_ = ownScope_.get();
        }
    }
    program_ = MakeProgram();
    programScope_ = scope_;
    if (DictHas(doc_, dict, nm::OPI)) opi_ = CreateOpi(doc_, DictGet(doc_, dict, nm::OPI));
    large_ = scope_ != nullptr && scope_->HasLargeXObject();
    // A paint procedure is one PostScript array: content that would make it
    // longer than an interpreter accepts is painted in line instead.
    if (StreamDataLength(doc_, stream_.Get()) > kMaxPredefinedContentBytes) large_ = true;
    ReadNumbers(doc_, DictGet(doc_, dict, nm::Matrix), matrix_);
    ReadNumbers(doc_, DictGet(doc_, dict, nm::BBox), bbox_);
}

FormXObject::~FormXObject() {
    // The program and the scope borrow from the stream, which goes last.
    program_.reset();
    ownScope_.reset();
}

std::unique_ptr<ContentProgram> FormXObject::MakeProgram() {
    ContentRunner* runner = doc_.registry != nullptr ? doc_.registry->Contents() : nullptr;
    if (runner == nullptr) return nullptr;
    return runner->Make(scope_, RefKey(reference_), stream_.Get(), kContextForm);
}

ContentProgram* FormXObject::ProgramForUse() {
    if (!hasResources_) {
        // No Resources of its own: the names resolve in the page's resources.
        scope_ = PageScope(doc_);
        if (programScope_ != scope_) {
            program_ = MakeProgram();
            programScope_ = scope_;
        }
    }
    return program_.get();
}

Status FormXObject::TranslateContent() {
    ContentProgram* program = ProgramForUse();
    return program != nullptr ? program->Translate() : Status(0);
}

Status FormXObject::Define() {
    XObjectGuard guard(doc_, reference_);
    if (!guard.Entered()) return 0;
    if (!hasResources_) scope_ = PageScope(doc_);
    if (large_) {
        return hasResources_ && scope_ != nullptr ? scope_->DefineResources() : Status(0);
    }
    return WriteFormDefinition();
}

Status FormXObject::WriteFormDefinition() {
    if (hasResources_ && scope_ != nullptr) {
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    }
    PdfObject dict = StreamDict(doc_, stream_.Get());
    std::string text;
    ResourceName(text);
    text += " <<\n/FormType ";
    PdfObject formType = DictGet(doc_, dict, nm::FormType);
    AppendInt(text, IsDirect(formType, kInteger) ? PayloadOf(formType) : 1);
    text += "\n/BBox [";
    AppendArrayElements(doc_, text, DictGet(doc_, dict, nm::BBox), 4);
    text += "]\n";
    if (DictHas(doc_, dict, nm::Matrix)) {
        text += "/Matrix [";
        AppendArrayElements(doc_, text, DictGet(doc_, dict, nm::Matrix), 6);
        text += "]\n";
    } else {
        text += "/Matrix [1 0 0 1 0 0]\n";
    }
    text += "/PaintProc {\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    ContentProgram* program = ProgramForUse();
    int32_t result = 0;
    const uint32_t imagesBefore = doc_.imageWrites;
    // Patterns made here are defined under the names the page's own use.
    const bool makesPatterns = scope_ != nullptr && scope_->HasPatterns();
    if (scope_ != nullptr) result = scope_->InstantiatePatterns();
    if (result == 0 && opi_) {
        result = opi_->WriteBegin();
        if (result == 0) result = opi_->WriteComments();
    }
    if (result == 0 && program != nullptr) result = program->Translate();
    if (opi_) {
        const int32_t end = opi_->WriteEnd();
        if (result == 0) result = end;
    }
    if (result != 0) return result;
    // What content leaves behind is taken back by the prolog's record of
    // the state (FQ) where that is all it can leave; a save is kept where
    // the content makes patterns, images or runs PostScript of the file.
    // The procedure is not bound: binding every form's procedure costs the
    // interpreter more than the few operator lookups it would save, most
    // forms being painted once or twice a page.
    const bool keepsSave = makesPatterns || opi_ != nullptr || doc_.imageWrites != imagesBefore;
    return WriteOutput(doc_, keepsSave ? "} FS >> /Form defineRes pop\n" : "} FQ >> /Form defineRes pop\n");
}

Status FormXObject::Paint(uint32_t, bool) {
    XObjectGuard guard(doc_, reference_);
    if (!guard.Entered()) return 0;
    if (!hasResources_) scope_ = PageScope(doc_);
    if (!large_) {
        std::string text;
        ResourceName(text);
        text += " /Form findRes EF\n";
        return WriteOutput(doc_, text);
    }
    return PaintInLine();
}

Status FormXObject::PaintInLine() {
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
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    // The form's own patterns, in the form's coordinate system.
    if (hasResources_ && scope_ != nullptr) {
        if (int32_t r = scope_->InstantiatePatterns(); r != 0) return r;
    }
    if (int32_t r = TranslateContent(); r != 0) return r;
    return WriteOutput(doc_, "Q\n");
}

Status FormXObject::RunContent() {
    XObjectGuard guard(doc_, reference_);
    if (!guard.Entered()) return 0;
    return TranslateContent();
}

Status FormXObject::DefineFormResources() {
    if (hasResources_ && ownScope_) return ownScope_->DefineResources();
    if (!hasResources_) scope_ = PageScope(doc_);
    return 0;
}

void FormXObject::GetMatrix(float matrix[6]) const {
    for (size_t i = 0; i < 6; ++i) matrix[i] = matrix_[i];
}

void FormXObject::GetBBox(float bbox[4]) const {
    for (size_t i = 0; i < 4; ++i) bbox[i] = bbox_[i];
}

}  // namespace velpra
