// Tint transforms and their fallback.
#include "color/TintTransform.h"

#include "pdf/Document.h"
#include "ps/PsText.h"
#include "resources/Resource.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

TintTransform::TintTransform(Document& doc) : doc_(doc), reference_(MakeNull()) {}
TintTransform::~TintTransform() = default;

// A call sets at most one of held_ and reference_. Without a registry, or when registration fails,
// both stay empty and Prepare() returns false, which leads the holder to the fallback.
void TintTransform::Build(PdfObject element) {
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) return;
    if (IsReference(element)) {
        if (registry->Register(ResourceKind::Function, element, false) == 0) {
            reference_ = element;
        }
        return;
    }
    held_ = registry->MakeDirect(ResourceKind::Function, element);
}

bool TintTransform::Prepare() {
    if (held_) {
        return held_->WriteDefinition(0) == 0;
    }
    ResourceRegistry* registry = doc_.registry;
    const Resource* function =
        IsReference(reference_) && registry != nullptr ? registry->Get(ResourceKind::Function, reference_) : nullptr;
    if (function == nullptr) return false;
    // A function shared by several spaces is defined only once. The result is dropped because
    // DefinitionFailed() below gives the verdict, also for a definition tried earlier.
    if (!registry->IsDefined(ResourceKind::Function, reference_)) {
        (void)registry->DefineFunction(reference_);
    }
    return !function->DefinitionFailed();
}

void TintTransform::AppendProcedure(std::string& out, int32_t inputs, int32_t outputs) const {
    if (held_) {
        held_->AppendOperandText(out, nullptr);
    } else if (ResourceRegistry* registry = doc_.registry) {
        registry->FunctionOperand(reference_, out);
    }
    if (inputs == 1) {
        AppendInt(out, outputs);
        out += " _tproc ";
    } else {
        out += "_fproc ";
    }
}

void TintTransform::AppendFallback(std::string& out, int32_t inputs, int32_t outputs) {
    out += '{';
    // Reduces the tints to one sum, which the next step clamps to 0..1: tints 0.5 and 0.7 need one
    // add, giving 1.2 and then 1.
    if (inputs > 1) {
        AppendInt(out, inputs - 1);
        out += " {add} repeat ";
    }
    out += "dup 1 gt {pop 1} if dup 0 lt {pop 0} if ";
    switch (outputs) {
        case 1: out += "1 exch sub"; break;
        case 3: out += "1 exch sub dup dup"; break;
        // Turns the stack from t 0 0 0 into 0 0 0 t, so the tint becomes the last component.
        case 4: out += "0 0 0 4 -1 roll"; break;
        default:
            // For other counts the tint is dropped and zeros take its place: two outputs give "pop
            // 0 0".
            out += "pop";
            for (int32_t i = 0; i < outputs; ++i) out += " 0";
            break;
    }
    out += "} ";
}

}  // namespace velpra
