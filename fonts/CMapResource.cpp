// CMaps by name and embedded CMap streams.
#include "fonts/CMapResource.h"

#include <utility>
#include <vector>

#include "fonts/CMapProgram.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// Longest name text kept.
constexpr size_t kMaxNameText = 127;
// How deep embedded CMaps may build on one another.
constexpr uint32_t kMaxUseDepth = 8;

// Id 0 means no name and gives an empty text; longer names are cut by bytes.
std::string NameTextOf(const Document& doc, NameId id) {
    if (id == 0) return {};
    std::string text(doc.Names().TextOf(id));
    if (text.size() > kMaxNameText) text.resize(kMaxNameText);
    return text;
}

// The suffix "-V" marks vertical writing, as in Identity-V; every other name, the empty one
// included, counts as horizontal.
uint32_t WModeOfName(const std::string& name) {
    return name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0 ? 1 : 0;
}

}  // namespace

// Only records the name and the writing mode it implies; whether such a CMap exists is not checked
// here.
std::unique_ptr<CMapResource> CMapResource::FromName(Document& doc, NameId id) {
    std::unique_ptr<CMapResource> cmap(new CMapResource(doc));
    cmap->isName_ = true;
    cmap->nameId_ = id;
    cmap->name_ = NameTextOf(doc, id);
    cmap->wMode_ = WModeOfName(cmap->name_);
    return cmap;
}

// Gives null unless the object is a reference that resolves to a stream. The stream is kept but
// not decoded here; ReadProgram and WriteEmbedded do that.
std::unique_ptr<CMapResource> CMapResource::FromStream(Document& doc, PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    OwnedObject stream = ResolveObject(doc, RefKey(reference));
    if (!stream.Is(kStream)) {
        return nullptr;
    }
    std::unique_ptr<CMapResource> cmap(new CMapResource(doc));
    cmap->isName_ = false;
    cmap->reference_ = reference;
    cmap->stream_ = std::move(stream);
    PdfObject dict = StreamDict(doc, cmap->stream_.Get());
    PdfObject name = DictGet(doc, dict, nm::CMapName);
    if (IsDirect(name, kName)) {
        cmap->nameId_ = static_cast<NameId>(PayloadOf(name));
        cmap->name_ = NameTextOf(doc, cmap->nameId_);
    }
    ResolvedObject wMode(doc, DictGet(doc, dict, nm::WMode));
    // An integer WMode in the dictionary decides, with 1 alone meaning vertical; otherwise the
    // name's suffix does. WriteEmbedded may still replace the suffix's answer with the program's
    // own.
    cmap->wMode_ = wMode.Is(kInteger) ? (PayloadOf(wMode.Get()) == 1 ? 1 : 0) : WModeOfName(cmap->name_);
    return cmap;
}

CMapResource::~CMapResource() = default;

// Decodes and parses again on each call. On false, for a named CMap or a failed decode, program is
// left untouched.
bool CMapResource::ReadProgram(CMapProgram& program) const {
    if (isName_) return false;
    std::vector<uint8_t> data;
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    if (reader.DecodeStreamAll(data) != 0) return false;
    program = ReadCMapProgram(data);
    return true;
}

// The embedded form names the resource after its reference, the same name WriteEmbedded defines it
// under, so the CMap must have been written before this operand runs.
void CMapResource::CMapOperand(std::string& out) const {
    if (isName_) {
        AppendPsNameText(out, name_);
        out += ' ';
    } else {
        AppendResourceName(out, reference_);
        out += " /CMap findRes ";
    }
}

Status CMapResource::WriteEmbeddedCMap(ResourceRegistry& registry, bool forDocument) {
    return WriteEmbedded(registry, forDocument, 0);
}

Status CMapResource::WriteEmbedded(ResourceRegistry& registry, bool forDocument, uint32_t depth) {
    if (isName_ || writtenForDocument_) return 0;
    // A CMap that several pages use stays marked as written, so page-level
    // fonts write it again rather than trust the mark.
    if (!forDocument && registry.IsMarkedDefined(ResourceKind::CMap, reference_) &&
        registry.UseCount(ResourceKind::CMap, reference_) <= 1) {
        return 0;
    }
    // Marked first, so that CMaps that build on each other in a circle end.
    registry.MarkDefined(ResourceKind::CMap, reference_);
    if (forDocument) writtenForDocument_ = true;

    std::vector<uint8_t> data;
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    int32_t result = reader.DecodeStreamAll(data);
    if (result != 0) return result;
    CMapProgram program = ReadCMapProgram(data);
    // The dictionary's WMode takes precedence over the program's. Without it, a mode stated in the
    // program replaces the one guessed from the name, and -1 leaves the guess alone.
    if (!DictHas(doc_, StreamDict(doc_, stream_.Get()), nm::WMode) && program.wMode >= 0) {
        wMode_ = static_cast<uint32_t>(program.wMode);
    }

    std::string used;
    PdfObject useCMap = DictGet(doc_, StreamDict(doc_, stream_.Get()), nm::UseCMap);
    // The dictionary's UseCMap is preferred to the program's usecmap name, which also serves when
    // the reference is too deep or cannot be registered.
    if (IsDirect(useCMap, kName)) {
        AppendPsNameText(used, NameTextOf(doc_, static_cast<NameId>(PayloadOf(useCMap))));
    } else if (IsReference(useCMap) && depth < kMaxUseDepth && registry.Register(ResourceKind::CMap, useCMap) == 0) {
        if (CMapResource* base = registry.GetCMap(useCMap)) {
            // The base is written out before this CMap's own text, because usecmap can only find a
            // resource that is already defined. A failure there stops this one too.
            result = base->WriteEmbedded(registry, forDocument, depth + 1);
            if (result != 0) return result;
            AppendResourceName(used, useCMap);
        }
    } else if (!program.usedCMap.empty()) {
        AppendPsNameText(used, program.usedCMap);
    }

    std::string name;
    AppendResourceName(name, reference_);
    std::string text;
    // AppendCMapResource wants the name without its slash, while the base in used keeps it.
    AppendCMapResource(text, program, std::string_view(name).substr(1), used, static_cast<int32_t>(wMode_));
    return WriteOutput(doc_, text);
}

std::unique_ptr<CMapResource> CreateCMap(Document& doc, PdfObject reference) {
    return CMapResource::FromStream(doc, reference);
}

}  // namespace velpra
