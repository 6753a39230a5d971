// Halftones of types 1 (a screen with its spot function), 5 (a halftone per
// colourant) and the threshold tables of types 6, 10 and 16.
#include "graphics/HalftoneResource.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ErrorInfo.h"
#include "graphics/FunctionResource.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/StringDecoding.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// The spot functions the prolog defines as Function resources.
constexpr std::array<std::string_view, 21> kSpotFunctions = {
    "Round",     "Diamond",    "Ellipse",  "EllipseA",   "InvertedEllipseA",  "EllipseB",          "EllipseC",
    "InvertedEllipseC", "Line", "LineX",   "LineY",      "Square",            "Cross",             "Rhomboid",
    "DoubleDot", "InvertedDoubleDot", "SimpleDot", "InvertedSimpleDot", "CosineDot", "Double", "InvertedDouble"};

// Returns at most 127 bytes of the name: the min keeps the string constructor inside the buffer
// whatever length GetNameText reports.
std::string NameText(const Document& doc, NameId id) {
    char buffer[128];
    const uint32_t length = GetNameText(doc, id, buffer, sizeof buffer, NameTextMode::Name);
    return std::string(buffer, std::min<uint32_t>(length, sizeof buffer - 1));
}

// Only a direct name can match, and the comparison is exact, so case counts: Line is found, line
// is not.
bool IsSpotFunctionName(const Document& doc, PdfObject value) {
    if (!IsDirect(value, kName)) return false;
    const std::string text = NameText(doc, static_cast<NameId>(PayloadOf(value)));
    for (std::string_view known : kSpotFunctions) {
        if (text == known) return true;
    }
    return false;
}

// The spot function by name: the name itself, or the first name the prolog
// knows of an array of names (a PDF file lists them in order of preference).
PdfObject SpotFunctionName(const Document& doc, PdfObject value) {
    // A single known name wins at once. In an array the scan stops at the first known entry, so
    // [/Foo /Line /Round] gives Line.
    if (IsSpotFunctionName(doc, value)) return value;
    if (IsDirect(value, kArray)) {
        const uint32_t count = ArrayCount(doc, value);
        for (uint32_t i = 0; i < count; ++i) {
            if (IsSpotFunctionName(doc, ArrayAt(doc, value, i))) return ArrayAt(doc, value, i);
        }
    }
    // Null tells the callers apart from a match: IsWrittenScreen then refuses the screen, while
    // Type1Halftone::Output falls back to Round.
    return MakeNull();
}

// Gives the dictionary that holds the halftone's entries, whether the object is a stream or not.
// An object that is neither comes back unchanged, so a caller that cannot rule this out has to
// test for kDictionary.
PdfObject Parameters(const Document& doc, const OwnedObject& object) {
    return object.Is(kStream) ? StreamDict(doc, object.Get()) : object.Get();
}

// Returns 0 when there is no dictionary or HalftoneType is not an integer. No halftone kind uses
// 0, so CreateHalftone and the checks below treat it as unknown.
int32_t HalftoneTypeOf(const Document& doc, const OwnedObject& object) {
    PdfObject dict = Parameters(doc, object);
    PdfObject type = IsDirect(dict, kDictionary) ? DictGet(doc, dict, nm::HalftoneType) : MakeNull();
    return IsDirect(type, kInteger) ? PayloadOf(type) : 0;
}

// A type 1 dictionary that makes a screen: frequency, angle and a spot
// function by name or by reference.
bool IsWrittenScreen(const Document& doc, PdfObject dict) {
    if (!IsDirect(dict, kDictionary)) return false;
    if (!IsNumber(DictGet(doc, dict, nm::Frequency)) || !IsNumber(DictGet(doc, dict, nm::Angle))) return false;
    // A screen needs a positive frequency. The angle may be any number, zero and negative ones
    // included.
    if (NumberOf(DictGet(doc, dict, nm::Frequency)) <= 0) return false;
    PdfObject spot = DictGet(doc, dict, nm::SpotFunction);
    // A reference is accepted without looking at the function behind it, because Output can still
    // put Round in its place. A name or an array must hold a known spot function.
    return IsReference(spot) || !IsDirect(SpotFunctionName(doc, spot), kNull);
}


bool RegisterFunction(Document& doc, PdfObject reference) {
    ResourceRegistry* registry = doc.registry;
    // The order of the tests matters: the registry is reached only after the null check. False
    // means that the function must not be named in the output.
    return IsReference(reference) && registry != nullptr &&
           registry->Register(ResourceKind::Function, reference, true) == 0;
}

// "<label><operand>\n" for a registered function, defined first when it is
// not yet; false when it cannot be used.
bool AppendFunction(Document& doc, std::string& text, const char* label, PdfObject reference, Status& status) {
    // False has two meanings, told apart by status. With status 0 the function is unusable and the
    // caller may replace or omit it; with any other status its definition failed and the caller
    // has to stop.
    ResourceRegistry* registry = doc.registry;
    if (registry == nullptr || !IsReference(reference)) return false;
    FunctionResource* function = registry->GetFunction(reference);
    if (function == nullptr) return false;
    // Defining writes to the output at once, while text is only collected, so the definition comes
    // before the halftone that names it. A function shared by several halftones is defined once.
    if (!registry->IsDefined(ResourceKind::Function, reference)) {
        status = registry->DefineFunction(reference);
        if (status != 0) return false;
    }
    // Also covers a function that counts as defined from an earlier use but whose last definition
    // failed. Text is extended only after this test, so a false result never leaves half a line in
    // it.
    if (function->DefinitionFailed()) return false;
    text += label;
    registry->FunctionOperand(reference, text);
    text += '\n';
    return true;
}

// The entry is optional: a missing name, or one that is not a string, adds nothing.
void AppendHalftoneName(const Document& doc, std::string& text, PdfObject dict) {
    PdfObject name = DictGet(doc, dict, nm::HalftoneName);
    if (!IsDirect(name, kString)) return;
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, name);
    text += "/HalftoneName ";
    // Longer names are cut, so a name of 200 bytes keeps its first 127.
    AppendPsString(text, std::span<const uint8_t>(bytes).first(std::min<size_t>(bytes.size(), 127)));
    text += '\n';
}

// A single screen. Functions given by reference are registered on construction but defined only in
// Output, just before the dictionary that uses them.
class Type1Halftone : public HalftoneResource {
public:
    Type1Halftone(Document& doc, PdfObject reference, OwnedObject object)
        : HalftoneResource(doc, reference), object_(std::move(object)) {
        PdfObject dict = Parameters(doc_, object_);
        spot_ = DictGet(doc_, dict, nm::SpotFunction);
        // A failed registration is no error here: the flag stays false and Output takes the path
        // for named spot functions.
        if (IsReference(spot_)) spotRegistered_ = RegisterFunction(doc_, spot_);
        transfer_ = DictGet(doc_, dict, nm::TransferFunction);
        if (IsReference(transfer_)) transferRegistered_ = RegisterFunction(doc_, transfer_);
    }

    Status Output() override {
        PdfObject dict = Parameters(doc_, object_);
        std::string text;
        Status status = 0;
        // Function definitions go before the text that names them.
        std::string spot;
        // The flag is tested first, so AppendFunction runs only for a registered function. It
        // leaves spot empty when it fails, and the fallback below then fills it.
        if (!spotRegistered_ || !AppendFunction(doc_, spot, "/SpotFunction ", spot_, status)) {
            if (status != 0) return status;
            // A spot function that cannot be made: the round dot stands in.
            PdfObject name = SpotFunctionName(doc_, spot_);
            // Whichever branch ran, spot ends up as one complete line with its key. A reference
            // that could not be used is not a name either, so it becomes "/SpotFunction /Round
            // /Function findRes".
            spot = "/SpotFunction /";
            spot += IsDirect(name, kName) ? NameText(doc_, static_cast<NameId>(PayloadOf(name))) : "Round";
            spot += " /Function findRes\n";
        }
        std::string transfer;
        // An unusable transfer function with status 0 leaves transfer empty, and the entry is
        // simply missing from the dictionary. Only a failed definition ends the output.
        if (transferRegistered_ && !AppendFunction(doc_, transfer, "/TransferFunction ", transfer_, status) &&
            status != 0) {
            return status;
        }
        ResourceName(text);
        text += " <</HalftoneType 1\n";
        AppendHalftoneName(doc_, text, dict);
        // Integers keep their integer form and other numbers go through the real format, so a
        // frequency of 60 is written as "/Frequency 60".
        for (auto [key, label] : {std::pair{nm::Frequency, "/Frequency "}, std::pair{nm::Angle, "/Angle "}}) {
            PdfObject value = DictGet(doc_, dict, key);
            text += label;
            if (IsDirect(value, kInteger)) {
                AppendInt(text, PayloadOf(value));
            } else {
                AppendReal(text, NumberOf(value));
            }
            text += '\n';
        }
        text += spot;
        text += transfer;
        text += ">> /Halftone defineRes pop\n";
        // The dictionary goes out in one piece, so an early return above leaves no open "<<" in
        // the output.
        return WriteOutput(doc_, text);
    }

private:
    OwnedObject object_;
    PdfObject spot_ = MakeNull();
    PdfObject transfer_ = MakeNull();
    bool spotRegistered_ = false;
    bool transferRegistered_ = false;
};

// The bytes of a threshold halftone's table (types 6, 10 and 16), or 0 when
// its sizes are missing or the table would not fit one PostScript string.
constexpr uint64_t kMaxThresholdBytes = 65535;
// Besides sizing the table in Output, this is the test for whether a threshold halftone can be
// written at all: 0 means no.
uint64_t ThresholdBytes(const Document& doc, int32_t type, PdfObject dict) {
    // Sizes outside 1 to 65535 count as missing. The upper bound also keeps the arithmetic below
    // within 64 bits, as one product is at most about 4.3 billion.
    auto size = [&](NameId key) -> int64_t {
        PdfObject value = DictGet(doc, dict, key);
        return IsDirect(value, kInteger) && PayloadOf(value) > 0 && PayloadOf(value) <= 65535 ? PayloadOf(value) : 0;
    };
    uint64_t bytes = 0;
    if (type == 6) {
        bytes = static_cast<uint64_t>(size(nm::Width) * size(nm::Height));
    } else if (type == 10) {
        // Type 10 joins two squares, one byte per sample: sides of 10 and 6 need 100 + 36 = 136
        // bytes.
        bytes = static_cast<uint64_t>(size(nm::Xsquare) * size(nm::Xsquare) + size(nm::Ysquare) * size(nm::Ysquare));
    } else if (type == 16) {
        // Either key announces a second rectangle, and then both sizes must be valid; otherwise
        // the result is 0 rather than a table for the first rectangle alone.
        const bool second = DictHas(doc, dict, nm::Width2) || DictHas(doc, dict, nm::Height2);
        const int64_t rest = second ? size(nm::Width2) * size(nm::Height2) : 0;
        if (second && rest == 0) return 0;
        // Type 16 has two bytes per sample: rectangles of 8 by 8 and 4 by 4 need 2 * (64 + 16) =
        // 160 bytes.
        bytes = 2 * static_cast<uint64_t>(size(nm::Width) * size(nm::Height) + rest);
    }
    // The limit is inclusive: 255 by 257 gives 65535 and passes, 256 by 256 gives 65536 and
    // returns 0.
    return bytes <= kMaxThresholdBytes ? bytes : 0;
}

constexpr uint32_t kAscii85Encoder = 18;

// Types 6, 10 and 16: the sizes, the transfer function and the threshold
// table as an ASCII85 string (a short table is filled with zeros).
class ThresholdHalftone : public HalftoneResource {
public:
    ThresholdHalftone(Document& doc, PdfObject reference, OwnedObject object, int32_t type)
        : HalftoneResource(doc, reference), object_(std::move(object)), type_(type) {
        transfer_ = DictGet(doc_, Parameters(doc_, object_), nm::TransferFunction);
        if (IsReference(transfer_)) transferRegistered_ = RegisterFunction(doc_, transfer_);
    }

    Status Output() override {
        PdfObject dict = Parameters(doc_, object_);
        const uint64_t bytes = ThresholdBytes(doc_, type_, dict);
        Status status = 0;
        std::string transfer;
        // As for a type 1 screen, an unusable transfer function is left out and a failed
        // definition stops the output.
        if (transferRegistered_ && !AppendFunction(doc_, transfer, "/TransferFunction ", transfer_, status) &&
            status != 0) {
            return status;
        }
        std::vector<uint8_t> table;
        StreamReader reader(doc_, RefKey(reference_), object_.Get());
        // Damaged data still gives a table: what was decoded, then zeros.
        reader.KeepDecodedOnError();
        // A decoding error is recorded against this halftone but does not stop it; the table goes
        // on with the bytes obtained so far.
        if (int32_t r = reader.DecodeStream(table); r != 0) RecordError(doc_, r, reference_);
        // The table must have exactly the length its sizes announce, so it is cut as well as
        // padded. For 16 by 16, 200 decoded bytes gain 56 zeros and 300 lose the last 44.
        table.resize(static_cast<size_t>(bytes), 0);
        std::vector<uint8_t> encoded;
        if (int32_t r = EncodeToMemory(doc_, kAscii85Encoder, table.data(), table.size(), encoded); r != 0) return r;

        std::string text;
        ResourceName(text);
        text += " <</HalftoneType ";
        AppendInt(text, type_);
        text += '\n';
        AppendHalftoneName(doc_, text, dict);
        // Width2 alone is enough to test: ThresholdBytes accepts a table only if both second sizes
        // are there once either is.
        const bool second = DictHas(doc_, dict, nm::Width2);
        for (auto [key, label] : {std::pair{nm::Width, "/Width "}, std::pair{nm::Height, "/Height "},
                                  std::pair{nm::Xsquare, "/Xsquare "}, std::pair{nm::Ysquare, "/Ysquare "},
                                  std::pair{nm::Width2, "/Width2 "}, std::pair{nm::Height2, "/Height2 "}}) {
            // Only the sizes that belong to the type are written: the two squares for type 10,
            // Width and Height for types 6 and 16, and the second pair for type 16 when present.
            const bool used = type_ == 10 ? (key == nm::Xsquare || key == nm::Ysquare)
                                          : (key == nm::Width || key == nm::Height ||
                                             (type_ == 16 && second && (key == nm::Width2 || key == nm::Height2)));
            if (!used) continue;
            text += label;
            AppendInt(text, PayloadOf(DictGet(doc_, dict, key)));
            text += '\n';
        }
        text += transfer;
        // Only the opening mark is added here, so the encoded bytes must bring the closing "~>"
        // themselves.
        text += "/Thresholds <~";
        text.append(encoded.begin(), encoded.end());
        text += "\n>> /Halftone defineRes pop\n";
        return WriteOutput(doc_, text);
    }

private:
    OwnedObject object_;
    int32_t type_;
    PdfObject transfer_ = MakeNull();
    bool transferRegistered_ = false;
};

// A reference to a halftone of one colourant that is written: a screen or a
// threshold table, not another set of colourants.
bool IsWrittenScreenAt(Document& doc, PdfObject reference) {
    // Type 5 is refused, which keeps a set of colourants from containing another set or itself.
    // Types 6, 10 and 16 must be streams, since a plain dictionary carries no table.
    if (!IsReference(reference)) return false;
    OwnedObject object = ResolveObject(doc, RefKey(reference));
    const int32_t type = HalftoneTypeOf(doc, object);
    if (type == 1) return IsWrittenScreen(doc, Parameters(doc, object));
    return (type == 6 || type == 10 || type == 16) && object.Is(kStream) &&
           ThresholdBytes(doc, type, Parameters(doc, object)) > 0;
}

// A set of halftones by colourant. The constructor picks and registers the usable ones; Output
// defines those still undefined and then writes a dictionary that refers to them.
class Type5Halftone : public HalftoneResource {
public:
    Type5Halftone(Document& doc, PdfObject reference, OwnedObject object)
        : HalftoneResource(doc, reference), object_(std::move(object)) {
        PdfObject dict = Parameters(doc_, object_);
        ResourceRegistry* registry = doc_.registry;
        const uint32_t count = DictCount(doc_, dict);
        for (uint32_t i = 0; i < count && registry != nullptr; ++i) {
            const DictEntry entry = DictEntryAt(doc_, dict, i);
            // This also drops the dictionary's own entries, such as HalftoneType, because they do
            // not refer to a halftone. Default passes like any colourant.
            if (entry.key == 0 || !IsWrittenScreenAt(doc_, entry.value)) continue;
            // A colourant whose halftone cannot be registered is left out, so each stored pair can
            // be looked up in the registry later.
            if (registry->Register(ResourceKind::Halftone, entry.value) == 0) {
                colourants_.emplace_back(entry.key, entry.value);
            }
        }
    }

    Status Output() override {
        ResourceRegistry* registry = doc_.registry;
        std::string lines;
        for (const auto& [colourant, reference] : colourants_) {
            if (registry == nullptr) break;
            // The operand looks the halftone up while the dictionary is being built, so it has to
            // be defined by then. Colourants sharing one halftone define it once.
            if (!registry->IsDefined(ResourceKind::Halftone, reference)) {
                if (int32_t r = registry->DefineHalftone(reference)) return r;
            }
            char buffer[128];
            const uint32_t length = GetNameText(doc_, colourant, buffer, sizeof buffer, NameTextMode::Name);
            // The key is written as a string because a colourant name may hold blanks or
            // delimiters, which would end a literal name.
            AppendPsString(lines, std::string_view(buffer, std::min<uint32_t>(length, sizeof buffer - 1)));
            lines += ' ';
            registry->HalftoneOperand(reference, lines);
            lines += '\n';
        }
        std::string text;
        ResourceName(text);
        text += " <</HalftoneType 5\n";
        AppendHalftoneName(doc_, text, Parameters(doc_, object_));
        text += lines;
        text += ">> /Halftone defineRes pop\n";
        return WriteOutput(doc_, text);
    }

private:
    OwnedObject object_;
    std::vector<std::pair<NameId, PdfObject>> colourants_;
};

}  // namespace

// Chooses by type, and for threshold tables by the object being a stream. Sizes and screen entries
// are not examined here; HalftoneIsWritten does that.
std::unique_ptr<HalftoneResource> CreateHalftone(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    OwnedObject object = ResolveObject(doc, RefKey(reference));
    switch (HalftoneTypeOf(doc, object)) {
        case 1: return std::make_unique<Type1Halftone>(doc, reference, std::move(object));
        case 5: return std::make_unique<Type5Halftone>(doc, reference, std::move(object));
        case 6:
        case 10:
        case 16: {
            // The type is read before the object is moved: inside the call below, the order in
            // which the arguments are evaluated is not fixed.
            const int32_t type = HalftoneTypeOf(doc, object);
            if (!object.Is(kStream)) return nullptr;
            return std::make_unique<ThresholdHalftone>(doc, reference, std::move(object), type);
        }
        default: return nullptr;
    }
}

// Answers without registering or writing anything. It asks more than CreateHalftone does: a screen
// needs its entries, a threshold table valid sizes, and a set of colourants a usable Default.
bool HalftoneIsWritten(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return false;
    OwnedObject object = ResolveObject(doc, RefKey(reference));
    PdfObject dict = Parameters(doc, object);
    const int32_t type = HalftoneTypeOf(doc, object);
    if (type == 1) return IsWrittenScreen(doc, dict);
    if (type == 6 || type == 10 || type == 16) return object.Is(kStream) && ThresholdBytes(doc, type, dict) > 0;
    if (type != 5 || !IsDirect(dict, kDictionary)) return false;
    // A screen per colourant needs the Default one; the colourants' own
    // halftones are of type 1, so this looks one level down only.
    return IsWrittenScreenAt(doc, DictGet(doc, dict, nm::Default));
}

}  // namespace velpra
