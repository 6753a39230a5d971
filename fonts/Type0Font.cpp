// Composite fonts: the descendant's program, the CMap, the Type 0 font
// dictionary for TrueType descendants and the TZzero line.
#include "fonts/Type0Font.h"

#include <algorithm>
#include <utility>

#include "fonts/CidType2Font.h"
#include "fonts/CidUnicodeTable.h"
#include "fonts/GlyphTables.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

bool IsIdentityName(const std::string& name) { return name == "Identity-H" || name == "Identity-V"; }

}  // namespace

Type0Font::Type0Font(Document& doc, PdfObject reference, OwnedObject fontDict)
    : FontResource(doc, reference, kType0FontKind, std::move(fontDict)) {
    const PdfObject dict = fontDict_.Get();
    ResolvedObject descendants(doc, DictGet(doc, dict, nm::DescendantFonts));
    if (descendants.Is(kArray) && ArrayCount(doc, descendants.Get()) > 0) {
        PdfObject value = DictGet(doc, dict, nm::DescendantFonts);
        PdfObject holder = IsReference(value) ? value : reference;
        descendant_ = CreateCidFont(doc, ArrayAt(doc, descendants.Get(), 0), holder);
    }
    if (descendant_) fontName_ = descendant_->FontName();
    PdfObject encoding = DictGet(doc, dict, nm::Encoding);
    if (IsReference(encoding)) {
        cmapRef_ = encoding;
        // A CMap that cannot be built is recorded by the registry and found missing when the font is written.
        if (ResourceRegistry* registry = doc.registry) (void)registry->Register(ResourceKind::CMap, encoding);
    } else if (IsDirect(encoding, kName)) {
        cmap_ = CMapResource::FromName(doc, static_cast<NameId>(PayloadOf(encoding)));
    }
}

Type0Font::~Type0Font() = default;

CMapResource* Type0Font::CMap() const {
    if (cmap_) return cmap_.get();
    ResourceRegistry* registry = doc_.registry;
    return IsReference(cmapRef_) && registry != nullptr ? registry->GetCMap(cmapRef_) : nullptr;
}

Status Type0Font::Output() {
    if (!descendant_) {
        // Nothing could show this font's text.
        RecordError(doc_, kErrFont, reference_);
        return kErrFont;
    }
    CMapResource* cmap = CMap();
    if (descendant_->Embedded()) descendant_->SetCidUnicodes(ReadCidUnicodes(doc_, fontDict_.Get(), cmap));
    int32_t result = descendant_->Output();
    if (result != 0) return result;
    ResourceRegistry* registry = doc_.registry;
    if (cmap != nullptr && !cmap->IsName() && registry != nullptr) {
        result = cmap->WriteEmbeddedCMap(*registry, registry->IsDocumentLevel(ResourceKind::Font, reference_));
        if (result != 0) return result;
    }
    if (descendant_->CidKind() == 0 && descendant_->Embedded() && cmap != nullptr) {
        result = WriteMetrics(cmap->WMode() == 1);
        if (result != 0) return result;
    }
    auto* trueType = descendant_->CidKind() == 2 ? static_cast<CidType2Font*>(descendant_.get()) : nullptr;
    // A TrueType descendant that was not written is composed like any
    // other CIDFont the printer may hold.
    if (trueType != nullptr && !trueType->GidTable().empty() && cmap != nullptr) {
        if (cmap->IsName() && IsIdentityName(cmap->NameText())) {
            result = trueType->WriteGeneratedCMap(cmap->WMode());
            if (result != 0) return result;
        }
        result = WriteType0Dictionary(cmap);
        if (result != 0) return result;
    }
    if (cmap != nullptr && (trueType == nullptr || trueType->GidTable().empty())) {
        // For a CIDFont that TZzero composes: the document's metrics in the
        // glyph space of Type 42 based and of other CIDFonts.
        const bool vertical = cmap->WMode() == 1;
        std::string metrics = "/_vm [" + descendant_->MetricsBody(0.001f, vertical) + "\n" +
                              descendant_->MetricsBody(1, vertical) + "] _tput\n";
        result = WriteOutput(doc_, metrics);
        if (result != 0) return result;
    }
    if (!descendant_->Embedded() && cmap != nullptr) {
        result = WriteUnicodeFont(cmap);
        if (result != 0) return result;
    }
    std::string line = TzZeroLine();
    if (line.empty()) {
        RecordError(doc_, kErrMemory, reference_);
        return kErrMemory;
    }
    return WriteOutput(doc_, line);
}

Status Type0Font::WriteMetrics(bool vertical) {
    // The font set defined the CIDFont with the program's metrics: it is
    // defined again with the document's.
    std::string name;
    AppendPsNameText(name, descendant_->FontName());
    std::string text = name + " /CIDFont resourcestatus {pop pop " + name +
                       " /CIDFont findresource dup length 2 add dict copy dup /FID undef begin\n";
    // In the program's glyph space: a thousand units per em for most CFF
    // fonts, 2048 for those converted from TrueType.
    text += descendant_->MetricsProc(descendant_->GlyphScale(), vertical);
    text += name + " currentdict end /CIDFont defineresource pop} if\n";
    return WriteOutput(doc_, text);
}

Status Type0Font::WriteUnicodeFont(const CMapResource* cmap) {
    // Collections that printers carry are left to the CIDFonts of TZzero,
    // and so is vertical writing.
    const std::string& ordering = descendant_->Ordering();
    if (!cmap->IsName() || cmap->NameText() != "Identity-H" || ordering == "Japan1" || ordering == "GB1" ||
        ordering == "CNS1" || ordering == "Korea1") {
        return 0;
    }
    const std::vector<uint32_t> unicodes = ReadCidUnicodes(doc_, fontDict_.Get(), cmap);
    if (unicodes.empty()) return 0;
    const std::vector<float> widths = descendant_->ReadWidths().WidthsBelow(static_cast<uint32_t>(unicodes.size()));
    std::string name;
    AppendPsNameText(name, descendant_->FontName());
    std::string text = name + " _cidhave not {\nmark";
    int32_t block = -1;
    for (uint32_t cid = 0; cid < unicodes.size(); ++cid) {
        if (unicodes[cid] == 0) continue;
        if (static_cast<int32_t>(cid >> 8) != block) {
            if (block >= 0) text += "]";
            block = static_cast<int32_t>(cid >> 8);
            text += "\n";
            AppendInt(text, block);
            text += " [";
        } else {
            text += ' ';
        }
        AppendInt(text, cid & 255);
        text += " /" + GlyphNameOfUnicode(unicodes[cid]) + ' ';
        AppendReal(text, widths[cid]);
    }
    if (block < 0) return 0;
    // A subset's tag is no part of the name a printer knows the font by.
    std::string base = descendant_->FontName();
    if (base.size() > 7 && base[6] == '+' &&
        std::all_of(base.begin(), base.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        base.erase(0, 7);
    }
    text += "]\n";
    AppendPsNameText(text, base);
    text += ' ';
    AppendPsNameText(text, descendant_->FontName() + "-T0");
    text += " TZuni\n} if\n";
    return WriteOutput(doc_, text);
}

Status Type0Font::WriteType0Dictionary(const CMapResource* cmap) {
    const auto* trueType = static_cast<const CidType2Font*>(descendant_.get());
    const uint32_t wMode = cmap->WMode();
    std::string cmapToken;
    std::string cidFontName;
    AppendPsNameText(cidFontName, descendant_->FontName());
    // The font is made only from resources the interpreter holds: a
    // predefined CMap it lacks, or a CIDFont whose program failed, leaves
    // the font undefined for TZzero's fallbacks.
    std::string text = cidFontName + " _cidhave ";
    if (!cmap->IsName()) {
        AppendResourceName(cmapToken, cmap->Reference());
    } else if (IsIdentityName(cmap->NameText())) {
        AppendPsNameText(cmapToken, trueType->CMapName());
    } else {
        AppendPsNameText(cmapToken, cmap->NameText());
        text += cmapToken + " /CMap _rhave and ";
    }
    text += "{\n8 dict begin\n/FontName ";
    AppendPsNameText(text, descendant_->FontName() + "-T0");
    text += " def\n/FontType 0 def\n/FMapType 9 def\n/WMode ";
    AppendInt(text, wMode);
    text += " def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/Encoding [0] def\n/CMap dup ";
    text += cmapToken;
    text += " exch findresource def\n/FDepVector [" + cidFontName;
    text += " /CIDFont findresource] def\ncurrentdict end dup /FontName get exch definefont pop\n} if\n";
    return WriteOutput(doc_, text);
}

std::string Type0Font::TzZeroLine() const {
    CMapResource* cmap = CMap();
    if (cmap == nullptr || !descendant_) return {};
    std::string line;
    ResourceName(line);
    line += ' ';
    AppendPsString(line, descendant_->FontName() + "-T0");
    line += ' ';
    cmap->CMapOperand(line);
    line += " [";
    AppendPsString(line, descendant_->FontName());
    line += "] ";
    AppendPsNameText(line, descendant_->Registry() + "-" + descendant_->Ordering());
    line += " [ /";
    line += descendant_->SubstituteFamily();
    line += " ]  ";
    AppendInt(line, cmap->WMode());
    line += ' ';
    AppendReal(line, descendant_->ExtraValue());
    line += " TZzero\n";
    return line;
}

}  // namespace velpra
