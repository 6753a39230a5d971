// CMaps by name and embedded CMap streams.
#include "fonts/CMapResource.h"

#include <vector>

#include "api/Session.h"
#include "fonts/CMapProgram.h"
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

std::string NameTextOf(NameId id) {
    Session* session = CurrentSession();
    if (session == nullptr || id == 0) return {};
    std::string text(session->nameTable.TextOf(id));
    if (text.size() > kMaxNameText) text.resize(kMaxNameText);
    return text;
}

uint32_t WModeOfName(const std::string& name) {
    return name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0 ? 1 : 0;
}

}  // namespace

std::unique_ptr<CMapResource> CMapResource::FromName(NameId id) {
    std::unique_ptr<CMapResource> cmap(new CMapResource());
    cmap->isName_ = true;
    cmap->nameId_ = id;
    cmap->name_ = NameTextOf(id);
    cmap->wMode_ = WModeOfName(cmap->name_);
    return cmap;
}

std::unique_ptr<CMapResource> CMapResource::FromStream(PdfObject reference) {
    if (!IsReference(reference)) return nullptr;
    PdfObject stream = ResolveObject(RefKey(reference));
    if (!IsDirect(stream, kStream)) {
        Release(stream);
        return nullptr;
    }
    std::unique_ptr<CMapResource> cmap(new CMapResource());
    cmap->isName_ = false;
    cmap->reference_ = reference;
    cmap->stream_ = stream;
    PdfObject dict = StreamDict(stream);
    PdfObject name = DictGet(dict, nm::CMapName);
    if (IsDirect(name, kName)) {
        cmap->nameId_ = static_cast<NameId>(PayloadOf(name));
        cmap->name_ = NameTextOf(cmap->nameId_);
    }
    ResolvedObject wMode(DictGet(dict, nm::WMode));
    cmap->wMode_ = wMode.Is(kInteger) ? (PayloadOf(wMode.Get()) == 1 ? 1 : 0) : WModeOfName(cmap->name_);
    return cmap;
}

CMapResource::~CMapResource() { Release(stream_); }

void CMapResource::CMapOperand(std::string& out) const {
    if (isName_) {
        AppendPsNameText(out, name_);
        out += ' ';
    } else {
        AppendResourceName(out, reference_);
        out += " /CMap findRes ";
    }
}

int32_t CMapResource::WriteEmbeddedCMap(ResourceRegistry& registry, bool forDocument) {
    return WriteEmbedded(registry, forDocument, 0);
}

int32_t CMapResource::WriteEmbedded(ResourceRegistry& registry, bool forDocument, uint32_t depth) {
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
    StreamReader reader(RefKey(reference_), stream_);
    int32_t result = reader.DecodeStreamAll(data);
    if (result != 0) return result;
    CMapProgram program = ReadCMapProgram(data);
    if (!DictHas(StreamDict(stream_), nm::WMode) && program.wMode >= 0) {
        wMode_ = static_cast<uint32_t>(program.wMode);
    }

    std::string used;
    PdfObject useCMap = DictGet(StreamDict(stream_), nm::UseCMap);
    if (IsDirect(useCMap, kName)) {
        AppendPsNameText(used, NameTextOf(static_cast<NameId>(PayloadOf(useCMap))));
    } else if (IsReference(useCMap) && depth < kMaxUseDepth && registry.Register(ResourceKind::CMap, useCMap) == 0) {
        if (CMapResource* base = registry.GetCMap(useCMap)) {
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
    AppendCMapResource(text, program, std::string_view(name).substr(1), used, static_cast<int32_t>(wMode_));
    return WriteOutput(text);
}

std::unique_ptr<CMapResource> CreateCMap(PdfObject reference) { return CMapResource::FromStream(reference); }

}  // namespace velpra
