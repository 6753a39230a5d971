// Stitching functions: sub-functions are defined first and pushed by name
// inside the Functions array.
#include "graphics/StitchingFunction.h"

#include "api/ErrorInfo.h"
#include "api/PsDocumentWriter.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// Stitching functions inside stitching functions, nested at most this deep
// while they are built or written (a function may reach itself again
// through references the registry could not hold).
constexpr int kMaxNesting = 16;
int gNesting = 0;

class NestingGuard {
public:
    NestingGuard() { ++gNesting; }
    ~NestingGuard() { --gNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool TooDeep() const { return gNesting > kMaxNesting; }
};

}  // namespace

StitchingFunction::StitchingFunction(PdfObject naming, PdfObject object, bool procedureForm)
    : FunctionResource(naming, object, 3, procedureForm) {
    NestingGuard guard;
    if (guard.TooDeep()) return;
    ResolvedObject functions(DictGet(Dictionary(), nm::Functions));
    if (!functions.Is(kArray)) return;
    ResourceRegistry* registry = CurrentRegistry();
    const uint32_t count = ArrayCount(functions.Get());
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = ArrayAt(functions.Get(), i);
        if (IsReference(element)) {
            if (registry != nullptr) (void)registry->Register(ResourceKind::Function, element, procedureForm);
            references_.push_back(element);
            held_.push_back(nullptr);
        } else {
            references_.push_back(MakeNull());
            held_.push_back(CreateFunction(element, procedureForm));
        }
    }
}

StitchingFunction::~StitchingFunction() = default;

int32_t StitchingFunction::AppendSubFunction(std::string& text, size_t index) {
    if (FunctionResource* held = held_[index].get()) {
        if (held->Define() != 0) return kErrFunction;
        held->FunctionOperand(text);
        text += '\n';
        return 0;
    }
    PdfObject reference = references_[index];
    ResourceRegistry* registry = CurrentRegistry();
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
    std::unique_ptr<FunctionResource> temporary = CreateFunction(reference, procedureForm_);
    if (!temporary || temporary->Define() != 0) return kErrFunction;
    temporary->FunctionOperand(text);
    text += '\n';
    return 0;
}

int32_t StitchingFunction::Output(const std::string& prefix) {
    NestingGuard guard;
    if (guard.TooDeep()) {
        RecordError(kErrFunction, naming_);
        return kErrFunction;
    }
    PdfObject d = Dictionary();
    PdfObject domain = DictGet(d, nm::Domain);
    if (!IsDirect(domain, kArray)) return InvalidData();
    if (DictHas(d, nm::Range) && !IsDirect(DictGet(d, nm::Range), kArray)) return InvalidData();
    ResolvedObject functions(DictGet(d, nm::Functions));
    ResolvedObject bounds(DictGet(d, nm::Bounds));
    ResolvedObject encode(DictGet(d, nm::Encode));
    if (!functions.Is(kArray) || !bounds.Is(kArray) || !encode.Is(kArray)) return InvalidData();
    const size_t k = held_.size();
    // A function dictionary the interpreter would reject: Bounds has one
    // entry fewer than Functions, Encode two per function.
    if (k == 0 || ArrayCount(bounds.Get()) + 1 != k || ArrayCount(encode.Get()) != 2 * k) return InvalidData();

    std::string text = prefix;
    text += "<</FunctionType 3\n";
    AppendNumberList(text, "/Domain [", domain, "]\n");
    if (DictHas(d, nm::Range)) AppendNumberList(text, "/Range [", DictGet(d, nm::Range), "]\n");
    text += "/Functions [";
    int32_t failure = 0;
    for (size_t i = 0; i < k; ++i) {
        if (AppendSubFunction(text, i) != 0) {
            RecordError(kErrFunction, naming_);
            failure = kErrFunction;
        }
    }
    if (failure != 0) return failure;
    text += "]\n";
    AppendNumberList(text, "/Bounds [", bounds.Get(), "]\n");
    AppendNumberList(text, "/Encode [", encode.Get(), "]\n");
    // In procedure form the dictionary is turned into a procedure that
    // evaluates it, as transfer and spot functions must be procedures.
    text += procedureForm_ ? ">> _fproc\n" : ">>\n";
    return WriteOutput(text);
}

}  // namespace velpra
