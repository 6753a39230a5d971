// Shadings: construction shared by every type, the dictionaries of the
// parametric and mesh families, and the sh paint sequence.
#include "graphics/ShadingResource.h"

#include <algorithm>
#include <utility>

#include "base/ErrorInfo.h"
#include "color/ColorSpaceResource.h"
#include "graphics/FunctionResource.h"
#include "pdf/Document.h"
#include "pdf/FixedNames.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

// Turns PDF shadings into PostScript shading dictionaries and paints them with sh. CreateShading
// picks the class by ShadingType, and the constructor then registers or builds the colour space
// and functions the dictionary refers to. Output has those resources defined first, collecting its
// own text in a buffer meanwhile, so that their names stand when the dictionary is read. Paint
// uses the short form by name if DefineForPage has named the shading for the current serial, and
// otherwise goes through Output. complete_ carries a missing entry from the append steps to
// whoever needs a whole dictionary.
bool AppendNumberArrayEntry(Document& doc, std::string& out, const char* label, PdfObject value) {
    ResolvedObject array(doc, value);
    if (!array.Is(kArray)) return false;
    AppendNumberList(doc, out, label, array.Get(), "]\n");
    return true;
}

// The checks come before the first append, so false leaves out untouched and a caller can put its
// own default there. Elements after the sixth are ignored.
bool AppendMatrixEntry(Document& doc, std::string& out, PdfObject value) {
    ResolvedObject matrix(doc, value);
    if (!matrix.Is(kArray) || ArrayCount(doc, matrix.Get()) < 6) return false;
    out += "/Matrix [";
    for (uint32_t i = 0; i < 6; ++i) {
        PdfObject element = ArrayAt(doc, matrix.Get(), i);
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

// Both build steps read Dictionary(), and BuildFunctions also reads shadingType_, so they run in
// the body, once object_ holds the moved dictionary.
ShadingResource::ShadingResource(Document& doc, PdfObject naming, OwnedObject object, int32_t shadingType)
    : doc_(doc),
      reference_(naming),
      shadingType_(shadingType),
      object_(std::move(object)),
      spaceReference_(MakeNull()) {
    BuildColorSpace();
    BuildFunctions();
}

ShadingResource::~ShadingResource() = default;

Status ShadingResource::WriteDefinition(uint32_t contentContext) { return Output(contentContext); }

Status ShadingResource::PaintResource(uint32_t contentContext, bool) { return Paint(contentContext); }

PdfObject ShadingResource::Dictionary() const {
    return object_.Is(kStream) ? StreamDict(doc_, object_.Get()) : object_.Get();
}

// The gap is kept in complete_ as well as returned, because some callers drop the code and carry
// on with the remaining entries.
Status ShadingResource::MissingEntry(int32_t code) {
    RecordError(doc_, code, reference_);
    complete_ = false;
    return code;
}

// A reference is shared through the registry, while a direct space is built and owned here. With a
// reference but no registry neither member is set, which AppendColorSpace later reports as
// kErrColorSpace.
void ShadingResource::BuildColorSpace() {
    PdfObject space = DictGet(doc_, Dictionary(), nm::ColorSpace);
    if (!DictHas(doc_, Dictionary(), nm::ColorSpace)) return;
    if (IsReference(space)) {
        if (ResourceRegistry* registry = doc_.registry) {
            (void)registry->Register(ResourceKind::ColorSpace, space);
            spaceReference_ = space;
        }
        return;
    }
    heldSpace_ = CreateColorSpace(doc_, space);
}

// functionCount_ is the number of functions the dictionary asks for and functionReferences_ the
// ones collected. AppendFunctions compares the two, so leaving them unequal here is how an
// unusable entry is passed on.
void ShadingResource::BuildFunctions() {
    PdfObject entry = DictGet(doc_, Dictionary(), nm::Function);
    ResourceRegistry* registry = doc_.registry;
    auto registerReference = [&](PdfObject reference) {
        functionReferences_.push_back(reference);
        if (registry != nullptr) (void)registry->Register(ResourceKind::Function, reference, false);
    };
    ResolvedObject function(doc_, entry);
    if (function.Is(kDictionary) || function.Is(kStream)) {
        functionCount_ = 1;
        if (IsReference(entry)) {
            registerReference(entry);
        } else if (function.Is(kDictionary)) {
            heldFunction_ = CreateFunction(doc_, entry, false);
        }
        return;
    }
    if (function.Is(kArray)) {
        functionCount_ = ArrayCount(doc_, function.Get());
        // An array of 33 leaves the count at 33 with no references, and AppendFunctions then
        // refuses it.
        if (functionCount_ > kMaxFunctions) return;
        for (uint32_t i = 0; i < functionCount_; ++i) registerReference(ArrayAt(doc_, function.Get(), i));
        return;
    }
    // Without a Function entry, types 1 to 3 still ask for one, so the mismatch makes
    // AppendFunctions fail. A mesh can do without, and its Output calls AppendFunctions only when
    // the entry exists.
    functionCount_ = shadingType_ <= 3 ? 1 : 0;
}

// An absent ColorSpace returns 0 with complete_ cleared and none of the optional entries added,
// whereas a space that is present but gives no operand returns an error.
Status ShadingResource::AppendColorSpace(std::string& text, int32_t missingCode, bool withDomain) {
    ResourceRegistry* registry = doc_.registry;
    std::string operand;
    if (heldSpace_) {
        if (int32_t r = heldSpace_->Define(); r != 0) return r;
        heldSpace_->ColorSpaceOperand(operand, nullptr, nullptr);
    } else if (IsReference(spaceReference_) && registry != nullptr &&
               registry->GetColorSpace(spaceReference_) != nullptr) {
        // A space shared with other resources may already stand, so it is defined only when the
        // registry says it is not.
        if (!registry->IsDefined(ResourceKind::ColorSpace, spaceReference_)) {
            if (int32_t r = registry->DefineColorSpace(spaceReference_); r != 0) return r;
        }
        registry->ColorSpaceOperand(spaceReference_, operand, nullptr, nullptr);
    } else if (!DictHas(doc_, Dictionary(), nm::ColorSpace)) {
        (void)MissingEntry(missingCode);
        return 0;
    }
    if (operand.empty()) {
        // A space that was named but could not be made: nothing usable can
        // stand in the dictionary.
        RecordError(doc_, kErrColorSpace, reference_);
        return kErrColorSpace;
    }
    text += "/ColorSpace ";
    text += operand;
    text += '\n';
    PdfObject d = Dictionary();
    (void)AppendNumberArrayEntry(doc_, text, "/Background [", DictGet(doc_, d, nm::Background));
    (void)AppendNumberArrayEntry(doc_, text, "/BBox [", DictGet(doc_, d, nm::BBox));
    if (DictHas(doc_, d, nm::AntiAlias)) {
        const PdfObject anti = DictGet(doc_, d, nm::AntiAlias);
        // Only a direct value with a nonzero payload gives true; a reference is not resolved and
        // is written as false.
        text += !IsReference(anti) && PayloadOf(anti) != 0 ? "/AntiAlias true\n" : "/AntiAlias false\n";
    }
    if (withDomain) (void)AppendNumberArrayEntry(doc_, text, "/Domain [", DictGet(doc_, d, nm::Domain));
    return 0;
}

// Failures do not end the loop at once: the first nonzero code is kept in status while the later
// functions are still looked at. Text gains a Function entry only if all of them are usable.
Status ShadingResource::AppendFunctions(std::string& text, int32_t status) {
    if (heldFunction_) {
        text += "/Function ";
        heldFunction_->FunctionOperand(text);
        text += '\n';
        // The operand is already in text, but text is only a buffer that the caller writes later,
        // so the definition still comes out ahead of the dictionary.
        return heldFunction_->Define();
    }
    ResourceRegistry* registry = doc_.registry;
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
        RecordError(doc_, kErrShading, reference_);
        return status != 0 ? status : kErrShading;
    }
    // The brackets follow the number of functions, not the source form: an array holding a single
    // reference is written as a plain function.
    text += count == 1 ? "/Function " : "/Function [";
    for (PdfObject reference : functionReferences_) registry->FunctionOperand(reference, text);
    text += count == 1 ? "\n" : "]\n";
    return status;
}

// Codes outside this list, such as a failed write, are passed on by Paint even in tolerant mode.
bool ShadingResource::IsShadingFault(int32_t code) {
    return code == kErrShading || code == kErrColorSpace || code == kErrFunction || code == kErrRequiredEntry ||
           code == kErrInvalidType;
}

// The name holds only for the serial it was defined under; once the registry moves to another, the
// shading has to be defined again or written in full.
bool ShadingResource::NamedNow() const {
    const ResourceRegistry* registry = doc_.registry;
    return named_ && registry != nullptr && namedSerial_ == registry->PageDefinitionSerial();
}

// Needs a registry, which DefineForPage has checked before it gets here.
void ShadingResource::MarkNamed() {
    named_ = true;
    namedSerial_ = doc_.registry->PageDefinitionSerial();
}

Status ShadingResource::Paint(uint32_t contentContext) {
    if (NamedNow()) {
        std::string text;
        AppendResourceName(text, reference_);
        text += " /Shading findRes sh\n";
        return WriteOutput(doc_, text);
    }
    // Noted before Output runs, so that tolerant mode clears only an error this shading raised and
    // leaves an earlier one in place.
    const bool errorsBefore = doc_.Errors().code != 0;
    if (int32_t r = Output(contentContext); r != 0) {
        if (!doc_.tolerant || !IsShadingFault(r)) return r;
        // Tolerant mode leaves out this sh alone: the page goes on, and the
        // fault is the content's problem rather than the session's error.
        if (!errorsBefore) doc_.Errors().Clear();
        RecordContentProblem(doc_, r, IsReference(reference_) ? RefKey(reference_) : ObjectRef{});
        return 0;
    }
    // Output has left a dictionary for sh to take. The exception is a mesh in page content, whose
    // data WriteShadingData has already sent: type 2 gets sh in any context, type 5 only outside
    // kContextPage.
    if (shadingType_ <= 3 || contentContext != kContextPage) return WriteOutput(doc_, "sh\n");
    return 0;
}

Status ParametricShading::Output(uint32_t) {
    std::string text;
    if (int32_t r = AppendDictionary(text); r != 0) return r;
    return WriteOutput(doc_, text);
}

// Builds the whole text before writing it, so a faulty shading leaves no half-made definition
// behind. Direct shadings have no reference to be named by and are skipped.
Status ParametricShading::DefineForPage() {
    if (!IsReference(reference_) || doc_.registry == nullptr || NamedNow()) return 0;
    // Tried quietly: a shading that cannot be made records its fault where
    // sh meets it, as it does when it is not named.
    const bool errorsBefore = doc_.Errors().code != 0;
    std::string text;
    AppendResourceName(text, reference_);
    text += ' ';
    const int32_t r = AppendDictionary(text);
    // A missing Coords array or colour space returns 0 and shows only in complete_, so both are
    // tested before the name is given out.
    if (r != 0 || !complete_) {
        if (!errorsBefore) doc_.Errors().Clear();
        return IsShadingFault(r) ? Status(0) : Status(r);
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    text += " /Shading defineRes pop\n";
    if (int32_t w = WriteOutput(doc_, text); w != 0) return w;
    // Marked only after the write succeeds, since from here on Paint relies on the name.
    MarkNamed();
    return 0;
}

// Resets complete_ first, so the flag describes this run and not an earlier one.
Status ParametricShading::AppendDictionary(std::string& text) {
    complete_ = true;
    text += "<</ShadingType ";
    AppendInt(text, shadingType_);
    text += '\n';
    const int32_t missing = shadingType_ == 1 ? kErrInvalidType : kErrRequiredEntry;
    // Type 1 takes its Domain along with the colour space entries; types 2 and 3 add theirs after
    // Coords below.
    if (int32_t r = AppendColorSpace(text, missing, shadingType_ == 1); r != 0) return r;
    PdfObject d = Dictionary();
    if (shadingType_ == 1) {
        (void)AppendMatrixEntry(doc_, text, DictGet(doc_, d, nm::Matrix));
    } else {
        ResolvedObject coords(doc_, DictGet(doc_, d, nm::Coords));
        // An axial shading needs two points, 4 numbers; a radial one needs two circles, each a
        // centre and a radius, 6 numbers.
        const uint32_t needed = shadingType_ == 2 ? 4 : 6;
        if (coords.Is(kArray) && ArrayCount(doc_, coords.Get()) >= needed) {
            AppendNumberList(doc_, text, "/Coords [", coords.Get(), "]\n");
            (void)AppendNumberArrayEntry(doc_, text, "/Domain [", DictGet(doc_, d, nm::Domain));
        } else {
            (void)MissingEntry(kErrRequiredEntry);
        }
    }
    if (int32_t r = AppendFunctions(text, 0); r != 0) return r;
    ResolvedObject extend(doc_, DictGet(doc_, d, nm::Extend));
    if (shadingType_ != 1 && extend.Is(kArray)) {
        text += "/Extend [";
        // At most two flags are written, one for each end: three elements true, false, true come
        // out as "true false ".
        const uint32_t count = std::min<uint32_t>(ArrayCount(doc_, extend.Get()), 2);
        for (uint32_t i = 0; i < count; ++i) {
            text += PayloadOf(ArrayAt(doc_, extend.Get(), i)) != 0 ? "true " : "false ";
        }
        text += "]\n";
    }
    text += ">>\n";
    return 0;
}

// Stops at the first entry that is absent or not a direct integer, clearing complete_ through
// MissingEntry; Output goes by that flag and ignores the returned code.
Status MeshShading::AppendMeshParameters(std::string& text, int32_t status) {
    PdfObject d = Dictionary();
    auto appendInteger = [&](NameId key, const char* label) {
        PdfObject value = DictGet(doc_, d, key);
        if (!IsDirect(value, kInteger)) return false;
        text += label;
        AppendInt(text, PayloadOf(value));
        text += '\n';
        return true;
    };
    auto appendDecode = [&]() {
        if (!DictHas(doc_, d, nm::Decode)) return false;
        (void)AppendNumberArrayEntry(doc_, text, "/Decode [", DictGet(doc_, d, nm::Decode));
        return true;
    };
    if (!appendInteger(nm::BitsPerCoordinate, "/BitsPerCoordinate ") || status != 0 ||
        !appendInteger(nm::BitsPerComponent, "/BitsPerComponent ")) {
        return MissingEntry(kErrRequiredEntry);
    }
    // Type 5 is a lattice whose rows give the connections, so it needs VerticesPerRow where the
    // other meshes need BitsPerFlag.
    if (shadingType_ == 5) {
        if (!appendDecode() || !appendInteger(nm::VerticesPerRow, "/VerticesPerRow ")) {
            return MissingEntry(kErrRequiredEntry);
        }
        return 0;
    }
    if (!appendInteger(nm::BitsPerFlag, "/BitsPerFlag ") || !appendDecode()) return MissingEntry(kErrRequiredEntry);
    return 0;
}

// The dictionary is sent open, ending in the DataSource key, and the branch for the context
// supplies what follows. Colour space and functions must therefore be defined before that text
// goes out.
Status MeshShading::Output(uint32_t contentContext) {
    complete_ = true;
    if (!object_.Is(kStream)) return MissingEntry(kErrShading);
    std::string text = "<</ShadingType ";
    AppendInt(text, shadingType_);
    text += '\n';
    if (int32_t r = AppendColorSpace(text, kErrRequiredEntry, false); r != 0) return r;
    const int32_t status = complete_ ? 0 : kErrRequiredEntry;
    (void)AppendMeshParameters(text, status);
    if (DictHas(doc_, Dictionary(), nm::Function)) {
        if (int32_t r = AppendFunctions(text, 0); r != 0) return r;
    }
    text += "/DataSource ";
    (void)WriteOutput(doc_, text);
    const ObjectRef ref = IsReference(reference_) ? RefKey(reference_) : ObjectRef{};
    StreamReader reader(doc_, ref, object_.Get());
    if (contentContext == kContextPage) {
        if (int32_t r = WriteShadingData(reader); r != 0) return r;
        return WriteOutput(doc_, "\n");
    }
    // Outside page content the data is carried in the dictionary itself as ASCII85, so the closing
    // brackets are written here after it.
    if (int32_t r = WriteAscii85SourceOrEmpty(reader); r != 0) return r;
    return WriteOutput(doc_, "\n>>\n");
}

// A direct value is deep-copied, so the shading owns its object, and has a null naming reference,
// which keeps DefineForPage from naming it. The result is null when ShadingType is not a direct
// integer from 1 to 7, so callers must test it.
std::unique_ptr<ShadingResource> CreateShading(Document& doc, PdfObject value) {
    PdfObject naming = MakeNull();
    OwnedObject object;
    if (IsReference(value)) {
        naming = value;
        object = ResolveObject(doc, RefKey(value));
    } else {
        object = DeepCopy(doc, value);
    }
    PdfObject dictionary = object.Is(kStream) ? StreamDict(doc, object.Get()) : object.Get();
    PdfObject type = IsDirect(dictionary, kDictionary) ? DictGet(doc, dictionary, nm::ShadingType) : MakeNull();
    const int32_t shadingType = IsDirect(type, kInteger) ? PayloadOf(type) : 0;
    if (shadingType >= 1 && shadingType <= 3) {
        return std::make_unique<ParametricShading>(doc, naming, std::move(object), shadingType);
    }
    if (shadingType >= 4 && shadingType <= 7) {
        return std::make_unique<MeshShading>(doc, naming, std::move(object), shadingType);
    }
    return nullptr;
}

}  // namespace velpra
