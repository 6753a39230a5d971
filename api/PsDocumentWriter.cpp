#include "api/PsDocumentWriter.h"

#include <string>

#include "api/ResourceFactories.h"
#include "pdf/Document.h"
#include "page/PageList.h"
#include "page/TranslatingContentRunner.h"
#include "platform/ModuleResources.h"
#include "ps/OutputSink.h"
#include "ps/PrologText.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

Status WritePrologResource(Document& doc, uint32_t id) {
    const std::string text = PrologSetText(id);
    return WriteOutput(doc, text);
}

// The document runs inside a save of its own, so that what it defines (the
// prolog's dictionaries in userdict, the resources in the interpreter's
// categories) goes at its end and a document after it in the same job starts
// clean. The save is kept with the operand count and the dictionary-stack
// depth of that moment; the trailer returns both stacks to them (a page cut
// short may have left operands or dictionaries) and restores. It runs from
// the file, not as a procedure of the document, so no object made inside the
// save is in use when it is restored.
// (The count leaves out the three operands of the line itself.)
constexpr const char* kDocumentSave = "userdict /VelpraDocSave [count 3 sub countdictstack save] put\n";
constexpr const char* kDocumentRestore =
    "userdict /VelpraDocSave get aload pop 3 1 roll\n"
    "{countdictstack 1 index le {exit} if end} loop pop\n"
    "{count 2 sub 1 index le {exit} if 3 -1 roll pop} loop pop restore\n";

}  // namespace

PsDocumentWriter::PsDocumentWriter(Document& doc) : doc_(doc) {}

PsDocumentWriter::~PsDocumentWriter() {
    pageList_.reset();
    DropRegistry();
    if (meter_) OutputMeter::Remove(doc_, meter_);
}

void PsDocumentWriter::StartOutputPart() {
    if (meter_) meter_->StartPart(OutputMeter::PartBudget(doc_));
}

void PsDocumentWriter::DropRegistry() {
    if (doc_.registry == registry_.get()) {
        doc_.registry = nullptr;
    }
    registry_.reset();
}

Status PsDocumentWriter::Begin() {
    registry_ = std::make_unique<ResourceRegistry>(doc_);
    contentRunner_ = std::make_unique<TranslatingContentRunner>(doc_);
    registry_->SetContentRunner(contentRunner_.get());
    InstallResourceFactories(*registry_, doc_);
    doc_.registry = registry_.get();
    pageList_ = std::make_unique<PageList>(doc_, *registry_);
    // A broken page tree records its errors and leaves fewer pages; the
    // document is still written.
    (void)pageList_->BuildPageList(doc_.pagesRef);
    meter_ = OutputMeter::Install(doc_);
    StartOutputPart();
    return WriteDocumentHeader();
}

uint32_t PsDocumentWriter::PageCount() const {
    return pageList_ ? pageList_->GetPageCount() : 0;
}

Status PsDocumentWriter::OutputGlobalResources() {
    if (setupEnded_) {
        return 0;
    }
    StartOutputPart();
    const Status result = registry_ ? registry_->DefineDocumentResources() : Status(0);
    if (result != 0 && meter_ && meter_->HostRefused()) {
        return result;
    }
    if (meter_) meter_->LiftBudget();
    const Status end = WriteSetupEnd();
    setupEnded_ = end == 0;
    return result != 0 ? result : end;
}

Status PsDocumentWriter::OutputPage(uint32_t pageNumber) {
    if (!pageList_) {
        return 0;
    }
    const bool inRange = pageNumber >= 1 && pageNumber <= PageCount();
    if (inRange && !setupEnded_) {
        if (int32_t r = OutputGlobalResources()) return r;
    }
    StartOutputPart();
    // Resources registered while the page is written count for this page.
    pageList_->SetCurrentNumber(pageNumber);
    int32_t result = pageList_->OutputPage(pageNumber, meter_.get());
    pageList_->SetCurrentNumber(pageNumber);
    return result;
}

void PsDocumentWriter::End() {
    StartOutputPart();
    (void)WriteDocumentTrailer();
    if (pageList_) pageList_->Clear();
    if (registry_) registry_->ReleaseAll();
    pageList_.reset();
    DropRegistry();
}

Status PsDocumentWriter::WriteDocumentHeader() {
    if (!HasPrologResources()) {
        RecordError(doc_, kErrApplication, MakeNull());
        return kErrApplication;
    }
    Box box = pageList_ ? pageList_->GetDocumentBox() : Box{};
    std::string header =
        "%!PS-Adobe-3.0\n"
        "%%Version: 1 3\n"
        "%%Creator: Brontec(R) VELPRA Plug-In 2.0\n"
        "%%BoundingBox: ";
    for (int i = 0; i < 4; ++i) {
        AppendFixed(header, box[i]);
        header += i < 3 ? ' ' : '\n';
    }
    header += "%%Pages: ";
    AppendInt(header, PageCount());
    header += "\n%%EndComments\n";
    if (int32_t r = WriteOutput(doc_, header)) return r;

    if (int32_t r = WritePrologResource(doc_, 7003)) return r;
    if (int32_t r = WriteOutput(doc_, std::string(kDocumentSave) +
                                          "/currentpacking where{pop currentpacking true setpacking}if\n")) return r;
    documentSaved_ = true;
    if (int32_t r = WritePrologResource(doc_, 7004)) return r;
    if (int32_t r = WriteOutput(doc_, "VelpraVars begin PDF begin\n")) return r;
    for (uint32_t id : {7005u, 7006u, 7007u, 7012u, 7008u, 7009u, 7010u}) {
        if (int32_t r = WritePrologResource(doc_, id)) return r;
    }
    return WriteOutput(doc_,
        "currentdict readonly pop\n"
        "end end\n"
        "/currentpacking where {pop setpacking}if\n"
        "VelpraVars/DocInitAll{[ PDFText]{/docinitialize get exec}forall }put\n"
        "VelpraVars/InitAll{[PDF PDFText PDFImage]{/initialize get exec}forall initgs}put\n"
        "VelpraVars/TermAll{[PDFImage PDFText PDF]{/terminate get exec}forall}put\n"
        "VelpraVars begin PDF begin\n"
        "VelpraVars/DocInitAll get exec VelpraVars/InitAll get exec\n");
}

Status PsDocumentWriter::WriteSetupEnd() {
    return WriteOutput(doc_, "VelpraVars/TermAll get exec end end\n%%EndSetup\n");
}

Status PsDocumentWriter::WriteDocumentTrailer() {
    // Without the save (the header's writes failed before it) there is
    // nothing to restore.
    return WriteOutput(doc_, std::string("%%Trailer\n") + (documentSaved_ ? kDocumentRestore : "") + "%%EOF\n");
}

}  // namespace velpra
