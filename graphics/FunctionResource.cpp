// Function naming, operands, definitions and the type dispatch.
#include "graphics/FunctionResource.h"

#include <utility>

#include "graphics/CalculatorFunction.h"
#include "graphics/ExponentialFunction.h"
#include "graphics/SampledFunction.h"
#include "graphics/StitchingFunction.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

// Gives functions a PostScript name, wraps their text in a resource definition and picks the class
// for a FunctionType. CreateFunction builds the object; Define then writes the name through the
// subclass's Output and closes with defineRes, while FunctionOperand writes the matching lookup.
// procedureForm_ chooses the resource category in both places, so definition and lookup have to
// change together. writing_ and definitionFailed_ carry the state of a definition from one call to
// the next.
FunctionResource::FunctionResource(Document& doc, PdfObject naming, OwnedObject object, int32_t functionType,
                                   bool procedureForm)
    : doc_(doc),
      naming_(naming),
      functionType_(functionType),
      procedureForm_(procedureForm),
      object_(std::move(object)) {}

FunctionResource::~FunctionResource() = default;

Status FunctionResource::WriteDefinition(uint32_t) { return Define(); }

void FunctionResource::AppendOperandText(std::string& out, OperandInfo*) const { FunctionOperand(out); }

// A function kept as a stream has its entries in the stream's dictionary; for the others the
// object is the dictionary itself.
PdfObject FunctionResource::Dictionary() const {
    return object_.Is(kStream) ? StreamDict(doc_, object_.Get()) : object_.Get();
}

// Records and returns the one code that Define can forgive in tolerant mode, so a subclass should
// return it only while it has written nothing.
Status FunctionResource::InvalidData() const {
    RecordError(doc_, kErrInvalidType, naming_);
    return kErrInvalidType;
}

void FunctionResource::ResourceName(std::string& out) const {
    const ObjectRef ref = IsReference(naming_) ? RefKey(naming_) : ObjectRef{};
    // A direct function has no object number, so it is named from a counter; where there is no
    // counter the fixed 0x8FFFF gives "/N589823".
    if (ref.number == 0 && ref.generation == 0) {
        if (serial_ == 0) {
            // The name takes the counter's value before it advances.
            serial_ = doc_.Services().functionSerial != nullptr ? doc_.NextFunctionSerial() - 1 : 0x8FFFF;
        }
        out += "/N";
        AppendInt(out, serial_);
        return;
    }
    AppendResourceName(out, naming_);
}

void FunctionResource::FunctionOperand(std::string& out) const {
    ResourceName(out);
    out += procedureForm_ ? " /Function findRes " : " /FunctionDictionary findRes ";
}

Status FunctionResource::Define() {
    std::string prefix;
    ResourceName(prefix);
    prefix += ' ';
    // Define was entered again while Output was still running, as happens when a function leads
    // back to itself. Refusing here ends what would be an endless recursion.
    if (writing_) {
        RecordError(doc_, kErrFunction, naming_);
        return kErrFunction;
    }
    writing_ = true;
    const bool errorsBefore = doc_.Errors().code != 0;
    const int32_t r = Output(prefix);
    writing_ = false;
    // Set ahead of the tolerant return below, since that return gives 0 and callers can then learn
    // of the failure only from this flag.
    definitionFailed_ = r != 0;
    if (r == kErrInvalidType && doc_.tolerant) {
        // Nothing of it was written: tolerant mode leaves this function out,
        // and what uses it sees the failed definition, instead of ending the
        // set-up or page it stands in.
        if (!errorsBefore) doc_.Errors().Clear();
        RecordContentProblem(doc_, r, IsReference(naming_) ? RefKey(naming_) : ObjectRef{});
        return 0;
    }
    if (r != 0) return r;
    // Output has left the name and the value as operands; this line turns them into a resource and
    // pops the result.
    return WriteOutput(doc_, procedureForm_ ? "/Function defineRes pop\n" : "/FunctionDictionary defineRes pop\n");
}

// Writes label, numbers and closing as one run: "/Domain [", [0 1] and "] def" give "/Domain [0 1
// ] def". Anything but a direct array gives an empty list, and integers stay integers.
void AppendNumberList(const Document& doc, std::string& out, const char* label, PdfObject array,
                      const char* closing) {
    out += label;
    const uint32_t count = IsDirect(array, kArray) ? ArrayCount(doc, array) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = ArrayAt(doc, array, i);
        if (IsDirect(element, kInteger)) {
            AppendInt(out, PayloadOf(element));
        } else {
            AppendReal(out, NumberOf(element));
        }
        out += ' ';
    }
    out += closing;
}

// Returns null when there is no dictionary, when FunctionType is missing, not an integer or
// unknown, and when type 0 or 4 is not a stream, since their samples or program are the stream's
// data. A direct value is copied and keeps a null naming object.
std::unique_ptr<FunctionResource> CreateFunction(Document& doc, PdfObject value, bool procedureForm) {
    PdfObject naming = MakeNull();
    OwnedObject object;
    if (IsReference(value)) {
        naming = value;
        object = ResolveObject(doc, RefKey(value));
    } else {
        object = DeepCopy(doc, value);
    }
    PdfObject dict = object.Is(kStream) ? StreamDict(doc, object.Get()) : object.Get();
    if (!IsDirect(dict, kDictionary)) {
        return nullptr;
    }
    PdfObject type = DictGet(doc, dict, nm::FunctionType);
    const int32_t functionType = IsDirect(type, kInteger) ? PayloadOf(type) : -1;
    const bool isStream = object.Is(kStream);
    switch (functionType) {
        case 0:
            if (isStream) return std::make_unique<SampledFunction>(doc, naming, std::move(object), procedureForm);
            break;
        case 2: return std::make_unique<ExponentialFunction>(doc, naming, std::move(object), procedureForm);
        case 3: return std::make_unique<StitchingFunction>(doc, naming, std::move(object), procedureForm);
        case 4:
            if (isStream) return std::make_unique<CalculatorFunction>(doc, naming, std::move(object), procedureForm);
            break;
        default: break;
    }
    return nullptr;
}

}  // namespace velpra
