// Shadings: construction shared by every type, the dictionaries of the
// parametric and mesh families, and the sh paint sequence.
#include "graphics/ShadingResource.h"

#include <algorithm>

#include "api/ErrorInfo.h"
#include "api/PsDocumentWriter.h"
#include "color/ColorSpaceResource.h"
#include "graphics/FunctionResource.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

bool AppendNumberArrayEntry(std::string& out, const char* label, PdfObject value) {
    ResolvedObject array(value);
    if (!array.Is(kArray)) return false;
    AppendNumberList(out, label, array.Get(), "]\n");
    return true;
}

bool AppendMatrixEntry(std::string& out, PdfObject value) {
    ResolvedObject matrix(value);
    if (!matrix.Is(kArray) || ArrayCount(matrix.Get()) < 6) return false;
    out += "/Matrix [";
    for (uint32_t i = 0; i < 6; ++i) {
        PdfObject element = ArrayAt(matrix.Get(), i);
        if (IsDirect(element, kInteger)) {
            AppendInt(out, PayloadOf(element));
        } else {
            AppendReal(out, NumberOf(element));
        }
        out += ' ';
    }
    out += "]\n";
    return true;
}

ShadingResource::ShadingResource(PdfObject naming, PdfObject object, int32_t shadingType)
    : reference_(naming), shadingType_(shadingType), object_(object), spaceReference_(MakeNull()) {
    BuildColorSpace();
    BuildFunctions();
}

ShadingResource::~ShadingResource() {
    heldFunction_.reset();
    heldSpace_.reset();
    Release(object_);
}

PdfObject ShadingResource::Dictionary() const {
    return IsDirect(object_, kStream) ? StreamDict(object_) : object_;
}

int32_t ShadingResource::MissingEntry(int32_t code) {
    RecordError(code, reference_);
    complete_ = false;
    return code;
}

void ShadingResource::BuildColorSpace() {
    PdfObject space = DictGet(Dictionary(), nm::ColorSpace);
    if (!DictHas(Dictionary(), nm::ColorSpace)) return;
    if (IsReference(space)) {
        if (ResourceRegistry* registry = CurrentRegistry()) {
            (void)registry->Register(ResourceKind::ColorSpace, space);
            spaceReference_ = space;
        }
        return;
    }
    heldSpace_ = CreateColorSpace(space);
}

void ShadingResource::BuildFunctions() {
    PdfObject entry = DictGet(Dictionary(), nm::Function);
    ResourceRegistry* registry = CurrentRegistry();
    auto registerReference = [&](PdfObject reference) {
        functionReferences_.push_back(reference);
        if (registry != nullptr) (void)registry->Register(ResourceKind::Function, reference, false);
    };
    ResolvedObject function(entry);
    if (function.Is(kDictionary) || function.Is(kStream)) {
        functionCount_ = 1;
        if (IsReference(entry)) {
            registerReference(entry);
        } else if (function.Is(kDictionary)) {
            heldFunction_ = CreateFunction(entry, false);
        }
        return;
    }
    if (function.Is(kArray)) {
        functionCount_ = ArrayCount(function.Get());
        if (functionCount_ > kMaxFunctions) return;
        for (uint32_t i = 0; i < functionCount_; ++i) registerReference(ArrayAt(function.Get(), i));
        return;
    }
    functionCount_ = shadingType_ <= 3 ? 1 : 0;
}

int32_t ShadingResource::AppendColorSpace(std::string& text, int32_t missingCode, bool withDomain) {
    ResourceRegistry* registry = CurrentRegistry();
    std::string operand;
    if (heldSpace_) {
        if (int32_t r = heldSpace_->Define(); r != 0) return r;
        heldSpace_->ColorSpaceOperand(operand, nullptr, nullptr);
    } else if (IsReference(spaceReference_) && registry != nullptr &&
               registry->GetColorSpace(spaceReference_) != nullptr) {
        if (!registry->IsDefined(ResourceKind::ColorSpace, spaceReference_)) {
            if (int32_t r = registry->DefineColorSpace(spaceReference_); r != 0) return r;
        }
        registry->ColorSpaceOperand(spaceReference_, operand, nullptr, nullptr);
    } else if (!DictHas(Dictionary(), nm::ColorSpace)) {
        (void)MissingEntry(missingCode);
        return 0;
    }
    if (operand.empty()) {
        // A space that was named but could not be made: nothing usable can
        // stand in the dictionary.
        RecordError(kErrColorSpace, reference_);
        return kErrColorSpace;
    }
    text += "/ColorSpace ";
    text += operand;
    text += '\n';
    PdfObject d = Dictionary();
    (void)AppendNumberArrayEntry(text, "/Background [", DictGet(d, nm::Background));
    (void)AppendNumberArrayEntry(text, "/BBox [", DictGet(d, nm::BBox));
    if (DictHas(d, nm::AntiAlias)) {
        const PdfObject anti = DictGet(d, nm::AntiAlias);
        text += !IsReference(anti) && PayloadOf(anti) != 0 ? "/AntiAlias true\n" : "/AntiAlias false\n";
    }
    if (withDomain) (void)AppendNumberArrayEntry(text, "/Domain [", DictGet(d, nm::Domain));
    return 0;
}

int32_t ShadingResource::AppendFunctions(std::string& text, int32_t status) {
    if (heldFunction_) {
        text += "/Function ";
        heldFunction_->FunctionOperand(text);
        text += '\n';
        return heldFunction_->Define();
    }
    ResourceRegistry* registry = CurrentRegistry();
    const uint32_t count = static_cast<uint32_t>(functionReferences_.size());
    // Every function must stand under its name before the dictionary that
    // pushes it is scanned: a name left undefined would stop the whole page.
    bool usable = registry != nullptr && count > 0 && count == functionCount_;
    for (uint32_t i = 0; usable && i < count; ++i) {
        FunctionResource* function = registry->GetFunction(functionReferences_[i]);
        if (function == nullptr) {
            usable = false;
            break;
        }
        if (!registry->IsDefined(ResourceKind::Function, functionReferences_[i])) {
            if (int32_t r = registry->DefineFunction(functionReferences_[i]); r != 0 && status == 0) status = r;
        }
        if (function->DefinitionFailed()) usable = false;
    }
    if (!usable) {
        RecordError(kErrShading, reference_);
        return status != 0 ? status : kErrShading;
    }
    text += count == 1 ? "/Function " : "/Function [";
    for (PdfObject reference : functionReferences_) registry->FunctionOperand(reference, text);
    text += count == 1 ? "\n" : "]\n";
    return status;
}

int32_t ShadingResource::Paint(uint32_t contentContext) {
    if (int32_t r = Output(contentContext); r != 0) return r;
    if (shadingType_ <= 3 || contentContext != kContextPage) return WriteOutput("sh\n");
    return 0;
}

int32_t ParametricShading::Output(uint32_t) {
    complete_ = true;
    std::string text = "<</ShadingType ";
    AppendInt(text, shadingType_);
    text += '\n';
    const int32_t missing = shadingType_ == 1 ? kErrInvalidType : kErrRequiredEntry;
    if (int32_t r = AppendColorSpace(text, missing, shadingType_ == 1); r != 0) return r;
    PdfObject d = Dictionary();
    if (shadingType_ == 1) {
        (void)AppendMatrixEntry(text, DictGet(d, nm::Matrix));
    } else {
        ResolvedObject coords(DictGet(d, nm::Coords));
        const uint32_t needed = shadingType_ == 2 ? 4 : 6;
        if (coords.Is(kArray) && ArrayCount(coords.Get()) >= needed) {
            AppendNumberList(text, "/Coords [", coords.Get(), "]\n");
            (void)AppendNumberArrayEntry(text, "/Domain [", DictGet(d, nm::Domain));
        } else {
            (void)MissingEntry(kErrRequiredEntry);
        }
    }
    if (int32_t r = AppendFunctions(text, 0); r != 0) return r;
    ResolvedObject extend(DictGet(d, nm::Extend));
    if (shadingType_ != 1 && extend.Is(kArray)) {
        text += "/Extend [";
        const uint32_t count = std::min<uint32_t>(ArrayCount(extend.Get()), 2);
        for (uint32_t i = 0; i < count; ++i) {
            text += PayloadOf(ArrayAt(extend.Get(), i)) != 0 ? "true " : "false ";
        }
        text += "]\n";
    }
    text += ">>\n";
    return WriteOutput(text);
}

int32_t MeshShading::AppendMeshParameters(std::string& text, int32_t status) {
    PdfObject d = Dictionary();
    auto appendInteger = [&](NameId key, const char* label) {
        PdfObject value = DictGet(d, key);
        if (!IsDirect(value, kInteger)) return false;
        text += label;
        AppendInt(text, PayloadOf(value));
        text += '\n';
        return true;
    };
    auto appendDecode = [&]() {
        if (!DictHas(d, nm::Decode)) return false;
        (void)AppendNumberArrayEntry(text, "/Decode [", DictGet(d, nm::Decode));
        return true;
    };
    if (!appendInteger(nm::BitsPerCoordinate, "/BitsPerCoordinate ") || status != 0 ||
        !appendInteger(nm::BitsPerComponent, "/BitsPerComponent ")) {
        return MissingEntry(kErrRequiredEntry);
    }
    if (shadingType_ == 5) {
        if (!appendDecode() || !appendInteger(nm::VerticesPerRow, "/VerticesPerRow ")) {
            return MissingEntry(kErrRequiredEntry);
        }
        return 0;
    }
    if (!appendInteger(nm::BitsPerFlag, "/BitsPerFlag ") || !appendDecode()) return MissingEntry(kErrRequiredEntry);
    return 0;
}

int32_t MeshShading::Output(uint32_t contentContext) {
    complete_ = true;
    if (!IsDirect(object_, kStream)) return MissingEntry(kErrShading);
    std::string text = "<</ShadingType ";
    AppendInt(text, shadingType_);
    text += '\n';
    if (int32_t r = AppendColorSpace(text, kErrRequiredEntry, false); r != 0) return r;
    const int32_t status = complete_ ? 0 : kErrRequiredEntry;
    (void)AppendMeshParameters(text, status);
    if (DictHas(Dictionary(), nm::Function)) {
        if (int32_t r = AppendFunctions(text, 0); r != 0) return r;
    }
    text += "/DataSource ";
    (void)WriteOutput(text);
    const ObjectRef ref = IsReference(reference_) ? RefKey(reference_) : ObjectRef{};
    StreamReader reader(ref, object_);
    if (contentContext == kContextPage) {
        if (int32_t r = WriteShadingData(reader); r != 0) return r;
        return WriteOutput("\n");
    }
    if (int32_t r = WriteAscii85SourceOrEmpty(reader); r != 0) return r;
    return WriteOutput("\n>>\n");
}

std::unique_ptr<ShadingResource> CreateShading(PdfObject value) {
    PdfObject naming = MakeNull();
    PdfObject object;
    if (IsReference(value)) {
        naming = value;
        object = ResolveObject(RefKey(value));
    } else {
        object = DeepCopy(value);
    }
    PdfObject dictionary = IsDirect(object, kStream) ? StreamDict(object) : object;
    PdfObject type = IsDirect(dictionary, kDictionary) ? DictGet(dictionary, nm::ShadingType) : MakeNull();
    const int32_t shadingType = IsDirect(type, kInteger) ? PayloadOf(type) : 0;
    if (shadingType >= 1 && shadingType <= 3) {
        return std::make_unique<ParametricShading>(naming, object, shadingType);
    }
    if (shadingType >= 4 && shadingType <= 7) {
        return std::make_unique<MeshShading>(naming, object, shadingType);
    }
    Release(object);
    return nullptr;
}

}  // namespace velpra
