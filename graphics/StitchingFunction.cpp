// Stitching functions: sub-functions are defined first and pushed by name
// inside the Functions array.
#include "graphics/StitchingFunction.h"

#include <utility>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

// Stitching functions inside stitching functions are nested at most
// limits.functionNesting deep while they are built or written (a function may
// reach itself again through references the registry could not hold).
StitchingFunction::StitchingFunction(Document& doc, PdfObject naming, OwnedObject object, bool procedureForm)
    : FunctionResource(doc, naming, std::move(object), 3, procedureForm) {
    DepthGuard guard(doc_.recursion.functionNesting, doc_.limits.functionNesting);
    if (!guard.Entered()) return;
    ResolvedObject functions(doc_, DictGet(doc_, Dictionary(), nm::Functions));
    if (!functions.Is(kArray)) return;
    ResourceRegistry* registry = doc_.registry;
    const uint32_t count = ArrayCount(doc_, functions.Get());
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = ArrayAt(doc_, functions.Get(), i);
        if (IsReference(element)) {
            if (registry != nullptr) (void)registry->Register(ResourceKind::Function, element, procedureForm);
            references_.push_back(element);
            held_.push_back(nullptr);
        } else {
            references_.push_back(MakeNull());
            held_.push_back(CreateFunction(doc_, element, procedureForm));
        }
    }
}

StitchingFunction::~StitchingFunction() = default;

Status StitchingFunction::AppendSubFunction(std::string& text, size_t index) {
    if (FunctionResource* held = held_[index].get()) {
        if (held->Define() != 0) return kErrFunction;
        held->FunctionOperand(text);
        text += '\n';
        return 0;
    }
    PdfObject reference = references_[index];
    ResourceRegistry* registry = doc_.registry;
    if (IsReference(reference) && registry != nullptr && registry->GetFunction(reference) != nullptr) {
        if (!registry->IsDefined(ResourceKind::Function, reference)) {
            if (registry->DefineFunction(reference) != 0) return kErrFunction;
        }
        FunctionResource* function = registry->GetFunction(reference);
        // Still being written: the function reaches itself again, and the
        // name would stand for nothing yet.
        if (function->DefinitionFailed() || function->IsBeingWritten()) return kErrFunction;
        registry->FunctionOperand(reference, text);
        text += '\n';
        return 0;
    }
    if (!IsReference(reference)) return kErrFunction;
    std::unique_ptr<FunctionResource> temporary = CreateFunction(doc_, reference, procedureForm_);
    if (!temporary || temporary->Define() != 0) return kErrFunction;
    temporary->FunctionOperand(text);
    text += '\n';
    return 0;
}

Status StitchingFunction::Output(const std::string& prefix) {
    DepthGuard guard(doc_.recursion.functionNesting, doc_.limits.functionNesting);
    if (!guard.Entered()) {
        RecordError(doc_, kErrFunction, naming_);
        return kErrFunction;
    }
    PdfObject d = Dictionary();
    PdfObject domain = DictGet(doc_, d, nm::Domain);
    if (!IsDirect(domain, kArray)) return InvalidData();
    if (DictHas(doc_, d, nm::Range) && !IsDirect(DictGet(doc_, d, nm::Range), kArray)) return InvalidData();
    ResolvedObject functions(doc_, DictGet(doc_, d, nm::Functions));
    ResolvedObject bounds(doc_, DictGet(doc_, d, nm::Bounds));
    ResolvedObject encode(doc_, DictGet(doc_, d, nm::Encode));
    if (!functions.Is(kArray) || !bounds.Is(kArray) || !encode.Is(kArray)) return InvalidData();
    const size_t k = held_.size();
    // A function dictionary the interpreter would reject: Bounds has one
    // entry fewer than Functions, Encode two per function.
    if (k == 0 || ArrayCount(doc_, bounds.Get()) + 1 != k || ArrayCount(doc_, encode.Get()) != 2 * k) {
        return InvalidData();
    }

    std::string text = prefix;
    text += "<</FunctionType 3\n";
    AppendNumberList(doc_, text, "/Domain [", domain, "]\n");
    if (DictHas(doc_, d, nm::Range)) AppendNumberList(doc_, text, "/Range [", DictGet(doc_, d, nm::Range), "]\n");
    text += "/Functions [";
    int32_t failure = 0;
    for (size_t i = 0; i < k; ++i) {
        if (AppendSubFunction(text, i) != 0) {
            RecordError(doc_, kErrFunction, naming_);
            failure = kErrFunction;
        }
    }
    if (failure != 0) return failure;
    text += "]\n";
    AppendNumberList(doc_, text, "/Bounds [", bounds.Get(), "]\n");
    AppendNumberList(doc_, text, "/Encode [", encode.Get(), "]\n");
    // In procedure form the dictionary is turned into a procedure that
    // evaluates it, as transfer and spot functions must be procedures.
    text += procedureForm_ ? ">> _fproc\n" : ">>\n";
    return WriteOutput(doc_, text);
}

}  // namespace velpra
