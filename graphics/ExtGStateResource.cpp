// ExtGState resources: the referenced functions, halftone and font are
// registered when the resource is built and defined just before it is
// written.
#include "graphics/ExtGStateResource.h"

#include <string_view>
#include <utility>

#include "graphics/FunctionResource.h"
#include "graphics/HalftoneResource.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// Reads a graphics state dictionary into flags and references when built, and later turns them
// into one PostScript dictionary. The constructor registers functions, halftone and font through
// this helper, which reports false when there is no registry or it refuses. Output has the
// registry define whatever is not defined yet while its own text still waits in memory, so those
// definitions come first in the output. ResourceName gives the definition and the operands their
// common name. ExtGStateIsTransparent stands apart and looks only at the dictionary.
bool RegisterWith(Document& doc, ResourceKind kind, PdfObject reference, bool procedureForm) {
    ResourceRegistry* registry = doc.registry;
    return registry != nullptr && registry->Register(kind, reference, procedureForm) == 0;
}

// "%d" for an integer, the real's text for a real; false for anything else.
bool AppendNumber(std::string& text, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(text, PayloadOf(value));
        return true;
    }
    if (IsDirect(value, kReal)) {
        AppendReal(text, RealOf(value));
        return true;
    }
    return false;
}

// An integer parameter: a real is truncated towards zero.
bool AppendInteger(std::string& text, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(text, PayloadOf(value));
        return true;
    }
    if (IsDirect(value, kReal)) {
        float v = RealOf(value);
        // The limits are applied before the cast, because converting a float that the integer type
        // cannot hold is undefined. 2.7 gives 2, -2.7 gives -2 and 1e10 gives 2000000000.
        AppendInt(text, v > 2e9f ? 2000000000 : v < -2e9f ? -2000000000 : static_cast<int64_t>(v));
        return true;
    }
    return false;
}

// The value goes into a string of its own first, so that a value of the wrong type leaves out the
// label as well and no key stands without a value.
void AppendNumberEntry(const Document& doc, std::string& text, PdfObject dict, NameId key, const char* label,
                       bool integer) {
    if (!DictHas(doc, dict, key)) {
        return;
    }
    std::string value;
    if (integer ? AppendInteger(value, DictGet(doc, dict, key)) : AppendNumber(value, DictGet(doc, dict, key))) {
        text += label;
        text += value;
        text += '\n';
    }
}

}  // namespace

// A value that is not a dictionary leaves the members at their defaults: nothing present and both
// overprint flags false. Registration happens here, but no definition is written before Output
// runs.
ExtGStateResource::ExtGStateResource(Document& doc, PdfObject naming, OwnedObject dictionary)
    : doc_(doc), naming_(naming), dictionary_(std::move(dictionary)), halftoneRef_(MakeNull()), fontRef_(MakeNull()) {
    if (!dictionary_.Is(kDictionary)) {
        return;
    }
    ReadFunctionEntry(blackGeneration_, nm::BG2, nm::BG);
    ReadFunctionEntry(undercolorRemoval_, nm::UCR2, nm::UCR);
    ReadTransfer();

    if (DictHas(doc_, dictionary_.Get(), nm::HT)) {
        PdfObject ht = DictGet(doc_, dictionary_.Get(), nm::HT);
        // Only a reference that HalftoneIsWritten accepts, or the name Default, gives an HT entry;
        // otherwise the key is left out of the output.
        if (IsReference(ht) && HalftoneIsWritten(doc_, ht)) {
            halftoneRef_ = ht;
            halftonePresent_ = RegisterWith(doc_, ResourceKind::Halftone, ht, false);
        } else if (IsName(ht, nm::Default)) {
            halftonePresent_ = halftoneDefault_ = true;
        }
    }

    PdfObject font = DictGet(doc_, dictionary_.Get(), nm::Font);
    // Font is an array of a font reference and a size. Only the reference is kept here; Output
    // reads the size from the dictionary again.
    if (IsDirect(font, kArray) && IsReference(ArrayAt(doc_, font, 0))) {
        fontRef_ = ArrayAt(doc_, font, 0);
        fontPresent_ = RegisterWith(doc_, ResourceKind::Font, fontRef_, false);
    }

    // A blend mode of Multiply turns on both overprint flags, and OP and op are then not looked
    // at.
    NameId bm = LookupOrAddName(doc_, "BM");
    NameId multiply = LookupOrAddName(doc_, "Multiply");
    if (bm != 0 && DictHas(doc_, dictionary_.Get(), bm) && multiply != 0 &&
        IsName(DictGet(doc_, dictionary_.Get(), bm), multiply)) {
        strokeOverprint_ = fillOverprint_ = true;
    } else {
        if (DictHas(doc_, dictionary_.Get(), nm::OP)) {
            strokeOverprint_ = PayloadOf(DictGet(doc_, dictionary_.Get(), nm::OP)) != 0;
        }
        if (DictHas(doc_, dictionary_.Get(), nm::op)) {
            fillOverprint_ = PayloadOf(DictGet(doc_, dictionary_.Get(), nm::op)) != 0;
        }
    }
}

ExtGStateResource::~ExtGStateResource() = default;

Status ExtGStateResource::WriteDefinition(uint32_t) { return Output(); }

void ExtGStateResource::AppendOperandText(std::string& out, OperandInfo*) const { ExtGStateOperand(out); }

// key2 wins over key1 as soon as it exists, even if its value is of no use: with BG2 /Default and
// a reference in BG, the entry is the default and BG is not read. The name Default is recognised
// under key2 only.
void ExtGStateResource::ReadFunctionEntry(FunctionEntry& entry, NameId key2, NameId key1) {
    entry.reference = MakeNull();
    if (DictHas(doc_, dictionary_.Get(), key2)) {
        PdfObject value = DictGet(doc_, dictionary_.Get(), key2);
        if (IsReference(value)) {
            entry.reference = value;
            entry.present = RegisterWith(doc_, ResourceKind::Function, value, true);
        } else if (IsName(value, nm::Default)) {
            entry.present = entry.isDefault = true;
        }
        return;
    }
    PdfObject value = DictGet(doc_, dictionary_.Get(), key1);
    if (DictHas(doc_, dictionary_.Get(), key1) && IsReference(value)) {
        entry.reference = value;
        entry.present = RegisterWith(doc_, ResourceKind::Function, value, true);
    }
}

// TR2 replaces TR when both exist. The outcome is either one entry, for a name or a single
// function, or four entries for an array. Any other type leaves the count at 0, and Output then
// writes no TR key.
void ExtGStateResource::ReadTransfer() {
    NameId key = DictHas(doc_, dictionary_.Get(), nm::TR2) ? nm::TR2 : nm::TR;
    if (!DictHas(doc_, dictionary_.Get(), key)) {
        return;
    }
    transferPresent_ = true;
    PdfObject raw = DictGet(doc_, dictionary_.Get(), key);
    // The type is judged on the resolved value, so a reference to an array works like the array
    // itself, while raw keeps the reference that a single function is registered under.
    ResolvedObject value(doc_, raw);
    PdfObject v = value.Get();
    for (TransferEntry& e : transfer_) {
        e.reference = MakeNull();
    }
    if (IsDirect(v, kName)) {
        transferCount_ = 1;
        transfer_[0].isName = true;
        transfer_[0].name = static_cast<NameId>(PayloadOf(v));
        transferDefault_ = transfer_[0].name == nm::Default;
    } else if (IsDirect(v, kDictionary) || IsDirect(v, kStream)) {
        transferCount_ = 1;
        // The result of registering is not kept, here or for array elements: Output learns from
        // DefineFunction whether the function can be used and falls back to the default transfer
        // if not.
        transfer_[0].reference = IsReference(raw) ? raw : MakeNull();
        (void)RegisterWith(doc_, ResourceKind::Function, transfer_[0].reference, true);
    } else if (IsDirect(v, kArray)) {
        transferCount_ = 4;
        for (uint32_t i = 0; i < 4; ++i) {
            PdfObject element = ArrayAt(doc_, v, i);
            if (IsReference(element)) {
                transfer_[i].reference = element;
                (void)RegisterWith(doc_, ResourceKind::Function, element, true);
            } else {
                transfer_[i].isName = true;
                transfer_[i].name = static_cast<NameId>(PayloadOf(element));
            }
        }
    }
}

void ExtGStateResource::ResourceName(std::string& out) const {
    if (IsReference(naming_)) {
        AppendResourceName(out, naming_);
        return;
    }
    // Without a registry no PostScript is being written, so no name is used.
    if (inlineSerial_ == 0 && doc_.registry != nullptr) {
        inlineSerial_ = doc_.registry->NextInlineSerial();
    }
    AppendInlineResourceName(out, inlineSerial_);
}

void ExtGStateResource::ExtGStateOperand(std::string& out) const {
    ResourceName(out);
    out += " /ExtGState findRes ";
}

// Separates a function that is merely unusable from an error that must stop the output. Without a
// registry or a function object the status is 0 and usable stays false; an error from the
// definition is returned. In tolerant mode a definition can fail and still return 0, which is why
// DefinitionFailed is asked at the end.
Status ExtGStateResource::DefineFunction(PdfObject reference, bool& usable) {
    usable = false;
    ResourceRegistry* registry = doc_.registry;
    FunctionResource* function = registry != nullptr ? registry->GetFunction(reference) : nullptr;
    if (function == nullptr) return 0;
    if (!registry->IsDefined(ResourceKind::Function, reference)) {
        if (int32_t r = registry->DefineFunction(reference)) return r;
    }
    usable = !function->DefinitionFailed();
    return 0;
}

// Collects the whole dictionary in text and writes it last. The definitions called for on the way
// go to the output at once, so they must not be moved behind the final write. An error from one of
// them returns before anything of this dictionary is written, though earlier definitions may
// already be out.
Status ExtGStateResource::Output() {
    ResourceRegistry* registry = doc_.registry;
    PdfObject d = dictionary_.Get();
    std::string text;
    ResourceName(text);
    text += " <<\n";
    if (DictHas(doc_, d, nm::SA)) {
        text += PayloadOf(DictGet(doc_, d, nm::SA)) != 0 ? "/SA true\n" : "/SA false\n";
    }
    // Unlike SA, both overprint keys are written even when the dictionary has neither, from the
    // flags the constructor worked out.
    text += strokeOverprint_ ? "/OP true\n" : "/OP false\n";
    text += fillOverprint_ ? "/op true\n" : "/op false\n";
    AppendNumberEntry(doc_, text, d, nm::OPM, "/OPM ", true);

    // Pairs an entry with its key and with the complete line that stands in for it, so that BG and
    // UCR share one loop.
    struct Named {
        const FunctionEntry& entry;
        const char* key;
        const char* fallback;
    };
    for (const Named& f : {Named{blackGeneration_, "/BG ", "/BG /_defaultblackgeneration load\n"},
                           Named{undercolorRemoval_, "/UCR ", "/UCR /_defaultundercolorremoval load\n"}}) {
        if (!f.entry.present) continue;
        if (f.entry.isDefault) {
            text += f.fallback;
            continue;
        }
        bool usable = false;
        if (int32_t r = DefineFunction(f.entry.reference, usable)) return r;
        // A function that was left out stands for nothing: the device's own.
        if (!usable) {
            text += f.fallback;
            continue;
        }
        text += f.key;
        // registry needs no test here: usable is true only after DefineFunction has found one.
        registry->FunctionOperand(f.entry.reference, text);
        text += '\n';
    }

    if (transferPresent_) {
        if (transferDefault_) {
            text += "/TR /_defaulttransfer load\n";
        } else {
            if (transferCount_ > 0) text += "/TR ";
            // Only several entries are put in brackets: a lone Identity gives "/TR {} ", four of
            // them give "/TR [{} {} {} {} ]".
            if (transferCount_ > 1) text += '[';
            for (uint32_t i = 0; i < transferCount_; ++i) {
                const TransferEntry& e = transfer_[i];
                if (e.isName) {
                    // An empty procedure leaves its operand unchanged, which is what Identity
                    // means; other names take the device's default.
                    text += e.name == nm::Identity ? "{} " : "/_defaulttransfer load ";
                    continue;
                }
                bool usable = false;
                if (int32_t r = DefineFunction(e.reference, usable)) return r;
                if (usable) {
                    registry->FunctionOperand(e.reference, text);
                    text += ' ';
                } else {
                    // A function that could not be made or was left out
                    // would leave the key without a value.
                    text += "/_defaulttransfer load ";
                }
            }
            if (transferCount_ > 1) text += ']';
            text += '\n';
        }
    }

    if (halftonePresent_) {
        if (halftoneDefault_) {
            text += "/HT /_defaulthalftone load\n";
        } else if (registry != nullptr) {
            if (!registry->IsDefined(ResourceKind::Halftone, halftoneRef_)) {
                if (int32_t r = registry->DefineHalftone(halftoneRef_)) return r;
            }
            text += "/HT ";
            registry->HalftoneOperand(halftoneRef_, text);
            text += '\n';
        }
    }

    AppendNumberEntry(doc_, text, d, nm::SM, "/SM ", false);

    if (fontPresent_ && registry != nullptr) {
        if (!registry->IsDefined(ResourceKind::Font, fontRef_)) {
            if (int32_t r = registry->DefineFont(fontRef_)) return r;
        }
        text += "/Font [";
        registry->FontOperandName(fontRef_, text);
        // A size that is missing or not a number becomes 1, so the array keeps its second element.
        if (!AppendNumber(text, ArrayAt(doc_, DictGet(doc_, d, nm::Font), 1))) text += '1';
        text += "]\n";
    }

    AppendNumberEntry(doc_, text, d, nm::LW, "/LW ", false);
    AppendNumberEntry(doc_, text, d, nm::LC, "/LC ", true);
    AppendNumberEntry(doc_, text, d, nm::LJ, "/LJ ", true);
    AppendNumberEntry(doc_, text, d, nm::ML, "/ML ", false);

    // Rebuilds the dash array and phase number by number: [[3 2] 0] becomes "/D [ [3 2 ] 0 ]".
    // Elements that are not numbers are dropped, and a phase that is not a number becomes 0.
    PdfObject dash = DictGet(doc_, d, nm::D);
    if (IsDirect(dash, kArray)) {
        text += "/D [ [";
        PdfObject list = ArrayAt(doc_, dash, 0);
        uint32_t count = IsDirect(list, kArray) ? ArrayCount(doc_, list) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (AppendNumber(text, ArrayAt(doc_, list, i))) text += ' ';
        }
        text += "] ";
        if (!AppendNumber(text, ArrayAt(doc_, dash, 1))) text += '0';
        text += " ]\n";
    }

    AppendNumberEntry(doc_, text, d, nm::FL, "/FL ", false);

    PdfObject ri = DictGet(doc_, d, nm::RI);
    if (IsDirect(ri, kName)) {
        text += "/RI ";
        AppendPsName(doc_, text, static_cast<NameId>(PayloadOf(ri)));
        text += '\n';
    }
    text += ">> /ExtGState defineRes pop\n";
    return WriteOutput(doc_, text);
}

// A reference is kept as the naming object, so the name comes from it. A direct dictionary is
// copied for the resource to own and has null as its naming object, which leads ResourceName to an
// inline number.
std::unique_ptr<ExtGStateResource> CreateExtGState(Document& doc, PdfObject value) {
    if (IsReference(value)) {
        return std::make_unique<ExtGStateResource>(doc, value, ResolveObject(doc, RefKey(value)));
    }
    return std::make_unique<ExtGStateResource>(doc, MakeNull(), DeepCopy(doc, value));
}

// The tests run from alpha to soft mask to blend mode, and the first one that calls for
// transparency decides. An alpha of exactly 1 does not count.
bool ExtGStateIsTransparent(Document& doc, PdfObject value) {
    ResolvedObject dict(doc, value);
    if (!dict.Is(kDictionary)) {
        return false;
    }
    for (std::string_view key : {"CA", "ca"}) {
        PdfObject alpha = DictGet(doc, dict.Get(), LookupOrAddName(doc, key));
        if (IsNumber(alpha) && NumberOf(alpha) < 1.0f) {
            return true;
        }
    }
    // The name None is neither a dictionary nor a reference, so it passes by without effect. A
    // reference counts only if it leads to a dictionary or a stream.
    PdfObject mask = DictGet(doc, dict.Get(), LookupOrAddName(doc, "SMask"));
    if (IsDirect(mask, kDictionary) || IsReference(mask)) {
        ResolvedObject resolved(doc, mask);
        if (resolved.Is(kDictionary) || resolved.Is(kStream)) {
            return true;
        }
    }
    PdfObject blend = DictGet(doc, dict.Get(), LookupOrAddName(doc, "BM"));
    ResolvedObject mode(doc, blend);
    // Of an array of blend modes only the first element counts: [/Multiply /Normal] needs
    // transparency, [/Normal /Multiply] does not.
    PdfObject first = mode.Is(kArray) ? ArrayAt(doc, mode.Get(), 0) : mode.Get();
    if (IsDirect(first, kName)) {
        const NameId name = static_cast<NameId>(PayloadOf(first));
        return name != LookupOrAddName(doc, "Normal") && name != LookupOrAddName(doc, "Compatible");
    }
    return false;
}

}  // namespace velpra
